// Arabic (العربية): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("ar", {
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
"19zvrop": "مراقبة البيانات الوصفية المتعلقة بالالتقاط معطّلة. لا يمكن استنتاج غياب الالتقاط.",
xg9tko: "ملفات صور جديدة أو معدّلة تشبه لقطات الشاشة في الفترة الأخيرة: {count}؛ يحمل {marked} منها علامة اختيارية للقطة شاشة في بياناتها الوصفية. آخر رصد: {time}. ربما نُسخت الملفات أو أُعيدت تسميتها أو عُدّلت. هذا لا يثبت أن لقطة شاشة التُقطت هنا. لا تُحفظ الأسماء ولا المسارات ولا محتوى الصور.",
"1kb9wef": "البيانات الوصفية لأسماء الملفات التنفيذية غير متاحة ({failure}). لا يمكن لفحص فاشل أن يثبت غياب التسجيل أو المشاركة أو الوصول عن بُعد.",
vji4dh: "رُصدت أسماء ملفات تنفيذية معروفة ({kind}): {names}. كون التطبيق مفتوحًا لا يثبت التقاطًا أو مشاركة أو جلسة عن بُعد نشطة. لا تُحفظ الوسائط ولا أسماء المستخدمين ولا عناوين النوافذ.",
"7otim5": "رُصدت أسماء ملفات تنفيذية معروفة ({kind}): {names}. كون التطبيق مفتوحًا لا يثبت التقاطًا أو مشاركة أو جلسة عن بُعد نشطة. لا تُحفظ الوسائط ولا أسماء المستخدمين ولا عناوين النوافذ. قائمة أسماء العمليات جزئية؛ تبقى الإدخالات المحمية مجهولة.",
"928hk0": "لم يُرصد أي اسم ملف تنفيذي من القائمة ({kind}). قد تفوت التطبيقات المعاد تسميتها والالتقاط عبر المتصفح والمكونات العاملة في الخلفية والأدوات غير المدرجة؛ هذه ليست ملاحظة سلبية شاملة.",
"1g64ptp": "البيانات الوصفية لصيغة الحافظة وتسلسلها غير متاحة ({failure}). لا تُقرأ أي بيانات من الحافظة. تبقى اللقطات المنسوخة إلى الحافظة فقط مجهولة.",
hkxk61: "تغييرات الحافظة إلى صيغة صورة في الفترة الأخيرة: {count}. آخر رصد: {time}. الصورة المنسوخة العادية تعطي الإشارة نفسها؛ هذا لا يثبت وجود لقطة شاشة. لا يُقرأ محتوى الحافظة أبدًا.",
"1jhq8fd": "مراقبة البيانات الوصفية لمجلدات لقطات الشاشة معطّلة.",
"1fiayoc": "مراقبة البيانات الوصفية لأسماء الملفات التنفيذية معطّلة.",
tac83b: "مراقبة البيانات الوصفية للحافظة معطّلة افتراضيًا. فعّلها صراحةً لرصد البيانات الوصفية للتسلسل وصيغة الصورة فقط، دون محتوى الحافظة أبدًا.",
"1qy11yf": "تعذّر فحص أي مجلد مراقَب للقطات الشاشة. ربما لا يوجد المجلد بعد، أو رُفض الوصول، أو موقعه غير متاح. لا يمكن استبعاد الالتقاط.",
"1wban73": "تغطية البيانات الوصفية للمجلدات غير مكتملة أو بلغ المسح المحدود للمجلدات حدّه. اختر مجلدًا أصغر يمكن الوصول إليه. تبقى الإدخالات غير المقروءة وأماكن الحفظ الأخرى مجهولة.",
"1ob0y0d": "لم يُرصد أي ملف جديد يشبه لقطة شاشة في المجلدات المراقَبة منذ خط الأساس الأولي خلال الفترة الأخيرة. المجلدات الأخرى واللقطات المنسوخة إلى الحافظة فقط والملفات المحذوفة والتطبيقات التي لا تطابق أسماؤها أو بياناتها الوصفية خارج التغطية.",
"9bxb56": "بعض البيانات الوصفية لأسماء الملفات التنفيذية محمية أو يتعذّر الوصول إليها. لم يُرصد أي تطابق مع القائمة بين الأسماء المقروءة، لكن الجرد غير المكتمل لا يثبت الغياب. لا تُقرأ الوسائط ولا عناوين النوافذ.",
"11htb4e": "لم يُرصد أي تغيير للحافظة إلى صيغة صورة بعد خط الأساس الأولي خلال الفترة الأخيرة. الصيغ النصية فقط وغير المدعومة خارج التغطية. لا يُقرأ محتوى الحافظة."
},
sysw: {
screenshot: "أدوات لقطات الشاشة",
"recording-capable": "أدوات التسجيل",
"sharing-capable": "أدوات المشاركة",
"remote-access-capable": "أدوات الوصول عن بُعد"
}
});
