// Hebrew (עברית): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("he", {
// The lines with variable parts, as in English, to find those parts.
templates: [
"{count} new or changed screenshot-like image artifact(s) in the recent window; {marked} carry an optional screenshot metadata marker. Last observed: {time}. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
"Executable-name metadata is unavailable ({failure}). A failed probe cannot establish that recording, sharing or remote access is absent.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
"No allowlisted {kind} executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
"Clipboard format/sequence metadata is unavailable ({failure}). No clipboard data is read. Clipboard-only captures remain unknown.",
"{count} clipboard image-format change(s) in the recent window. Last observed: {time}. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read."
],
sys: {
"19zvrop": "ניטור מטא-נתונים הקשורים ללכידה כבוי. לא ניתן להסיק היעדר לכידה.",
xg9tko: "קובצי תמונה חדשים או ששונו שנראים כמו צילומי מסך בפרק הזמן האחרון: {count}; ב-{marked} מהם יש סימון אופציונלי של צילום מסך במטא-נתונים. נצפה לאחרונה: {time}. ייתכן שהקבצים הועתקו, שונה שמם או נערכו. אין בכך הוכחה שצילום מסך נעשה כאן. שמות, נתיבים ותוכן התמונות אינם נשמרים.",
"1kb9wef": "מטא-נתוני שמות קובצי ההפעלה אינם זמינים ({failure}). בדיקה שנכשלה אינה יכולה לקבוע שאין הקלטה, שיתוף או גישה מרחוק.",
vji4dh: "נצפו שמות מוכרים של קובצי הפעלה ({kind}): {names}. אפליקציה פתוחה אינה מוכיחה לכידה, שיתוף או הפעלה מרחוק פעילה. ארגומנטים, שמות משתמש וכותרות חלונות אינם נשמרים.",
"7otim5": "נצפו שמות מוכרים של קובצי הפעלה ({kind}): {names}. אפליקציה פתוחה אינה מוכיחה לכידה, שיתוף או הפעלה מרחוק פעילה. ארגומנטים, שמות משתמש וכותרות חלונות אינם נשמרים. רשימת שמות התהליכים חלקית; רשומות מוגנות נשארות לא ידועות.",
"928hk0": "לא נצפה אף שם קובץ הפעלה מהרשימה ({kind}). אפליקציות ששמן שונה, לכידה דרך הדפדפן, רכיבי רקע וכלים שאינם ברשימה עלולים להיעלם מהעין; זו אינה תצפית שלילית כוללת.",
"1g64ptp": "מטא-נתוני התבנית והרצף של הלוח אינם זמינים ({failure}). לא נקראים נתונים מהלוח. לכידות שנשמרו רק בלוח נשארות לא ידועות.",
hkxk61: "שינויים של הלוח לתבנית תמונה בפרק הזמן האחרון: {count}. נצפה לאחרונה: {time}. תמונה רגילה שהועתקה נותנת אותו אות; אין בכך הוכחה לצילום מסך. תוכן הלוח לעולם אינו נקרא.",
"1jhq8fd": "ניטור המטא-נתונים של תיקיות צילומי המסך כבוי.",
"1fiayoc": "ניטור מטא-נתוני שמות קובצי ההפעלה כבוי.",
tac83b: "ניטור מטא-נתוני הלוח כבוי כברירת מחדל. יש להפעיל אותו במפורש כדי לעקוב רק אחר מטא-נתוני הרצף ותבנית התמונה, לעולם לא אחר תוכן הלוח.",
"1qy11yf": "לא ניתן היה לבדוק אף תיקיית צילומי מסך מנוטרת. ייתכן שתיקייה עדיין לא קיימת, שהגישה נדחתה או שמיקומה אינו זמין. לא ניתן לשלול לכידה.",
"1wban73": "כיסוי המטא-נתונים של התיקיות חלקי, או שסריקת התיקיות המוגבלת הגיעה לגבולה. יש לבחור תיקייה קטנה יותר שאפשר לגשת אליה. רשומות שלא נקראו ומקומות שמירה אחרים נשארים לא ידועים.",
"1ob0y0d": "מאז נקודת הבסיס הראשונית לא נצפה בפרק הזמן האחרון קובץ חדש שנראה כמו צילום מסך בתיקיות המנוטרות. תיקיות אחרות, לכידות שנשמרו רק בלוח, קבצים שנמחקו ואפליקציות ללא שמות או מטא-נתונים תואמים אינם בכיסוי.",
"9bxb56": "חלק ממטא-נתוני שמות קובצי ההפעלה מוגנים או אינם נגישים. בין השמות הקריאים לא נמצאה התאמה לרשימה, אך רשימה חלקית אינה יכולה לקבוע היעדר. ארגומנטים וכותרות חלונות אינם נקראים.",
"11htb4e": "לאחר נקודת הבסיס הראשונית לא נצפה בפרק הזמן האחרון שינוי של הלוח לתבנית תמונה. תבניות של טקסט בלבד ותבניות שאינן נתמכות אינן בכיסוי. תוכן הלוח אינו נקרא."
},
sysw: {
screenshot: "כלי צילום מסך",
"recording-capable": "כלי הקלטה",
"sharing-capable": "כלי שיתוף",
"remote-access-capable": "כלי גישה מרחוק"
}
});
