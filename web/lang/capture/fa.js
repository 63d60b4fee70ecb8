// Persian (فارسی): the live capture monitor's lines. Every name and
// placeholder is as in lang/capture/en.js (tests/web/i18n.test.mjs checks).
"use strict";
window.CorvaneI18n.addTexts("fa", {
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
"19zvrop": "پایش فرادادهٔ مرتبط با ضبط غیرفعال است. نمی‌توان نبود ضبط را نتیجه گرفت.",
xg9tko: "فایل‌های تصویری تازه یا تغییرکرده شبیه اسکرین‌شات در بازهٔ اخیر: {count}؛ {marked} مورد از آن‌ها نشانگر اختیاری اسکرین‌شات در فراداده دارند. آخرین مشاهده: {time}. ممکن است فایل‌ها کپی، تغییرنام یا ویرایش شده باشند. این ثابت نمی‌کند که اینجا اسکرین‌شاتی گرفته شده است. نام‌ها، مسیرها و محتوای تصویرها نگه داشته نمی‌شوند.",
"1kb9wef": "فرادادهٔ نام فایل‌های اجرایی در دسترس نیست ({failure}). بررسیِ ناموفق نمی‌تواند ثابت کند که ضبط، اشتراک‌گذاری یا دسترسی از راه دور وجود ندارد.",
vji4dh: "نام‌های شناخته‌شدهٔ فایل اجرایی مشاهده شد ({kind}): {names}. باز بودن یک برنامه ضبط، اشتراک‌گذاری یا نشست فعال از راه دور را ثابت نمی‌کند. هیچ آرگومان، نام کاربری یا عنوان پنجره‌ای نگه داشته نمی‌شود.",
"7otim5": "نام‌های شناخته‌شدهٔ فایل اجرایی مشاهده شد ({kind}): {names}. باز بودن یک برنامه ضبط، اشتراک‌گذاری یا نشست فعال از راه دور را ثابت نمی‌کند. هیچ آرگومان، نام کاربری یا عنوان پنجره‌ای نگه داشته نمی‌شود. فهرست نام فرایندها ناقص است؛ ورودی‌های محافظت‌شده ناشناخته می‌مانند.",
"928hk0": "هیچ نام فایل اجرایی از فهرست مشاهده نشد ({kind}). برنامه‌های تغییرنام‌یافته، ضبط از راه مرورگر، مؤلفه‌های پس‌زمینه و ابزارهای خارج از فهرست ممکن است از قلم بیفتند؛ این یک مشاهدهٔ منفی سراسری نیست.",
"1g64ptp": "فرادادهٔ قالب و شمارهٔ ترتیب کلیپ‌بورد در دسترس نیست ({failure}). هیچ دادهٔ کلیپ‌بوردی خوانده نمی‌شود. ضبط‌هایی که فقط به کلیپ‌بورد می‌روند ناشناخته می‌مانند.",
hkxk61: "تغییر کلیپ‌بورد به قالب تصویری در بازهٔ اخیر: {count}. آخرین مشاهده: {time}. تصویری که به‌طور عادی کپی شده همین نشانه را دارد؛ این اسکرین‌شات را ثابت نمی‌کند. محتوای کلیپ‌بورد هرگز خوانده نمی‌شود.",
"1jhq8fd": "پایش فرادادهٔ پوشه‌های اسکرین‌شات غیرفعال است.",
"1fiayoc": "پایش فرادادهٔ نام فایل‌های اجرایی غیرفعال است.",
tac83b: "پایش فرادادهٔ کلیپ‌بورد به‌طور پیش‌فرض خاموش است. آن را صریحاً روشن کنید تا فقط فرادادهٔ شمارهٔ ترتیب و قالب تصویر مشاهده شود، هرگز محتوای کلیپ‌بورد.",
"1qy11yf": "هیچ پوشهٔ اسکرین‌شات پایش‌شده‌ای بررسی‌پذیر نبود. شاید پوشه هنوز وجود نداشته باشد، دسترسی رد شده باشد یا مکانش در دسترس نباشد. ضبط را نمی‌توان رد کرد.",
"1wban73": "پوشش فرادادهٔ پوشه‌ها ناقص است یا پیمایش محدود پوشه‌ها به سقف خود رسیده است. پوشهٔ کوچک‌تر و در دسترسی انتخاب کنید. ورودی‌های خوانده‌نشده و دیگر مکان‌های ذخیره ناشناخته می‌مانند.",
"1ob0y0d": "از خط پایهٔ نخست تا کنون، در بازهٔ اخیر هیچ فایل تازهٔ شبیه اسکرین‌شات در پوشه‌های پایش‌شده مشاهده نشد. پوشه‌های دیگر، ضبط‌هایی که فقط به کلیپ‌بورد می‌روند، فایل‌های حذف‌شده و برنامه‌های بدون نام یا فرادادهٔ منطبق خارج از پوشش‌اند.",
"9bxb56": "بخشی از فرادادهٔ نام فایل‌های اجرایی محافظت‌شده یا دسترس‌ناپذیر است. در میان نام‌های خواندنی هیچ موردی از فهرست دیده نشد، اما فهرست ناقص نمی‌تواند نبودن را ثابت کند. هیچ آرگومان یا عنوان پنجره‌ای خوانده نمی‌شود.",
"11htb4e": "پس از خط پایهٔ نخست، در بازهٔ اخیر هیچ تغییر کلیپ‌بورد به قالب تصویری مشاهده نشد. قالب‌های فقط‌متنی و پشتیبانی‌نشده خارج از پوشش‌اند. هیچ محتوای کلیپ‌بوردی خوانده نمی‌شود."
},
sysw: {
screenshot: "ابزار اسکرین‌شات",
"recording-capable": "ابزار ضبط",
"sharing-capable": "ابزار اشتراک‌گذاری",
"remote-access-capable": "ابزار دسترسی از راه دور"
}
});
