// Interface text in seven languages, and number and date formatting.
// KEYS lists every key in order. Each language, English included, is a
// block of lines in that order: one line per key, and a "#" line wherever the
// key's first segment changes, so that a line missing or added shows up at
// the next "#" (the tests check this). English is the fallback for any text a
// block lacks.
// Placeholders in braces ({name}) are filled in by t().
"use strict";
(function () {
  var LANGUAGES = [
    { code: "en", name: "English", dir: "ltr" },
    { code: "fa", name: "فارسی", dir: "rtl" },
    { code: "es", name: "Español", dir: "ltr" },
    { code: "fr", name: "Français", dir: "ltr" },
    { code: "he", name: "עברית", dir: "rtl" },
    { code: "zh-Hans", name: "简体中文", dir: "ltr" },
    { code: "ja", name: "日本語", dir: "ltr" }
  ];

  // Every key, in order: "group: a b" stands for group.a and group.b; a lone
  // word is a key of its own.
  var KEYS = [];
  `
skip
loading
app: tagline
footer: privacy
nav: label
toolbar: label
view: overview vigilux displays changes findings timeline monitoring settings
mode: label demo live import pending.demo pending.live done.demo done.live
banner: demo live import incomplete
monitor: on paused demo import
conn: connecting open reconnecting offline stopped
action: collect collect.pending collect.done captureRefresh capture.pending capture.done pause
action: resume pause.done resume.done baseline baselineLong baseline.pending baseline.done export
action: import dismiss
import: hint pending doneSession doneEdid refused empty tooLarge unknownText
drop: title
download: done
replay: label prev next position captured
error: auth.title auth.body stopping.title stopping.body reload coreSaid network refused download
error: load
value: none null yes no notReported unknown
unit: ms mib
list: more
gauge: title subtitle outOf100 notScored threshold meaningTitle meaning dashed dotted coverage
gauge: features more
level: unknown quiet review attention demo historical paused stale
feature: screenshot recording screen_sharing mirroring remote_session partial
obs: status.confirmed status.indicator status.not_observed status.unavailable
obs: kind.screenshot_artifact kind.screenshot_process kind.recording_process kind.sharing_process
obs: kind.remote_process kind.clipboard_image
confidence: low medium high
severity: warning info
prov: demo live cached imported
dstatus: connected disconnected unknown
cmp: added removed changed unchanged
event: connection disconnection profile_added profile_removed profile_update settings_change
event: topology_change virtual_display observation session_start collector_error session_import
rule: malformed_edid duplicate_identity virtual_display preferred_mode_mismatch
rule: live_vs_cache_mismatch baseline_change observation
glance: title snapshot platform displays displaysValue inventory inventoryComplete
glance: inventoryIncomplete baseline noBaseline changes changesValue findings findingsValue
glance: noFindings events errors errorsValue
displays: title none noneIncomplete noneComplete jump
display: primary virtual mirrors cachedBadge cachedNote noMode hz scale rotation degrees position
display: positionValue noPosition recordFrom edidFrom edidValid edidInvalid edidNone details
display: reported virtualUnknown metadata
f: id connection status provenance edid_provenance source primary virtual mirrors settings.width
f: settings.height settings.refresh_hz settings.scale settings.rotation bounds identity.manufacturer
f: identity.product_code identity.serial identity.serial_text identity.name
f: capabilities.edid_version capabilities.digital capabilities.gamma capabilities.aspect_ratio
f: capabilities.bits_per_channel capabilities.interface capabilities.range_limits
edid: title none noneHint valid invalid validMeaning size sizeValue declared sha download errors
edid: warnings identity made week yearType.model yearType.manufacture capabilities digital analog
edid: screenSize cm range timings timingNote timingKind resolution refresh clock preferred detailed
edid: standard ctaTiming interlaced noTimings checksums block checksumOk checksumBad extensions
edid: noExtensions extMeta cta hdr notDecoded dataBlock length content vics rawHex
hex: label was partial empty
layout: title none noneBounds note item mirrorKey skipped
changes: against baseline noBaseline explain summary count.added count.removed count.changed
changes: count.byte_changes details none noneHint unchanged fieldsTitle fieldsCaption field before
changes: after noFields bytes bytesHint byteList byteLine wholeAdded wholeRemoved
findings: summary explain none noneHint disabled manage confidence evidence rule displays
timeline: chart chartNone chartNote events order none noneHint display snapshot
history: title none explain captured source displays snapshot action current baseline load loadA11y
history: loading loaded
vigilux: how howText meaning aggregation weightsCaption feature contributes total signals noSignals
vigilux: noSignalsHint weight source features status checked observations staleRow coverage
vigilux: checkedCount ofTotal partialCount unavailableCount complete age maxAge displayAge
vigilux: displayStale current limitations
watcher: title active inactive
capture: title running notRunning enabled disabled last never every folders checks samples sampleMs
capture: entries processComplete unreadable
coverage: title feature detail none
errors: title none
resources: title snapshots blobs storage cpu memory collection deduplicated uptime note
prefs: title explain language theme contrast textScale motion system light dark normal high
prefs: underline saved
cfg: title explain range group.collection group.rules group.capture group.readiness poll_seconds
cfg: poll_seconds.hint retention_days retention_days.hint max_snapshots max_events disabled_rules
cfg: disabled_rules.hint disabled_rules.extra refresh_tolerance_hz refresh_tolerance_hz.hint
cfg: preferred_mode_tolerance_px preferred_mode_tolerance_px.hint capture_enabled
cfg: capture_enabled.hint capture_watch_files capture_watch_files.hint capture_processes
cfg: capture_processes.hint capture_clipboard capture_clipboard.hint capture_poll_seconds
cfg: capture_recent_seconds capture_directories capture_directories.hint
cfg: readiness_attention_threshold readiness_attention_threshold.hint readiness_stale_seconds
cfg: readiness_stale_seconds.hint readiness_weights readiness_weights.hint save revert saved nothing
cfg: failed refused
`.split("\n").forEach(function (line) {
    var at = line.indexOf(":");
    if (!line) return;
    if (at < 0) { KEYS.push(line); return; }
    line.slice(at + 1).trim().split(" ").forEach(function (member) { KEYS.push(line.slice(0, at) + "." + member); });
  });

  var PACKED = {
    en: `
#
Skip to content
#
Loading the current evidence…
#
What this computer reports about its displays
#
Corvane reads display metadata and a few capture clues, never screen or clipboard contents, file names or window titles. Nothing leaves this computer.
#
Sections
#
Actions
#
Overview
Vigilux gauge
Displays
Changes
Findings
Timeline and history
Capture and system
Settings
#
Evidence source
Demo
Live
Import
Switching to the demo…
Switching to live mode…
Showing the simulated demo session.
Now showing this computer (live).
#
A simulated session: nothing here describes this computer.
This computer, as its operating system reports it.
You are looking at saved evidence: it describes the moment it was recorded, not this computer now.
The display list is incomplete; some displays may be hidden.
#
Monitoring on
Monitoring paused
No OS monitoring in demo
No OS monitoring for saved evidence
#
Connecting…
Live updates on
Reconnecting…
Core unreachable
Updates stopped
#
Collect now
Collecting…
Collection finished.
Refresh capture clues
Refreshing capture clues…
Capture clues refreshed.
Pause monitoring
Resume monitoring
Monitoring paused.
Monitoring resumed.
Pin as baseline
Pin the snapshot shown now as the baseline
Pinning the baseline…
Baseline pinned.
Export session
Import file…
Dismiss
#
Session JSON, or a raw EDID as hex text or binary. You can also drop a file on the page.
Importing {name}…
Imported {name}: saved evidence.
Imported the EDID in {name} as one display.
Corvane could not import {name}.
The file is empty.
The file exceeds 16 MiB, Corvane's limit.
This text is neither a Corvane session (JSON) nor a hexadecimal EDID.
#
Drop the file to import it
#
Downloaded {name}.
#
Replay position
Previous snapshot
Next snapshot
Snapshot {index} of {total}
recorded {time}
#
This page is no longer connected to Corvane
Corvane makes a new access key at each start. Open the 127.0.0.1 address it printed, or reload this page if it still runs there.
The Corvane core is stopping
It no longer answers. Reload once Corvane has restarted.
Reload page
Corvane said:
Cannot reach the local Corvane core. Is it still running?
Corvane refused this request:
The download failed:
The dashboard could not load the current state:
#
None
(empty)
Yes
No
Not reported
Unknown
#
{n} ms
{n} MiB
#
Show more ({n} hidden)
#
Vigilux
observed-concern score
out of 100
not scored
Marker: review threshold at {n}
What this number means:
the capture-related concern seen by the checks that could run. Not a probability, a clearance or a verdict on anyone; checks that could not run count as unknown, never as “nothing happening”.
The dashed arc marks simulated evidence.
The dotted arc marks saved evidence.
{checked} of {total} features could be checked; {partial} only in part.
The five features
How this score is worked out
#
Coverage incomplete
No signals observed
Review suggested
Signals need review
Simulated signals
Historical evidence
Monitoring paused
Sample is out of date
#
Screenshots
Screen recording
Screen sharing
Mirroring
Remote session
partly checked
#
Confirmed
Indicator
Not observed
Unknown
New screenshot-like image files
Screenshot tools by name
Recording-capable apps by name
Sharing-capable apps by name
Remote-access apps by name
Image formats on the clipboard
#
low
medium
high
#
Warning
Note
#
synthetic (demo)
read live
cached copy
imported
#
Connected
Disconnected
Status unknown
#
Added
Removed
Changed
Unchanged
#
Connected
Disconnected
Profile added
Profile removed
EDID changed
Settings changed
Layout changed
Virtual display
Observation
Session started
Collector problem
Imported
#
EDID fails its checks
Displays share one identity
Virtual display reported
Active mode differs from the preferred one
Live and cached EDID differ
Differs from the baseline
Capture-related observation
#
At a glance
Snapshot recorded
Platform
Displays
{n} reported, {connected} connected
Display list
complete
incomplete: displays may be missing
Baseline
None pinned yet
Since the baseline
{added} added, {removed} removed, {changed} changed
Findings
{n} in total; warnings: {warnings}
None
Timeline events
Collection problems
{n} reported
#
Displays in this snapshot
No displays were reported in this snapshot.
The display list is incomplete: the system may have hidden displays from Corvane. This does not mean there are none.
The system reported a complete, empty list.
Go to display:
#
Primary
Virtual
Mirrors {name}
Last known copy
A cached copy: the last thing known about this display, not a current reading.
No active mode reported
{n} Hz
Scale
Rotation
{n}°
Position
x {x}, y {y}
No position reported
Record: {value}
EDID: {value}
EDID passes its checks
EDID fails its checks
No EDID
Details and EDID
What the system reports
No hint either way
Collector details ({n})
#
Identifier
Connection
Connection status
Record comes from
EDID comes from
Reported by
Primary display
Virtual display
Mirrors
Width (pixels)
Height (pixels)
Refresh rate (Hz)
Scale
Rotation (degrees)
Position and size
Manufacturer code
Product code
Serial number (number)
Serial number (text)
Name in the EDID
EDID version
Input
Gamma
Aspect ratio
Colour depth (bits per channel)
Interface
Supported ranges
#
EDID profile
No raw EDID was reported for this display.
That does not mean the display has none: the system may not expose it.
Passes its checks
Fails its checks
Only Corvane's structural checks: not a certificate, not proof of real hardware.
Size
{bytes} bytes, blocks: {blocks}
Extension blocks announced
SHA-256
Download raw EDID
Problems ({n})
Warnings ({n})
Identity
Made
week {n}
model year
year of manufacture
Capabilities
Digital
Analogue
Screen size
{w} × {h} cm
vertical {vmin}–{vmax} Hz, horizontal {hmin}–{hmax} kHz, up to {clock} MHz
Timings
Timings are what the display offers; the active mode is what the system uses now.
Kind
Resolution
Refresh (Hz)
Pixel clock (MHz)
Preferred
Detailed
Standard
Extension {n}
(interlaced)
No timings in this profile.
Checksums
Block {n}
correct
wrong (sum {sum})
Extension blocks
No extension blocks.
tag {tag}, revision {rev}
Basic audio: {audio} · YCbCr 4:4:4: {y444} · YCbCr 4:2:2: {y422}
HDR transfer functions: {list}
Kept as is; not decoded by Corvane.
Data block
Length
Content
Video codes: {list} (* native)
Raw bytes (hexadecimal)
#
EDID bytes in hexadecimal, 16 per row
Byte {offset}, was {before}
{shown} of {total} bytes shown: rows with changes only.
No bytes.
#
Desktop layout
Nothing to draw.
No display reported a desktop position.
Drawn to scale from the desktop positions the system reports; the screens may stand differently.
at x {x}, y {y}, {w} × {h}
Mirror (hatched)
Not drawn because no position was reported:
#
Compared with the baseline
Baseline recorded
No baseline is pinned yet.
Everything is compared with the baseline; pin a new one to make the current state the reference.
Summary
Displays added
Displays removed
Displays changed
EDID bytes that differ
Differences
No differences from the baseline.
Every display reads the same as in the baseline.
Unchanged: {list}
Changed fields ({n})
Changed fields of {name}
Field
Baseline
Now
No readable field changed; only raw bytes differ.
Raw EDID bytes that differ ({n})
Marked bytes differ from the baseline; point at one to see its old value.
List of differing bytes
byte {offset}: {before} → {after}
Not in the baseline: all of it is new.
In the baseline, not reported now.
#
Findings: {n}. Warnings: {warnings}, notes: {notes}.
Findings are explainable patterns in the metadata, each with its rule and evidence. None says anything about anyone's intent.
No findings for this snapshot.
Findings only describe metadata patterns; having none guarantees nothing.
Rules switched off: {list}.
Change in Settings
Confidence: {value}
Evidence
Rule:
Displays:
#
Events over time
No events to chart.
From {from} to {to}.
Timeline (events: {n})
Newest first.
No events yet.
Events appear when a snapshot differs from the one before it.
Display:
Snapshot:
#
Saved snapshots ({n})
No saved snapshots.
Loading a snapshot switches to Import mode, with it as current snapshot and baseline.
Recorded
Source
Displays
Snapshot
Action
shown now
baseline
Load snapshot
(recorded {time})
Loading the snapshot…
Snapshot loaded as saved evidence.
#
How the score is worked out
Each feature adds the weight of its strongest positive observation; the total is capped at 100. A feature with none adds 0, checked or not: read the score with its coverage.
Meaning:
Aggregation:
Weights in use
Feature
Adds now
Score (capped at 100); review threshold {n}
Signals ({n})
No positive signals.
The checks that could run saw nothing; the others stay unknown.
weight {n}
Source: {source} · confidence {confidence}
Features and their observations
Status
Checked
Observations
out of date, was {status}
Coverage and age
Features checked
{n} of {total}
Checked only in part
Could not be checked
Coverage complete
Age of the sample
Out of date after
Age of the display list
Display list out of date
Current live sample
Limitations
#
Display event watcher
Watching for display events
Not watching
#
Capture clue monitor
Sampling
Not sampling
Switched on
Switched off
Last sample
No sample yet
Sampling interval
Folders watched
Checks in the last sample
Samples taken
Last sample took
Folder entries read
App list complete
Unreadable app entries
#
Coverage and collection problems
Area
Detail
The collector reported no coverage rows.
#
Problems while collecting
No collection problems were reported.
#
Resources used by Corvane
Snapshots stored
Distinct EDID profiles stored
Database size
Processor use
Memory
Last full collection took
Identical readings not stored again
Running for
Figures of Corvane itself, without this browser.
#
Interface
Applied at once and saved with Corvane's settings.
Language
Theme
Contrast
Text size
Reduce motion
As the system
Light
Dark
Normal
High
Underline all links
Interface choices saved.
#
Configuration
Only changed values are sent; Corvane checks each and explains any refusal.
{min} to {max}.
Collection and history
Findings rules
Capture clues
Vigilux gauge
Full collection interval (seconds)
How often all displays are read without a display event. {min} to {max}.
Keep history for (days)
Older snapshots and events are deleted. {min} to {max}.
Most snapshots kept
Most events kept
Rules switched off
Findings of a ticked rule are not shown.
Also switched off (not known to this page): {list}
Refresh-rate tolerance (Hz)
Differences up to this are no mode mismatch. {min} to {max}, fractions allowed.
Size tolerance (pixels)
Differences up to this are no mode mismatch. {min} to {max}.
Look for capture clues at all
When off, every capture check reports unknown.
Watch for new screenshot-like files
Only counts files; names and contents are never kept.
Look for known capture and sharing apps
Compares running program names with fixed lists.
Watch the clipboard for image formats
Only whether an image format appears; contents are never read.
Capture sampling interval (seconds)
Clues stay visible for (seconds)
Screenshot folders to watch
One per line, absolute or starting with ~/; at most eight. Empty: the system's usual screenshot folders.
Review threshold
From this score up: “Signals need review”. Whole number, {min} to {max}.
Sample out of date after (seconds)
Whole number, {min} to {max}.
Weights
What each feature's strongest observation adds to the score: whole numbers, 1 to 100.
Save configuration
Undo my edits
Configuration saved.
Nothing changed, so nothing was sent.
Nothing was saved.
Corvane refused this value:
`,
    fa: `
#
رفتن به محتوا
#
در حال بارگیری داده‌های کنونی…
#
آنچه این رایانه دربارهٔ نمایشگرهایش گزارش می‌دهد
#
‏Corvane فراداده‌های نمایشگر و چند سرنخ ضبط را می‌خواند، هرگز محتوای صفحه یا کلیپ‌بورد، نام فایل یا عنوان پنجره را. چیزی از این رایانه بیرون نمی‌رود.
#
بخش‌ها
#
کارها
#
نمای کلی
سنجه Vigilux
نمایشگرها
تغییرات
یافته‌ها
خط زمانی و تاریخچه
ضبط و سامانه
تنظیمات
#
منبع داده‌ها
نمایشی
زنده
درون‌ریزی
رفتن به حالت نمایشی…
رفتن به حالت زنده…
نشست نمایشیِ شبیه‌سازی‌شده نمایش داده می‌شود.
اکنون این رایانه (زنده) نشان داده می‌شود.
#
نشستی شبیه‌سازی‌شده: هیچ چیز اینجا این رایانه را توصیف نمی‌کند.
این رایانه، همان‌گونه که سیستم‌عاملش گزارش می‌دهد.
شما داده‌های ذخیره‌شده را می‌بینید: لحظهٔ ثبت را توصیف می‌کنند، نه این رایانه را اکنون.
فهرست نمایشگرها ناقص است؛ ممکن است برخی پنهان باشند.
#
پایش روشن است
پایش متوقف است
در حالت نمایشی پایشی نیست
برای داده‌های ذخیره‌شده پایشی نیست
#
در حال اتصال…
به‌روزرسانی زنده روشن است
اتصال دوباره…
هسته در دسترس نیست
به‌روزرسانی‌ها متوقف شد
#
گردآوری اکنون
در حال گردآوری…
گردآوری تمام شد.
تازه‌سازی سرنخ‌های ضبط
در حال تازه‌سازی سرنخ‌های ضبط…
سرنخ‌های ضبط تازه شد.
توقف پایش
ادامهٔ پایش
پایش متوقف شد.
پایش از سر گرفته شد.
تثبیت به‌عنوان مبنا
تثبیت عکس‌فوری نمایش‌داده‌شده به‌عنوان مبنا
در حال تثبیت مبنا…
مبنا تثبیت شد.
برون‌بری نشست
درون‌ریزی فایل…
بستن
#
نشست JSON، یا EDID خام به‌صورت متن هگز یا دودویی. می‌توانید فایل را روی صفحه هم رها کنید.
در حال درون‌ریزی {name}…
‏{name} درون‌ریزی شد: دادهٔ ذخیره‌شده.
‏EDID درون {name} به‌عنوان یک نمایشگر درون‌ریزی شد.
‏Corvane نتوانست {name} را درون‌ریزی کند.
فایل خالی است.
فایل از ۱۶ مبی‌بایت، حد Corvane، بزرگ‌تر است.
این متن نه نشست Corvane ‏(JSON) است و نه EDID هگزادسیمال.
#
فایل را رها کنید تا درون‌ریزی شود
#
‏{name} بارگیری شد.
#
جایگاه بازپخش
عکس‌فوری قبلی
عکس‌فوری بعدی
عکس‌فوری {index} از {total}
ثبت‌شده در {time}
#
این صفحه دیگر به Corvane متصل نیست
‏Corvane در هر اجرا کلید دسترسی تازه‌ای می‌سازد. نشانی 127.0.0.1 را که چاپ کرد باز کنید، یا اگر هنوز همان‌جا اجرا می‌شود صفحه را دوباره بارگیری کنید.
هستهٔ Corvane در حال توقف است
دیگر پاسخ نمی‌دهد. پس از اجرای دوبارهٔ Corvane صفحه را بارگیری کنید.
بارگیری دوبارهٔ صفحه
پاسخ Corvane:
دسترسی به هستهٔ محلی Corvane ممکن نیست. آیا هنوز در حال اجراست؟
‏Corvane این درخواست را رد کرد:
بارگیری ناموفق بود:
داشبورد نتوانست وضعیت کنونی را بارگیری کند:
#
هیچ
(خالی)
بله
خیر
گزارش نشده
نامعلوم
#
{n} میلی‌ثانیه
{n} مبی‌بایت
#
نمایش بیشتر ({n} پنهان)
#
Vigilux
امتیاز نگرانی مشاهده‌شده
از ۱۰۰
بی‌امتیاز
نشانه: آستانهٔ بازبینی در {n}
معنای این عدد:
نگرانیِ مرتبط با ضبط که بررسی‌های انجام‌شده دیده‌اند. نه احتمال است، نه مجوز و نه حکمی دربارهٔ کسی؛ بررسی‌های انجام‌نشده نامعلوم‌اند، هرگز «هیچ اتفاقی نیفتاده».
کمان خط‌چین نشانهٔ داده‌های شبیه‌سازی‌شده است.
کمان نقطه‌چین نشانهٔ داده‌های ذخیره‌شده است.
‏{checked} جنبه از {total} بررسی‌پذیر بود؛ {partial} تنها تا اندازه‌ای.
پنج جنبه
این امتیاز چگونه به دست می‌آید
#
پوشش ناقص
سیگنالی مشاهده نشد
بازبینی پیشنهاد می‌شود
سیگنال‌هایی نیازمند بازبینی
سیگنال‌های شبیه‌سازی‌شده
شواهد تاریخی
پایش متوقف است
نمونه کهنه است
#
عکس از صفحه
ضبط صفحه
اشتراک صفحه
آینه‌سازی صفحه
نشست از راه دور
تا اندازه‌ای بررسی شد
#
تأییدشده
سرنخ
مشاهده نشد
نامعلوم
فایل‌های تازهٔ شبیه عکس صفحه
ابزارهای عکس از صفحه (بر پایهٔ نام)
برنامه‌های توانا به ضبط (بر پایهٔ نام)
برنامه‌های توانا به اشتراک (بر پایهٔ نام)
برنامه‌های دسترسی از راه دور (بر پایهٔ نام)
قالب‌های تصویر در کلیپ‌بورد
#
کم
متوسط
زیاد
#
هشدار
یادداشت
#
مصنوعی (نمایشی)
خوانده‌شده به‌صورت زنده
نسخهٔ ذخیره‌شده
درون‌ریزی‌شده
#
متصل
قطع
وضعیت نامعلوم
#
افزوده
برداشته
تغییرکرده
بی‌تغییر
#
متصل شد
قطع شد
نمایه افزوده شد
نمایه برداشته شد
‏EDID تغییر کرد
تنظیمات تغییر کرد
چیدمان تغییر کرد
نمایشگر مجازی
مشاهده
نشست آغاز شد
مشکل گردآوری
درون‌ریزی شد
#
‏EDID از بررسی‌هایش رد می‌شود
چند نمایشگر هویت یکسانی دارند
نمایشگر مجازی گزارش شد
حالت فعال با حالت ترجیحی فرق دارد
‏EDID زنده و ذخیره‌شده فرق دارند
با مبنا فرق دارد
مشاهدهٔ مرتبط با ضبط
#
در یک نگاه
زمان ثبت عکس‌فوری
سکو
نمایشگرها
‏{n} گزارش‌شده، {connected} متصل
فهرست نمایشگرها
کامل
ناقص: ممکن است نمایشگرهایی جا افتاده باشند
مبنا
هنوز تثبیت نشده
از زمان مبنا
‏{added} افزوده، {removed} برداشته، {changed} تغییرکرده
یافته‌ها
روی‌هم {n}، شامل {warnings} هشدار
هیچ
رویدادهای خط زمانی
مشکلات گردآوری
‏{n} گزارش‌شده
#
نمایشگرهای این عکس‌فوری
هیچ نمایشگری در این عکس‌فوری گزارش نشد.
فهرست نمایشگرها ناقص است: ممکن است سیستم نمایشگرهایی را از Corvane پنهان کرده باشد. این به معنای نبود نمایشگر نیست.
سیستم فهرستی کامل و خالی گزارش داد.
رفتن به نمایشگر:
#
اصلی
مجازی
آینهٔ {name}
آخرین نسخهٔ شناخته‌شده
نسخهٔ ذخیره‌شده: آخرین دانسته دربارهٔ این نمایشگر، نه خوانشی کنونی.
حالت فعالی گزارش نشد
{n} هرتز
مقیاس
چرخش
{n}°
جایگاه
x {x}، y {y}
جایگاهی گزارش نشد
رکورد: {value}
‏EDID: {value}
‏EDID از بررسی‌هایش می‌گذرد
‏EDID از بررسی‌هایش رد می‌شود
بدون EDID
جزئیات و EDID
آنچه سیستم گزارش می‌دهد
بدون نشانه
جزئیات گردآورنده ({n})
#
شناسه
اتصال
وضعیت اتصال
منبع رکورد
منبع EDID
گزارش‌دهنده
نمایشگر اصلی
نمایشگر مجازی
آینهٔ
پهنا (پیکسل)
بلندی (پیکسل)
نرخ نوسازی (هرتز)
مقیاس
چرخش (درجه)
جایگاه و اندازه
کد سازنده
کد محصول
شمارهٔ سریال (عدد)
شمارهٔ سریال (متن)
نام در EDID
نسخهٔ EDID
ورودی
گاما
نسبت ابعاد
عمق رنگ (بیت در هر کانال)
رابط
بازه‌های پشتیبانی‌شده
#
نمایهٔ EDID
برای این نمایشگر هیچ EDID خامی گزارش نشد.
این به معنای نداشتن EDID نیست: ممکن است سیستم آن را در دسترس نگذارد.
از بررسی‌ها می‌گذرد
از بررسی‌ها رد می‌شود
فقط بررسی‌های ساختاری Corvane: نه گواهی، نه اثبات سخت‌افزار واقعی.
اندازه
‏{bytes} بایت در {blocks} بلوک
بلوک‌های افزونهٔ اعلام‌شده
SHA-256
بارگیری EDID خام
مشکلات ({n})
هشدارها ({n})
هویت
ساخت
هفتهٔ {n}
سال مدل
سال ساخت
توانایی‌ها
دیجیتال
آنالوگ
اندازهٔ صفحه
‏{w} × {h} سانتی‌متر
عمودی {vmin}–{vmax} هرتز، افقی {hmin}–{hmax} کیلوهرتز، تا {clock} مگاهرتز
زمان‌بندی‌ها
زمان‌بندی‌ها توانایی‌های نمایشگرند؛ حالت فعال همانی است که سیستم اکنون به کار می‌برد.
نوع
وضوح
نوسازی (هرتز)
ساعت پیکسل (مگاهرتز)
ترجیحی
تفصیلی
استاندارد
افزونهٔ {n}
(درهم‌بافته)
این نمایه زمان‌بندی ندارد.
جمع‌های وارسی
بلوک {n}
درست
نادرست (جمع {sum})
بلوک‌های افزونه
بلوک افزونه‌ای نیست.
برچسب {tag}، ویرایش {rev}
صدای پایه: {audio} · YCbCr 4:4:4: {y444} · YCbCr 4:2:2: {y422}
توابع انتقال HDR: {list}
همان‌گونه نگه داشته شد؛ Corvane رمزگشایی‌اش نمی‌کند.
بلوک داده
طول
محتوا
کدهای ویدئو: {list} (* بومی)
بایت‌های خام (هگزادسیمال)
#
بایت‌های EDID به هگزادسیمال، ۱۶ بایت در هر سطر
بایت {offset}، پیش‌تر {before}
‏{shown} بایت از {total}: فقط سطرهای دارای تغییر.
بایتی نیست.
#
چیدمان میزکار
چیزی برای کشیدن نیست.
هیچ نمایشگری جایگاهی روی میزکار گزارش نکرد.
به مقیاس و از روی جایگاه‌های گزارش‌شدهٔ میزکار کشیده شده؛ جای واقعی نمایشگرها ممکن است فرق کند.
در x {x}، y {y}، {w} × {h}
آینه (هاشورخورده)
کشیده نشد، چون جایگاهی گزارش نشد:
#
مقایسه با مبنا
زمان ثبت مبنا
هنوز مبنایی تثبیت نشده است.
همه چیز با مبنا مقایسه می‌شود؛ برای مرجع کردن وضعیت کنونی، مبنای تازه‌ای تثبیت کنید.
خلاصه
نمایشگرهای افزوده
نمایشگرهای برداشته
نمایشگرهای تغییرکرده
بایت‌های متفاوت EDID
تفاوت‌ها
تفاوتی با مبنا نیست.
همهٔ نمایشگرها همانند مبنا خوانده می‌شوند.
بی‌تغییر: {list}
فیلدهای تغییرکرده ({n})
فیلدهای تغییرکردهٔ {name}
فیلد
مبنا
اکنون
هیچ فیلد خوانایی تغییر نکرد؛ فقط بایت‌های خام فرق دارند.
بایت‌های خام متفاوت EDID ({n})
بایت‌های نشانه‌دار با مبنا فرق دارند؛ برای دیدن مقدار پیشین، نشانگر را روی یکی ببرید.
فهرست بایت‌های متفاوت
بایت {offset}: {before} → {after}
در مبنا نیست: همه‌اش تازه است.
در مبنا بود، اکنون گزارش نمی‌شود.
#
‏{n} یافته: {warnings} هشدار و {notes} یادداشت.
یافته‌ها الگوهایی توضیح‌پذیر در فراداده‌اند، هر یک با قاعده و شواهدش. هیچ‌کدام دربارهٔ نیت کسی چیزی نمی‌گوید.
برای این عکس‌فوری یافته‌ای نیست.
یافته‌ها فقط الگوهای فراداده را توصیف می‌کنند؛ نبودشان چیزی را تضمین نمی‌کند.
قاعده‌های خاموش: {list}.
تغییر در تنظیمات
اطمینان: {value}
شواهد
قاعده:
نمایشگرها:
#
رویدادها در گذر زمان
رویدادی برای نمودار نیست.
از {from} تا {to}.
خط زمانی ({n} رویداد)
تازه‌ترین‌ها نخست.
هنوز رویدادی نیست.
رویداد وقتی پدید می‌آید که عکس‌فوری با عکس‌فوری پیشین فرق داشته باشد.
نمایشگر:
عکس‌فوری:
#
عکس‌فوری‌های ذخیره‌شده ({n})
عکس‌فوری ذخیره‌شده‌ای نیست.
بارگیری یک عکس‌فوری به حالت درون‌ریزی می‌رود و آن را عکس‌فوری کنونی و مبنا می‌کند.
زمان ثبت
منبع
نمایشگرها
عکس‌فوری
کار
در حال نمایش
مبنا
بارگیری عکس‌فوری
(ثبت‌شده در {time})
در حال بارگیری عکس‌فوری…
عکس‌فوری به‌عنوان دادهٔ ذخیره‌شده بارگیری شد.
#
امتیاز چگونه به دست می‌آید
هر جنبه وزنِ قوی‌ترین مشاهدهٔ مثبتش را می‌افزاید؛ جمع حداکثر ۱۰۰ است. جنبهٔ بی‌مشاهدهٔ مثبت ۰ می‌افزاید، بررسی‌شده یا نه: امتیاز را با پوششش بخوانید.
معنا:
تجمیع:
وزن‌های به‌کاررفته
جنبه
سهم کنونی
امتیاز (حداکثر ۱۰۰)؛ آستانهٔ بازبینی {n}
سیگنال‌ها ({n})
سیگنال مثبتی نیست.
بررسی‌های انجام‌شده چیزی ندیدند؛ بقیه نامعلوم می‌مانند.
وزن {n}
منبع: {source} · اطمینان {confidence}
جنبه‌ها و مشاهده‌هایشان
وضعیت
بررسی‌شده
مشاهده‌ها
کهنه، پیش‌تر {status}
پوشش و عمر
جنبه‌های بررسی‌شده
‏{n} از {total}
تنها تا اندازه‌ای بررسی‌شده
بررسی‌ناپذیر
پوشش کامل
عمر نمونه
کهنه پس از
عمر فهرست نمایشگرها
فهرست نمایشگرها کهنه است
نمونهٔ زندهٔ کنونی
محدودیت‌ها
#
پایشگر رویدادهای نمایشگر
در انتظار رویدادهای نمایشگر
بدون پایش
#
پایشگر سرنخ‌های ضبط
در حال نمونه‌برداری
بدون نمونه‌برداری
روشن
خاموش
آخرین نمونه
هنوز نمونه‌ای نیست
فاصلهٔ نمونه‌برداری
پوشه‌های زیر نظر
بررسی‌های آخرین نمونه
نمونه‌های گرفته‌شده
مدت آخرین نمونه
مدخل‌های پوشهٔ خوانده‌شده
فهرست برنامه‌ها کامل است
مدخل‌های خوانده‌نشدهٔ برنامه‌ها
#
پوشش و مشکلات گردآوری
حوزه
جزئیات
گردآورنده هیچ سطر پوششی گزارش نکرد.
#
مشکلات هنگام گردآوری
مشکلی در گردآوری گزارش نشد.
#
منابعی که Corvane به کار می‌برد
عکس‌فوری‌های ذخیره‌شده
نمایه‌های EDID متمایز ذخیره‌شده
اندازهٔ پایگاه داده
مصرف پردازنده
حافظه
مدت آخرین گردآوری کامل
خوانش‌های یکسانِ دوباره ذخیره‌نشده
مدت اجرا
ارقام خود Corvane، بدون این مرورگر.
#
رابط
بی‌درنگ اعمال و با تنظیمات Corvane ذخیره می‌شود.
زبان
پوسته
کنتراست
اندازهٔ متن
کاهش جنبش
مانند سیستم
روشن
تیره
معمولی
زیاد
زیرخط برای همهٔ پیوندها
گزینه‌های رابط ذخیره شد.
#
پیکربندی
فقط مقدارهای تغییرکرده فرستاده می‌شوند؛ Corvane هر یک را بررسی و هر ردی را توضیح می‌دهد.
از {min} تا {max}.
گردآوری و تاریخچه
قاعده‌های یافته‌ها
سرنخ‌های ضبط
سنجه Vigilux
فاصلهٔ گردآوری کامل (ثانیه)
بدون رویداد نمایشگر، هر چند وقت همهٔ نمایشگرها خوانده شوند. از {min} تا {max}.
نگه‌داری تاریخچه (روز)
عکس‌فوری‌ها و رویدادهای کهنه‌تر پاک می‌شوند. از {min} تا {max}.
بیشترین شمار عکس‌فوری‌ها
بیشترین شمار رویدادها
قاعده‌های خاموش
یافته‌های قاعدهٔ علامت‌خورده نشان داده نمی‌شوند.
همچنین خاموش (برای این صفحه ناشناخته): {list}
رواداری نرخ نوسازی (هرتز)
تفاوت تا این اندازه ناهمخوانی نیست. از {min} تا {max}، با اعشار.
رواداری اندازه (پیکسل)
تفاوت تا این اندازه ناهمخوانی نیست. از {min} تا {max}.
جست‌وجوی سرنخ‌های ضبط
اگر خاموش باشد، همهٔ بررسی‌های ضبط نامعلوم گزارش می‌شوند.
زیر نظر گرفتن فایل‌های تازهٔ شبیه عکس صفحه
فقط فایل‌ها را می‌شمارد؛ نام و محتوا هرگز نگه داشته نمی‌شود.
جست‌وجوی برنامه‌های شناخته‌شدهٔ ضبط و اشتراک
نام برنامه‌های در حال اجرا را با فهرست‌های ثابت مقایسه می‌کند.
زیر نظر گرفتن قالب‌های تصویر در کلیپ‌بورد
فقط پدیدار شدن قالب تصویر؛ محتوا هرگز خوانده نمی‌شود.
فاصلهٔ نمونه‌برداری ضبط (ثانیه)
سرنخ‌ها تا این مدت دیده می‌شوند (ثانیه)
پوشه‌های عکس صفحه برای پایش
هر سطر یک پوشه، مسیر کامل یا آغازشده با ‎~/‎؛ حداکثر هشت. خالی: پوشه‌های معمول سیستم.
آستانهٔ بازبینی
از این امتیاز به بالا: «سیگنال‌هایی نیازمند بازبینی». عدد درست از {min} تا {max}.
کهنه شدن نمونه پس از (ثانیه)
عدد درست از {min} تا {max}.
وزن‌ها
آنچه قوی‌ترین مشاهدهٔ هر جنبه به امتیاز می‌افزاید: عدد درست از ۱ تا ۱۰۰.
ذخیرهٔ پیکربندی
برگرداندن ویرایش‌هایم
پیکربندی ذخیره شد.
چیزی تغییر نکرد، پس چیزی فرستاده نشد.
چیزی ذخیره نشد.
‏Corvane این مقدار را رد کرد:
`,
    es: `
#
Saltar al contenido
#
Cargando los datos actuales…
#
Lo que este equipo informa sobre sus pantallas
#
Corvane lee metadatos de las pantallas y algunos indicios de captura, nunca el contenido de la pantalla o del portapapeles, nombres de archivo ni títulos de ventanas. Nada sale de este equipo.
#
Secciones
#
Acciones
#
Resumen
Indicador Vigilux
Pantallas
Cambios
Hallazgos
Cronología e historial
Captura y sistema
Ajustes
#
Origen de los datos
Demo
En vivo
Importación
Cambiando a la demo…
Cambiando al modo en vivo…
Se muestra la sesión de demostración simulada.
Se muestra este equipo (en vivo).
#
Una sesión simulada: nada aquí describe este equipo.
Este equipo, tal como lo describe su sistema operativo.
Está viendo datos guardados: describen el momento en que se registraron, no este equipo ahora.
La lista de pantallas está incompleta; puede haber pantallas ocultas.
#
Supervisión activa
Supervisión en pausa
Sin supervisión en la demo
Sin supervisión para datos guardados
#
Conectando…
Actualizaciones en vivo
Reconectando…
Núcleo inaccesible
Actualizaciones detenidas
#
Recopilar ahora
Recopilando…
Recopilación terminada.
Actualizar indicios de captura
Actualizando indicios de captura…
Indicios de captura actualizados.
Pausar la supervisión
Reanudar la supervisión
Supervisión en pausa.
Supervisión reanudada.
Fijar como referencia
Fijar la instantánea mostrada como referencia
Fijando la referencia…
Referencia fijada.
Exportar sesión
Importar archivo…
Cerrar
#
Sesión JSON, o un EDID sin procesar en texto hexadecimal o binario. También puede soltar un archivo en la página.
Importando {name}…
{name} importado: datos guardados.
El EDID de {name} se importó como una pantalla.
Corvane no pudo importar {name}.
El archivo está vacío.
El archivo supera los 16 MiB, el límite de Corvane.
Este texto no es una sesión de Corvane (JSON) ni un EDID hexadecimal.
#
Suelte el archivo para importarlo
#
{name} descargado.
#
Posición de reproducción
Instantánea anterior
Instantánea siguiente
Instantánea {index} de {total}
registrada el {time}
#
Esta página ya no está conectada a Corvane
Corvane crea una clave de acceso nueva en cada inicio. Abra la dirección 127.0.0.1 que mostró, o recargue esta página si sigue en ella.
El núcleo de Corvane se está deteniendo
Ya no responde. Recargue cuando Corvane se haya reiniciado.
Recargar la página
Corvane respondió:
No se puede contactar con el núcleo local de Corvane. ¿Sigue en ejecución?
Corvane rechazó esta solicitud:
La descarga falló:
El panel no pudo cargar el estado actual:
#
Ninguno
(vacío)
Sí
No
No indicado
Desconocido
#
{n} ms
{n} MiB
#
Mostrar más ({n} ocultos)
#
Vigilux
puntuación de preocupación observada
de 100
sin puntuación
Marca: umbral de revisión en {n}
Qué significa este número:
la preocupación relacionada con la captura que vieron las comprobaciones posibles. No es una probabilidad, una autorización ni un veredicto sobre nadie; lo no comprobado cuenta como desconocido, nunca como «no pasa nada».
El arco discontinuo indica datos simulados.
El arco punteado indica datos guardados.
Se pudieron comprobar {checked} de {total} aspectos; {partial} solo en parte.
Los cinco aspectos
Cómo se calcula esta puntuación
#
Cobertura incompleta
No se observaron señales
Se sugiere revisar
Señales que revisar
Señales simuladas
Datos históricos
Supervisión en pausa
Muestra desactualizada
#
Capturas de pantalla
Grabación de pantalla
Compartir pantalla
Duplicación de pantalla
Sesión remota
comprobado en parte
#
Confirmado
Indicio
No observado
Desconocido
Archivos nuevos que parecen capturas
Herramientas de captura (por nombre)
Aplicaciones que pueden grabar (por nombre)
Aplicaciones que pueden compartir (por nombre)
Aplicaciones de acceso remoto (por nombre)
Formatos de imagen en el portapapeles
#
baja
media
alta
#
Advertencia
Nota
#
sintético (demo)
leído en vivo
copia en caché
importado
#
Conectada
Desconectada
Estado desconocido
#
Añadida
Quitada
Modificada
Sin cambios
#
Conectada
Desconectada
Perfil añadido
Perfil quitado
EDID modificado
Ajustes modificados
Disposición modificada
Pantalla virtual
Observación
Sesión iniciada
Problema de recopilación
Importado
#
El EDID no supera sus comprobaciones
Varias pantallas comparten una identidad
Pantalla virtual notificada
El modo activo difiere del preferido
El EDID en vivo y en caché difieren
Difiere de la referencia
Observación relacionada con la captura
#
De un vistazo
Instantánea registrada
Plataforma
Pantallas
{n} notificadas, {connected} conectadas
Lista de pantallas
completa
incompleta: puede que falten pantallas
Referencia
Ninguna fijada todavía
Desde la referencia
{added} añadidas, {removed} quitadas, {changed} modificadas
Hallazgos
{n} en total; advertencias: {warnings}
Ninguno
Eventos de la cronología
Problemas de recopilación
{n} notificados
#
Pantallas de esta instantánea
No se notificó ninguna pantalla en esta instantánea.
La lista de pantallas está incompleta: el sistema pudo ocultar pantallas a Corvane. Eso no significa que no haya ninguna.
El sistema dio una lista completa y vacía.
Ir a la pantalla:
#
Principal
Virtual
Duplica {name}
Última copia conocida
Una copia en caché: lo último que se sabía de esta pantalla, no una lectura actual.
No se notificó ningún modo activo
{n} Hz
Escala
Rotación
{n}°
Posición
x {x}, y {y}
No se notificó la posición
Registro: {value}
EDID: {value}
El EDID supera sus comprobaciones
El EDID no supera sus comprobaciones
Sin EDID
Detalles y EDID
Lo que informa el sistema
Sin indicación
Detalles del recolector ({n})
#
Identificador
Conexión
Estado de conexión
Origen del registro
Origen del EDID
Notificado por
Pantalla principal
Pantalla virtual
Duplica
Ancho (píxeles)
Alto (píxeles)
Frecuencia (Hz)
Escala
Rotación (grados)
Posición y tamaño
Código del fabricante
Código del producto
Número de serie (número)
Número de serie (texto)
Nombre en el EDID
Versión de EDID
Entrada
Gamma
Relación de aspecto
Profundidad de color (bits por canal)
Interfaz
Rangos admitidos
#
Perfil EDID
No se notificó ningún EDID sin procesar para esta pantalla.
Eso no significa que la pantalla no lo tenga: puede que el sistema no lo exponga.
Supera sus comprobaciones
No supera sus comprobaciones
Solo las comprobaciones estructurales de Corvane: ni certificado ni prueba de hardware real.
Tamaño
{bytes} bytes, bloques: {blocks}
Bloques de extensión anunciados
SHA-256
Descargar el EDID sin procesar
Problemas ({n})
Advertencias ({n})
Identidad
Fabricación
semana {n}
año del modelo
año de fabricación
Capacidades
Digital
Analógica
Tamaño de la pantalla
{w} × {h} cm
vertical {vmin}–{vmax} Hz, horizontal {hmin}–{hmax} kHz, hasta {clock} MHz
Temporizaciones
Las temporizaciones son lo que ofrece la pantalla; el modo activo es el que usa ahora el sistema.
Tipo
Resolución
Frecuencia (Hz)
Reloj de píxel (MHz)
Preferida
Detallada
Estándar
Extensión {n}
(entrelazada)
No hay temporizaciones en este perfil.
Sumas de comprobación
Bloque {n}
correcta
incorrecta (suma {sum})
Bloques de extensión
No hay bloques de extensión.
etiqueta {tag}, revisión {rev}
Audio básico: {audio} · YCbCr 4:4:4: {y444} · YCbCr 4:2:2: {y422}
Funciones de transferencia HDR: {list}
Se conserva tal cual; Corvane no lo decodifica.
Bloque de datos
Longitud
Contenido
Códigos de vídeo: {list} (* nativo)
Bytes sin procesar (hexadecimal)
#
Bytes del EDID en hexadecimal, 16 por fila
Byte {offset}, antes {before}
{shown} de {total} bytes: solo filas con cambios.
Sin bytes.
#
Disposición del escritorio
Nada que dibujar.
Ninguna pantalla indicó su posición en el escritorio.
Dibujado a escala según las posiciones de escritorio que indica el sistema; las pantallas pueden estar colocadas de otra forma.
en x {x}, y {y}, {w} × {h}
Duplicado (rayado)
Sin dibujar porque no se indicó posición:
#
Comparación con la referencia
Referencia registrada el
Todavía no hay referencia fijada.
Todo se compara con la referencia; fije una nueva para que el estado actual sea el punto de comparación.
Resumen
Pantallas añadidas
Pantallas quitadas
Pantallas modificadas
Bytes de EDID distintos
Diferencias
No hay diferencias con la referencia.
Todas las pantallas se leen igual que en la referencia.
Sin cambios: {list}
Campos modificados ({n})
Campos modificados de {name}
Campo
Referencia
Ahora
No cambió ningún campo legible; solo difieren bytes sin procesar.
Bytes del EDID que difieren ({n})
Los bytes marcados difieren de la referencia; señale uno para ver su valor anterior.
Lista de bytes distintos
byte {offset}: {before} → {after}
No está en la referencia: todo es nuevo.
Estaba en la referencia; ya no se notifica.
#
Hallazgos: {n}. Advertencias: {warnings}, notas: {notes}.
Los hallazgos son patrones explicables en los metadatos, cada uno con su regla y sus pruebas. Ninguno dice nada sobre la intención de nadie.
No hay hallazgos para esta instantánea.
Los hallazgos solo describen patrones de metadatos; no tener ninguno no garantiza nada.
Reglas desactivadas: {list}.
Cambiar en Ajustes
Confianza: {value}
Pruebas
Regla:
Pantallas:
#
Eventos a lo largo del tiempo
No hay eventos que representar.
Del {from} al {to}.
Cronología (eventos: {n})
Los más recientes primero.
Todavía no hay eventos.
Un evento aparece cuando una instantánea difiere de la anterior.
Pantalla:
Instantánea:
#
Instantáneas guardadas ({n})
No hay instantáneas guardadas.
Cargar una instantánea cambia al modo Importación, con ella como instantánea actual y referencia.
Registrada
Origen
Pantallas
Instantánea
Acción
mostrada ahora
referencia
Cargar instantánea
(registrada el {time})
Cargando la instantánea…
Instantánea cargada como datos guardados.
#
Cómo se calcula la puntuación
Cada aspecto suma el peso de su observación positiva más fuerte; el total tiene un tope de 100. Un aspecto sin ninguna suma 0, comprobado o no: lea la puntuación con su cobertura.
Significado:
Agregación:
Pesos en uso
Aspecto
Suma ahora
Puntuación (tope de 100); umbral de revisión {n}
Señales ({n})
No hay señales positivas.
Las comprobaciones posibles no vieron nada; las demás siguen desconocidas.
peso {n}
Origen: {source} · confianza {confidence}
Aspectos y sus observaciones
Estado
Comprobado
Observaciones
desactualizado, antes {status}
Cobertura y antigüedad
Aspectos comprobados
{n} de {total}
Comprobados solo en parte
No se pudieron comprobar
Cobertura completa
Antigüedad de la muestra
Desactualizada después de
Antigüedad de la lista de pantallas
Lista de pantallas desactualizada
Muestra en vivo actual
Limitaciones
#
Vigilante de eventos de pantalla
Atento a eventos de pantalla
Sin vigilancia
#
Monitor de indicios de captura
Muestreando
Sin muestreo
Activado
Desactivado
Última muestra
Todavía sin muestras
Intervalo de muestreo
Carpetas vigiladas
Comprobaciones de la última muestra
Muestras tomadas
Duración de la última muestra
Entradas de carpeta leídas
Lista de aplicaciones completa
Entradas de aplicaciones ilegibles
#
Cobertura y problemas de recopilación
Ámbito
Detalle
El recolector no indicó filas de cobertura.
#
Problemas durante la recopilación
No se notificaron problemas de recopilación.
#
Recursos que usa Corvane
Instantáneas almacenadas
Perfiles EDID distintos almacenados
Tamaño de la base de datos
Uso del procesador
Memoria
Duración de la última recopilación completa
Lecturas idénticas no almacenadas de nuevo
En ejecución desde hace
Cifras del propio Corvane, sin este navegador.
#
Interfaz
Se aplican al instante y se guardan con los ajustes de Corvane.
Idioma
Tema
Contraste
Tamaño del texto
Reducir el movimiento
Como el sistema
Claro
Oscuro
Normal
Alto
Subrayar todos los enlaces
Opciones de interfaz guardadas.
#
Configuración
Solo se envían los valores cambiados; Corvane comprueba cada uno y explica cualquier rechazo.
De {min} a {max}.
Recopilación e historial
Reglas de hallazgos
Indicios de captura
Indicador Vigilux
Intervalo de recopilación completa (segundos)
Cada cuánto se leen todas las pantallas sin eventos. De {min} a {max}.
Conservar el historial (días)
Las instantáneas y eventos más antiguos se borran. De {min} a {max}.
Máximo de instantáneas guardadas
Máximo de eventos guardados
Reglas desactivadas
Los hallazgos de una regla marcada no se muestran.
También desactivadas (desconocidas para esta página): {list}
Tolerancia de frecuencia (Hz)
Diferencias hasta este valor no son discrepancia. De {min} a {max}, con decimales.
Tolerancia de tamaño (píxeles)
Diferencias hasta este valor no son discrepancia. De {min} a {max}.
Buscar indicios de captura
Si se desactiva, todas las comprobaciones de captura figuran como desconocidas.
Vigilar archivos nuevos que parecen capturas
Solo cuenta archivos; nunca guarda nombres ni contenidos.
Buscar aplicaciones conocidas de captura y de compartir
Compara los nombres de los programas en ejecución con listas fijas.
Vigilar formatos de imagen en el portapapeles
Solo si aparece un formato de imagen; nunca se lee el contenido.
Intervalo de muestreo de captura (segundos)
Los indicios siguen visibles durante (segundos)
Carpetas de capturas que vigilar
Una por línea, absoluta o empezando por ~/; ocho como máximo. Vacío: las carpetas habituales del sistema.
Umbral de revisión
Desde esta puntuación: «Señales que revisar». Entero de {min} a {max}.
Muestra desactualizada tras (segundos)
Número entero de {min} a {max}.
Pesos
Lo que suma a la puntuación la observación más fuerte de cada aspecto: enteros de 1 a 100.
Guardar la configuración
Deshacer mis cambios
Configuración guardada.
No cambió nada, así que no se envió nada.
No se guardó nada.
Corvane rechazó este valor:
`,
    fr: `
#
Aller au contenu
#
Chargement des données actuelles…
#
Ce que cet ordinateur indique sur ses écrans
#
Corvane lit les métadonnées des écrans et quelques indices de capture, jamais le contenu de l’écran ou du presse-papiers, ni noms de fichiers ni titres de fenêtres. Rien ne quitte cet ordinateur.
#
Sections
#
Actions
#
Vue d’ensemble
Jauge Vigilux
Écrans
Changements
Constats
Chronologie et historique
Capture et système
Réglages
#
Source des données
Démo
Direct
Import
Passage à la démo…
Passage en mode direct…
Affichage de la session de démonstration simulée.
Affichage de cet ordinateur (direct).
#
Une session simulée : rien ici ne décrit cet ordinateur.
Cet ordinateur, tel que son système d’exploitation le décrit.
Vous consultez des données enregistrées : elles décrivent le moment de leur enregistrement, pas cet ordinateur aujourd’hui.
La liste des écrans est incomplète ; certains peuvent être cachés.
#
Surveillance active
Surveillance en pause
Pas de surveillance en démo
Pas de surveillance pour des données enregistrées
#
Connexion…
Mises à jour en direct
Reconnexion…
Cœur injoignable
Mises à jour arrêtées
#
Collecter maintenant
Collecte en cours…
Collecte terminée.
Actualiser les indices de capture
Actualisation des indices de capture…
Indices de capture actualisés.
Mettre la surveillance en pause
Reprendre la surveillance
Surveillance en pause.
Surveillance reprise.
Fixer comme référence
Fixer l’instantané affiché comme référence
Enregistrement de la référence…
Référence fixée.
Exporter la session
Importer un fichier…
Fermer
#
Session JSON, ou EDID brut en texte hexadécimal ou binaire. Vous pouvez aussi déposer un fichier sur la page.
Import de {name}…
{name} importé : données enregistrées.
L’EDID de {name} a été importé comme un écran.
Corvane n’a pas pu importer {name}.
Le fichier est vide.
Le fichier dépasse 16 Mio, la limite de Corvane.
Ce texte n’est ni une session Corvane (JSON) ni un EDID hexadécimal.
#
Déposez le fichier pour l’importer
#
{name} téléchargé.
#
Position de relecture
Instantané précédent
Instantané suivant
Instantané {index} sur {total}
enregistré le {time}
#
Cette page n’est plus reliée à Corvane
Corvane crée une nouvelle clé d’accès à chaque démarrage. Ouvrez l’adresse 127.0.0.1 qu’il a affichée, ou rechargez cette page s’il y tourne toujours.
Le cœur de Corvane s’arrête
Il ne répond plus. Rechargez quand Corvane aura redémarré.
Recharger la page
Corvane a répondu :
Impossible de joindre le cœur local de Corvane. Est-il toujours en marche ?
Corvane a refusé cette demande :
Le téléchargement a échoué :
Le tableau de bord n’a pas pu charger l’état actuel :
#
Aucun
(vide)
Oui
Non
Non indiqué
Inconnu
#
{n} ms
{n} Mio
#
Afficher la suite ({n} masqués)
#
Vigilux
indice de préoccupation observée
sur 100
sans score
Repère : seuil d’examen à {n}
Ce que signifie ce nombre :
la préoccupation liée à la capture vue par les vérifications possibles. Ni une probabilité, ni une autorisation, ni un verdict sur quiconque ; ce qui n’a pu être vérifié est inconnu, jamais « rien ne se passe ».
L’arc en tirets signale des données simulées.
L’arc en pointillés signale des données enregistrées.
{checked} aspects sur {total} ont pu être vérifiés ; {partial} seulement en partie.
Les cinq aspects
Comment ce score est calculé
#
Couverture incomplète
Aucun signal observé
Examen conseillé
Signaux à examiner
Signaux simulés
Données historiques
Surveillance en pause
Échantillon périmé
#
Captures d’écran
Enregistrement d’écran
Partage d’écran
Duplication d’écran
Session à distance
vérifié en partie
#
Confirmé
Indice
Non observé
Inconnu
Nouveaux fichiers ressemblant à des captures
Outils de capture d’écran (par nom)
Applications pouvant enregistrer (par nom)
Applications pouvant partager (par nom)
Applications d’accès à distance (par nom)
Formats d’image dans le presse-papiers
#
faible
moyenne
élevée
#
Avertissement
Remarque
#
synthétique (démo)
lu en direct
copie en cache
importé
#
Connecté
Déconnecté
État inconnu
#
Ajouté
Retiré
Modifié
Inchangé
#
Connecté
Déconnecté
Profil ajouté
Profil retiré
EDID modifié
Réglages modifiés
Disposition modifiée
Écran virtuel
Observation
Session commencée
Problème de collecte
Importé
#
L’EDID échoue à ses contrôles
Des écrans partagent une identité
Écran virtuel signalé
Le mode actif diffère du mode préféré
EDID en direct et en cache différents
Diffère de la référence
Observation liée à la capture
#
En bref
Instantané enregistré
Plateforme
Écrans
{n} signalés, {connected} connectés
Liste des écrans
complète
incomplète : des écrans peuvent manquer
Référence
Aucune pour l’instant
Depuis la référence
{added} ajoutés, {removed} retirés, {changed} modifiés
Constats
{n} au total ; avertissements : {warnings}
Aucun
Événements de la chronologie
Problèmes de collecte
{n} signalés
#
Écrans de cet instantané
Aucun écran n’est signalé dans cet instantané.
La liste des écrans est incomplète : le système a pu cacher des écrans à Corvane. Cela ne veut pas dire qu’il n’y en a aucun.
Le système a fourni une liste complète et vide.
Aller à l’écran :
#
Principal
Virtuel
Duplique {name}
Dernière copie connue
Une copie en cache : la dernière information connue sur cet écran, pas une lecture actuelle.
Aucun mode actif signalé
{n} Hz
Échelle
Rotation
{n}°
Position
x {x}, y {y}
Aucune position signalée
Enregistrement : {value}
EDID : {value}
L’EDID passe ses contrôles
L’EDID échoue à ses contrôles
Pas d’EDID
Détails et EDID
Ce que le système indique
Aucune indication
Détails du collecteur ({n})
#
Identifiant
Connexion
État de connexion
Origine de l’enregistrement
Origine de l’EDID
Signalé par
Écran principal
Écran virtuel
Duplique
Largeur (pixels)
Hauteur (pixels)
Fréquence (Hz)
Échelle
Rotation (degrés)
Position et taille
Code fabricant
Code produit
Numéro de série (nombre)
Numéro de série (texte)
Nom dans l’EDID
Version EDID
Entrée
Gamma
Format d’image
Profondeur de couleur (bits par canal)
Interface
Plages prises en charge
#
Profil EDID
Aucun EDID brut n’a été signalé pour cet écran.
Cela ne veut pas dire que l’écran n’en a pas : le système peut ne pas le fournir.
Passe ses contrôles
Échoue à ses contrôles
Seulement les contrôles de structure de Corvane : ni certificat, ni preuve de matériel réel.
Taille
{bytes} octets, blocs : {blocks}
Blocs d’extension annoncés
SHA-256
Télécharger l’EDID brut
Problèmes ({n})
Avertissements ({n})
Identité
Fabrication
semaine {n}
année du modèle
année de fabrication
Capacités
Numérique
Analogique
Taille de l’écran
{w} × {h} cm
vertical {vmin}–{vmax} Hz, horizontal {hmin}–{hmax} kHz, jusqu’à {clock} MHz
Synchronisations
Les synchronisations sont ce que l’écran propose ; le mode actif est celui que le système utilise.
Type
Définition
Fréquence (Hz)
Horloge pixel (MHz)
Préférée
Détaillée
Standard
Extension {n}
(entrelacé)
Aucune synchronisation dans ce profil.
Sommes de contrôle
Bloc {n}
correcte
fausse (somme {sum})
Blocs d’extension
Aucun bloc d’extension.
étiquette {tag}, révision {rev}
Audio de base : {audio} · YCbCr 4:4:4 : {y444} · YCbCr 4:2:2 : {y422}
Fonctions de transfert HDR : {list}
Conservé tel quel ; Corvane ne le décode pas.
Bloc de données
Longueur
Contenu
Codes vidéo : {list} (* natif)
Octets bruts (hexadécimal)
#
Octets de l’EDID en hexadécimal, 16 par ligne
Octet {offset}, valait {before}
{shown} octets sur {total} : lignes modifiées seulement.
Aucun octet.
#
Disposition du bureau
Rien à dessiner.
Aucun écran n’a indiqué de position sur le bureau.
Dessiné à l’échelle d’après les positions de bureau indiquées par le système ; les écrans peuvent être placés autrement.
à x {x}, y {y}, {w} × {h}
Duplication (hachurée)
Non dessinés, faute de position indiquée :
#
Comparaison avec la référence
Référence enregistrée le
Aucune référence n’est encore fixée.
Tout est comparé à la référence ; fixez-en une nouvelle pour faire de l’état actuel le point de comparaison.
Résumé
Écrans ajoutés
Écrans retirés
Écrans modifiés
Octets EDID différents
Différences
Aucune différence avec la référence.
Chaque écran se lit comme dans la référence.
Inchangés : {list}
Champs modifiés ({n})
Champs modifiés de {name}
Champ
Référence
Maintenant
Aucun champ lisible n’a changé ; seuls des octets bruts diffèrent.
Octets bruts de l’EDID qui diffèrent ({n})
Les octets marqués diffèrent de la référence ; pointez-en un pour voir son ancienne valeur.
Liste des octets différents
octet {offset} : {before} → {after}
Absent de la référence : tout est nouveau.
Présent dans la référence, plus signalé.
#
Constats : {n}. Avertissements : {warnings}, remarques : {notes}.
Les constats sont des motifs explicables dans les métadonnées, chacun avec sa règle et ses éléments. Aucun ne dit rien des intentions de quiconque.
Aucun constat pour cet instantané.
Les constats ne décrivent que des motifs de métadonnées ; n’en avoir aucun ne garantit rien.
Règles désactivées : {list}.
Modifier dans les réglages
Confiance : {value}
Éléments
Règle :
Écrans :
#
Événements dans le temps
Aucun événement à représenter.
Du {from} au {to}.
Chronologie (événements : {n})
Les plus récents d’abord.
Aucun événement pour l’instant.
Un événement apparaît quand un instantané diffère du précédent.
Écran :
Instantané :
#
Instantanés enregistrés ({n})
Aucun instantané enregistré.
Charger un instantané passe en mode Import, avec lui comme instantané actuel et comme référence.
Enregistré le
Source
Écrans
Instantané
Action
affiché
référence
Charger l’instantané
(enregistré le {time})
Chargement de l’instantané…
Instantané chargé comme donnée enregistrée.
#
Comment le score est calculé
Chaque aspect ajoute le poids de son observation positive la plus forte ; le total est plafonné à 100. Un aspect sans observation ajoute 0, vérifié ou non : lisez le score avec sa couverture.
Signification :
Agrégation :
Poids utilisés
Aspect
Ajoute maintenant
Score (plafonné à 100) ; seuil d’examen {n}
Signaux ({n})
Aucun signal positif.
Les vérifications possibles n’ont rien vu ; les autres restent inconnues.
poids {n}
Source : {source} · confiance {confidence}
Aspects et observations
État
Vérifié
Observations
périmé, était {status}
Couverture et ancienneté
Aspects vérifiés
{n} sur {total}
Vérifiés en partie seulement
Impossibles à vérifier
Couverture complète
Ancienneté de l’échantillon
Périmé au-delà de
Ancienneté de la liste des écrans
Liste des écrans périmée
Échantillon direct actuel
Limites
#
Observateur d’événements d’écran
À l’écoute des événements d’écran
Pas à l’écoute
#
Moniteur d’indices de capture
Échantillonnage actif
Pas d’échantillonnage
Activé
Désactivé
Dernier échantillon
Aucun échantillon pour l’instant
Intervalle d’échantillonnage
Dossiers surveillés
Vérifications du dernier échantillon
Échantillons pris
Durée du dernier échantillon
Entrées de dossier lues
Liste des applications complète
Entrées d’applications illisibles
#
Couverture et problèmes de collecte
Domaine
Détail
Le collecteur n’a indiqué aucune ligne de couverture.
#
Problèmes pendant la collecte
Aucun problème de collecte signalé.
#
Ressources utilisées par Corvane
Instantanés stockés
Profils EDID distincts stockés
Taille de la base de données
Utilisation du processeur
Mémoire
Durée de la dernière collecte complète
Lectures identiques non stockées à nouveau
En marche depuis
Chiffres de Corvane lui-même, sans ce navigateur.
#
Interface
Appliqués immédiatement et enregistrés avec les réglages de Corvane.
Langue
Thème
Contraste
Taille du texte
Réduire les animations
Comme le système
Clair
Sombre
Normal
Élevé
Souligner tous les liens
Choix d’interface enregistrés.
#
Configuration
Seules les valeurs modifiées sont envoyées ; Corvane vérifie chacune et explique tout refus.
De {min} à {max}.
Collecte et historique
Règles de constats
Indices de capture
Jauge Vigilux
Intervalle de collecte complète (secondes)
Fréquence de lecture de tous les écrans sans événement. De {min} à {max}.
Conserver l’historique (jours)
Les instantanés et événements plus anciens sont supprimés. De {min} à {max}.
Nombre maximal d’instantanés
Nombre maximal d’événements
Règles désactivées
Les constats d’une règle cochée ne sont pas affichés.
Également désactivées (inconnues de cette page) : {list}
Tolérance de fréquence (Hz)
Un écart jusqu’à cette valeur n’est pas une différence de mode. De {min} à {max}, décimales admises.
Tolérance de taille (pixels)
Un écart jusqu’à cette valeur n’est pas une différence de mode. De {min} à {max}.
Rechercher des indices de capture
Désactivé, chaque vérification de capture est indiquée inconnue.
Surveiller les nouveaux fichiers ressemblant à des captures
Compte seulement les fichiers ; ni noms ni contenus ne sont conservés.
Rechercher les applications connues de capture et de partage
Compare les noms des programmes en cours à des listes fixes.
Surveiller les formats d’image du presse-papiers
Seulement l’apparition d’un format d’image ; le contenu n’est jamais lu.
Intervalle d’échantillonnage de capture (secondes)
Durée de visibilité des indices (secondes)
Dossiers de captures à surveiller
Un par ligne, absolu ou commençant par ~/ ; huit au plus. Vide : les dossiers habituels du système.
Seuil d’examen
À partir de ce score : « Signaux à examiner ». Entier de {min} à {max}.
Échantillon périmé après (secondes)
Nombre entier de {min} à {max}.
Poids
Ce que l’observation la plus forte de chaque aspect ajoute au score : entiers de 1 à 100.
Enregistrer la configuration
Annuler mes modifications
Configuration enregistrée.
Rien n’a changé, donc rien n’a été envoyé.
Rien n’a été enregistré.
Corvane a refusé cette valeur :
`,
    he: `
#
דילוג לתוכן
#
טוען את הנתונים העדכניים…
#
מה המחשב הזה מדווח על המסכים שלו
#
‏Corvane קורא מטא־נתוני מסכים וכמה רמזי לכידה, לעולם לא תוכן מסך או לוח, שמות קבצים או כותרות חלונות. שום דבר לא יוצא מהמחשב הזה.
#
אזורים
#
פעולות
#
סקירה
מד Vigilux
מסכים
שינויים
ממצאים
ציר זמן והיסטוריה
לכידה ומערכת
הגדרות
#
מקור הנתונים
הדגמה
חי
ייבוא
עובר להדגמה…
עובר למצב חי…
מוצגת הפעלת ההדגמה המדומה.
מוצג כעת המחשב הזה (חי).
#
הפעלה מדומה: שום דבר כאן אינו מתאר את המחשב הזה.
המחשב הזה, כפי שמערכת ההפעלה שלו מדווחת.
אתם צופים בנתונים שמורים: הם מתארים את רגע הרישום, לא את המחשב הזה כעת.
רשימת המסכים חלקית; ייתכן שחלק מהמסכים מוסתרים.
#
הניטור פעיל
הניטור מושהה
אין ניטור בהדגמה
אין ניטור לנתונים שמורים
#
מתחבר…
עדכונים חיים פעילים
מתחבר מחדש…
אין גישה לליבה
העדכונים נעצרו
#
איסוף עכשיו
אוסף…
האיסוף הסתיים.
רענון רמזי לכידה
מרענן רמזי לכידה…
רמזי הלכידה רועננו.
השהיית הניטור
חידוש הניטור
הניטור הושהה.
הניטור חודש.
קביעה כבסיס
קביעת תמונת המצב המוצגת כבסיס
קובע את הבסיס…
הבסיס נקבע.
ייצוא ההפעלה
ייבוא קובץ…
סגירה
#
הפעלה ב־JSON, או EDID גולמי כטקסט הקסדצימלי או בינארי. אפשר גם לשחרר קובץ על הדף.
מייבא את {name}…
‏{name} יובא: נתונים שמורים.
ה־EDID שב־{name} יובא כמסך אחד.
‏Corvane לא הצליח לייבא את {name}.
הקובץ ריק.
הקובץ גדול מ־16 MiB, המגבלה של Corvane.
הטקסט הזה אינו הפעלת Corvane ‏(JSON) ואינו EDID הקסדצימלי.
#
שחררו את הקובץ כדי לייבא אותו
#
‏{name} הורד.
#
מיקום בהפעלה החוזרת
תמונת המצב הקודמת
תמונת המצב הבאה
תמונת מצב {index} מתוך {total}
נרשמה ב־{time}
#
הדף הזה כבר אינו מחובר ל־Corvane
‏Corvane יוצר מפתח גישה חדש בכל הפעלה. פתחו את כתובת 127.0.0.1 שהדפיס, או טענו מחדש את הדף אם הוא עדיין פועל בה.
הליבה של Corvane נעצרת
היא כבר אינה עונה. טענו מחדש כש־Corvane יופעל שוב.
טעינה מחדש של הדף
‏Corvane השיב:
אין גישה לליבה המקומית של Corvane. האם היא עדיין פועלת?
‏Corvane דחה את הבקשה:
ההורדה נכשלה:
לוח המחוונים לא הצליח לטעון את המצב הנוכחי:
#
אין
(ריק)
כן
לא
לא דווח
לא ידוע
#
{n} ms
{n} MiB
#
הצגת עוד ({n} מוסתרים)
#
Vigilux
מדד דאגה נצפית
מתוך 100
ללא ציון
סימון: סף הבדיקה ב־{n}
מה המספר הזה אומר:
הדאגה הקשורה ללכידה שראו הבדיקות שיכלו לרוץ. לא הסתברות, לא אישור ולא הכרעה על אף אחד; מה שלא נבדק נחשב לא ידוע, לעולם לא „שום דבר לא קורה”.
הקשת המקווקוות מסמנת נתונים מדומים.
הקשת המנוקדת מסמנת נתונים שמורים.
ניתן היה לבדוק {checked} מתוך {total} היבטים; {partial} רק בחלקם.
חמשת ההיבטים
איך מחושב הציון
#
הכיסוי חלקי
לא נצפו אותות
מומלץ לבדוק
אותות הדורשים בדיקה
אותות מדומים
נתונים היסטוריים
הניטור מושהה
הדגימה אינה עדכנית
#
צילומי מסך
הקלטת מסך
שיתוף מסך
שכפול מסך
הפעלה מרחוק
נבדק בחלקו
#
מאושר
רמז
לא נצפה
לא ידוע
קבצים חדשים שנראים כמו צילומי מסך
כלי צילום מסך (לפי שם)
יישומים שיכולים להקליט (לפי שם)
יישומים שיכולים לשתף (לפי שם)
יישומי גישה מרחוק (לפי שם)
תבניות תמונה בלוח
#
נמוכה
בינונית
גבוהה
#
אזהרה
הערה
#
סינתטי (הדגמה)
נקרא בזמן אמת
עותק שמור
מיובא
#
מחובר
מנותק
מצב לא ידוע
#
נוסף
הוסר
השתנה
ללא שינוי
#
מחובר
מנותק
פרופיל נוסף
פרופיל הוסר
ה־EDID השתנה
ההגדרות השתנו
הפריסה השתנתה
מסך וירטואלי
תצפית
ההפעלה התחילה
בעיה באיסוף
יובא
#
ה־EDID נכשל בבדיקות
כמה מסכים חולקים זהות אחת
דווח מסך וירטואלי
המצב הפעיל שונה מהמצב המועדף
ה־EDID החי והשמור שונים
שונה מהבסיס
תצפית הקשורה ללכידה
#
במבט חטוף
תמונת המצב נרשמה
פלטפורמה
מסכים
‏{n} דווחו, {connected} מחוברים
רשימת המסכים
מלאה
חלקית: ייתכן שחסרים מסכים
בסיס
טרם נקבע
מאז הבסיס
‏{added} נוספו, {removed} הוסרו, {changed} השתנו
ממצאים
‏{n} בסך הכול; אזהרות: {warnings}
אין
אירועים בציר הזמן
בעיות באיסוף
‏{n} דווחו
#
המסכים בתמונת המצב הזו
לא דווחו מסכים בתמונת המצב הזו.
רשימת המסכים חלקית: ייתכן שהמערכת הסתירה מסכים מ־Corvane. אין פירוש הדבר שאין מסכים.
המערכת דיווחה על רשימה מלאה וריקה.
מעבר למסך:
#
ראשי
וירטואלי
משכפל את {name}
העותק הידוע האחרון
עותק שמור: הידוע האחרון על המסך הזה, לא קריאה עדכנית.
לא דווח מצב פעיל
{n} Hz
קנה מידה
סיבוב
{n}°
מיקום
x {x}, y {y}
לא דווח מיקום
רשומה: {value}
EDID: {value}
ה־EDID עובר את הבדיקות
ה־EDID נכשל בבדיקות
אין EDID
פרטים ו־EDID
מה המערכת מדווחת
אין אינדיקציה
פרטי האוסף ({n})
#
מזהה
חיבור
מצב החיבור
מקור הרשומה
מקור ה־EDID
דווח על ידי
מסך ראשי
מסך וירטואלי
משכפל את
רוחב (פיקסלים)
גובה (פיקסלים)
קצב רענון (Hz)
קנה מידה
סיבוב (מעלות)
מיקום וגודל
קוד יצרן
קוד מוצר
מספר סידורי (מספר)
מספר סידורי (טקסט)
השם ב־EDID
גרסת EDID
כניסה
גמא
יחס רוחב־גובה
עומק צבע (סיביות לערוץ)
ממשק
טווחים נתמכים
#
פרופיל EDID
לא דווח EDID גולמי עבור המסך הזה.
אין פירוש הדבר שאין למסך EDID: ייתכן שהמערכת אינה חושפת אותו.
עובר את הבדיקות
נכשל בבדיקות
רק בדיקות המבנה של Corvane: לא תעודה ולא הוכחה לחומרה אמיתית.
גודל
‏{bytes} בתים, בלוקים: {blocks}
בלוקי הרחבה מוצהרים
SHA-256
הורדת ה־EDID הגולמי
בעיות ({n})
אזהרות ({n})
זהות
ייצור
שבוע {n}
שנת הדגם
שנת הייצור
יכולות
דיגיטלי
אנלוגי
גודל המסך
‏{w} × {h} ס״מ
אנכי {vmin}–{vmax} Hz, אופקי {hmin}–{hmax} kHz, עד {clock} MHz
תזמונים
התזמונים הם מה שהמסך מציע; המצב הפעיל הוא מה שהמערכת משתמשת בו כעת.
סוג
רזולוציה
רענון (Hz)
שעון פיקסלים (MHz)
מועדף
מפורט
סטנדרטי
הרחבה {n}
(שזור)
אין תזמונים בפרופיל הזה.
סכומי ביקורת
בלוק {n}
תקין
שגוי (סכום {sum})
בלוקי הרחבה
אין בלוקי הרחבה.
תג {tag}, מהדורה {rev}
שמע בסיסי: {audio} · YCbCr 4:4:4: {y444} · YCbCr 4:2:2: {y422}
פונקציות העברה HDR: {list}
נשמר כמו שהוא; Corvane אינו מפענח אותו.
בלוק נתונים
אורך
תוכן
קודי וידאו: {list} (* מקורי)
בתים גולמיים (הקסדצימלי)
#
בתי ה־EDID בהקסדצימלי, 16 בכל שורה
בית {offset}, היה {before}
‏{shown} מתוך {total} בתים: רק שורות עם שינויים.
אין בתים.
#
פריסת שולחן העבודה
אין מה לשרטט.
אף מסך לא דיווח על מיקום בשולחן העבודה.
משורטט בקנה מידה לפי מיקומי שולחן העבודה שהמערכת מדווחת; המסכים עשויים לעמוד אחרת.
ב־x {x}, y {y}, {w} × {h}
שכפול (מקווקו באלכסון)
לא שורטטו כי לא דווח מיקום:
#
השוואה לבסיס
הבסיס נרשם ב־
עדיין לא נקבע בסיס.
הכול מושווה לבסיס; קבעו בסיס חדש כדי שהמצב הנוכחי יהיה נקודת ההשוואה.
סיכום
מסכים שנוספו
מסכים שהוסרו
מסכים שהשתנו
בתי EDID שונים
הבדלים
אין הבדלים מהבסיס.
כל מסך נקרא כמו בבסיס.
ללא שינוי: {list}
שדות שהשתנו ({n})
השדות שהשתנו של {name}
שדה
בסיס
עכשיו
אף שדה קריא לא השתנה; רק בתים גולמיים שונים.
בתי EDID גולמיים שונים ({n})
הבתים המסומנים שונים מהבסיס; הצביעו על אחד כדי לראות את ערכו הקודם.
רשימת הבתים השונים
בית {offset}: {before} → {after}
לא בבסיס: הכול חדש.
היה בבסיס, לא מדווח כעת.
#
ממצאים: {n}. אזהרות: {warnings}, הערות: {notes}.
ממצאים הם דפוסים מוסברים במטא־נתונים, כל אחד עם הכלל והראיות שלו. אף אחד מהם אינו אומר דבר על כוונות של מישהו.
אין ממצאים לתמונת המצב הזו.
ממצאים מתארים רק דפוסי מטא־נתונים; היעדרם אינו מבטיח דבר.
כללים מושבתים: {list}.
שינוי בהגדרות
ודאות: {value}
ראיות
כלל:
מסכים:
#
אירועים לאורך זמן
אין אירועים להצגה.
מ־{from} עד {to}.
ציר זמן (אירועים: {n})
החדשים ביותר תחילה.
עדיין אין אירועים.
אירוע מופיע כשתמונת מצב שונה מזו שלפניה.
מסך:
תמונת מצב:
#
תמונות מצב שמורות ({n})
אין תמונות מצב שמורות.
טעינת תמונת מצב עוברת למצב ייבוא, והיא נעשית גם תמונת המצב הנוכחית וגם הבסיס.
נרשמה
מקור
מסכים
תמונת מצב
פעולה
מוצגת כעת
בסיס
טעינת תמונת המצב
(נרשמה ב־{time})
טוען את תמונת המצב…
תמונת המצב נטענה כנתונים שמורים.
#
איך מחושב הציון
כל היבט מוסיף את משקל התצפית החיובית החזקה ביותר שלו; הסכום מוגבל ל־100. היבט בלי תצפית כזו מוסיף 0, נבדק או לא: קראו את הציון יחד עם הכיסוי.
משמעות:
צבירה:
המשקלות בשימוש
היבט
מוסיף כעת
ציון (מוגבל ל־100); סף בדיקה {n}
אותות ({n})
אין אותות חיוביים.
הבדיקות שיכלו לרוץ לא ראו דבר; האחרות נשארות לא ידועות.
משקל {n}
מקור: {source} · ודאות {confidence}
ההיבטים והתצפיות שלהם
מצב
נבדק
תצפיות
לא עדכני, היה {status}
כיסוי וגיל
היבטים שנבדקו
‏{n} מתוך {total}
נבדקו רק בחלקם
לא ניתן היה לבדוק
כיסוי מלא
גיל הדגימה
לא עדכני אחרי
גיל רשימת המסכים
רשימת המסכים אינה עדכנית
דגימה חיה עדכנית
מגבלות
#
צופה אירועי מסך
מאזין לאירועי מסך
לא מאזין
#
מנטר רמזי לכידה
דוגם
לא דוגם
מופעל
כבוי
הדגימה האחרונה
עדיין אין דגימה
מרווח דגימה
תיקיות במעקב
בדיקות בדגימה האחרונה
דגימות שנלקחו
משך הדגימה האחרונה
רשומות תיקייה שנקראו
רשימת היישומים מלאה
רשומות יישומים שלא נקראו
#
כיסוי ובעיות באיסוף
תחום
פירוט
האוסף לא דיווח על שורות כיסוי.
#
בעיות במהלך האיסוף
לא דווחו בעיות באיסוף.
#
משאבים ש־Corvane משתמש בהם
תמונות מצב שמורות
פרופילי EDID שונים שמורים
גודל מסד הנתונים
שימוש במעבד
זיכרון
משך האיסוף המלא האחרון
קריאות זהות שלא נשמרו שוב
פועל כבר
נתונים של Corvane עצמו, בלי הדפדפן הזה.
#
ממשק
חלות מיד ונשמרות עם ההגדרות של Corvane.
שפה
ערכת נושא
ניגודיות
גודל טקסט
הפחתת תנועה
כמו במערכת
בהירה
כהה
רגילה
גבוהה
קו תחתון לכל הקישורים
בחירות הממשק נשמרו.
#
תצורה
רק ערכים ששונו נשלחים; Corvane בודק כל אחד ומסביר כל דחייה.
מ־{min} עד {max}.
איסוף והיסטוריה
כללי ממצאים
רמזי לכידה
מד Vigilux
מרווח איסוף מלא (שניות)
כל כמה זמן נקראים כל המסכים בלי אירוע מסך. מ־{min} עד {max}.
שמירת היסטוריה (ימים)
תמונות מצב ואירועים ישנים יותר נמחקים. מ־{min} עד {max}.
מספר מרבי של תמונות מצב
מספר מרבי של אירועים
כללים מושבתים
ממצאים של כלל מסומן אינם מוצגים.
מושבתים גם (לא מוכרים לדף הזה): {list}
סבילות קצב רענון (Hz)
הפרש עד ערך זה אינו אי־התאמה. מ־{min} עד {max}, כולל שברים.
סבילות גודל (פיקסלים)
הפרש עד ערך זה אינו אי־התאמה. מ־{min} עד {max}.
חיפוש רמזי לכידה בכלל
כשכבוי, כל בדיקות הלכידה מדווחות כלא ידועות.
מעקב אחר קבצים חדשים שנראים כמו צילומי מסך
רק סופר קבצים; שמות ותוכן אינם נשמרים לעולם.
חיפוש יישומי לכידה ושיתוף מוכרים
משווה את שמות התוכניות הפועלות לרשימות קבועות.
מעקב אחר תבניות תמונה בלוח
רק אם מופיעה תבנית תמונה; התוכן לעולם אינו נקרא.
מרווח דגימת לכידה (שניות)
רמזים נשארים גלויים במשך (שניות)
תיקיות צילומי מסך למעקב
אחת בכל שורה, נתיב מלא או מתחיל ב־‎~/‎; עד שמונה. ריק: התיקיות הרגילות של המערכת.
סף בדיקה
מציון זה ומעלה: „אותות הדורשים בדיקה”. מספר שלם מ־{min} עד {max}.
הדגימה אינה עדכנית אחרי (שניות)
מספר שלם מ־{min} עד {max}.
משקלות
מה שהתצפית החזקה ביותר של כל היבט מוסיפה לציון: מספרים שלמים 1–100.
שמירת התצורה
ביטול העריכות שלי
התצורה נשמרה.
שום דבר לא השתנה, ולכן לא נשלח דבר.
שום דבר לא נשמר.
‏Corvane דחה את הערך הזה:
`,
    "zh-Hans": `
#
跳到正文
#
正在加载当前数据…
#
这台计算机报告的显示器信息
#
Corvane 读取显示器元数据和少量捕获线索，从不读取屏幕或剪贴板内容、文件名或窗口标题。任何数据都不会离开这台计算机。
#
栏目
#
操作
#
概览
Vigilux 指示
显示器
变化
发现
时间线与历史
捕获与系统
设置
#
数据来源
演示
实时
导入
正在切换到演示…
正在切换到实时模式…
正在显示模拟的演示会话。
现在显示的是这台计算机（实时）。
#
模拟会话：这里的内容都不描述这台计算机。
这台计算机，内容来自其操作系统的报告。
您正在查看已保存的数据：它描述的是记录时的情况，而不是这台计算机的现状。
显示器列表不完整；部分显示器可能被隐藏。
#
监测已开启
监测已暂停
演示模式下不监测
已保存数据不监测
#
正在连接…
实时更新已开启
正在重新连接…
无法连接核心
更新已停止
#
立即采集
正在采集…
采集完成。
刷新捕获线索
正在刷新捕获线索…
捕获线索已刷新。
暂停监测
恢复监测
监测已暂停。
监测已恢复。
设为基线
将当前显示的快照设为基线
正在设置基线…
基线已设置。
导出会话
导入文件…
关闭
#
会话 JSON，或十六进制文本/二进制的原始 EDID。也可将文件拖放到页面上。
正在导入 {name}…
已导入 {name}：已保存的数据。
已将 {name} 中的 EDID 作为一台显示器导入。
Corvane 无法导入 {name}。
文件为空。
文件超过 Corvane 的上限 16 MiB。
此文本既不是 Corvane 会话（JSON），也不是十六进制 EDID。
#
松开即可导入文件
#
已下载 {name}。
#
回放位置
上一个快照
下一个快照
第 {index} 个快照，共 {total} 个
记录于 {time}
#
本页已不再连接到 Corvane
Corvane 每次启动都会生成新的访问密钥。请打开它显示的 127.0.0.1 地址；若它仍在该地址运行，也可重新加载本页。
Corvane 核心正在停止
它已不再响应。请在 Corvane 重启后重新加载。
重新加载页面
Corvane 的回复：
无法连接本地的 Corvane 核心。它还在运行吗？
Corvane 拒绝了此请求：
下载失败：
仪表板无法加载当前状态：
#
无
（空）
是
否
未报告
未知
#
{n} 毫秒
{n} MiB
#
显示更多（还有 {n} 项）
#
Vigilux
观察到的关注度评分
满分 100
无评分
标记：复查阈值为 {n}
这个数字的含义：
能够运行的检查所看到的、与捕获相关的关注程度。不是概率、放行许可或对任何人的结论；无法运行的检查记为未知，绝不视为“什么都没发生”。
虚线弧表示模拟数据。
点线弧表示已保存的数据。
{total} 个方面中有 {checked} 个可检查；其中 {partial} 个仅部分检查。
五个方面
这个评分如何得出
#
覆盖不完整
未观察到信号
建议复查
信号需要复查
模拟信号
历史数据
监测已暂停
样本已过时
#
截屏
录屏
屏幕共享
屏幕镜像
远程会话
部分检查
#
已确认
迹象
未观察到
未知
疑似截屏的新图片文件
截屏工具（按名称）
可录屏的应用（按名称）
可共享屏幕的应用（按名称）
远程访问应用（按名称）
剪贴板中的图片格式
#
低
中
高
#
警告
提示
#
合成（演示）
实时读取
缓存副本
导入
#
已连接
已断开
状态未知
#
新增
移除
已变化
未变化
#
已连接
已断开
新增配置文件
移除配置文件
EDID 已变化
设置已变化
布局已变化
虚拟显示器
观察
会话开始
采集问题
已导入
#
EDID 未通过检查
多台显示器共用同一身份
报告了虚拟显示器
当前模式与首选模式不同
实时 EDID 与缓存 EDID 不同
与基线不同
与捕获相关的观察
#
一览
快照记录时间
平台
显示器
报告 {n} 台，已连接 {connected} 台
显示器列表
完整
不完整：可能缺少显示器
基线
尚未设置
自基线以来
新增 {added}，移除 {removed}，变化 {changed}
发现
共 {n} 项，其中警告 {warnings} 项
无
时间线事件
采集问题
报告了 {n} 个
#
此快照中的显示器
此快照中没有报告任何显示器。
显示器列表不完整：系统可能未向 Corvane 显示部分显示器。这并不表示没有显示器。
系统报告的列表完整且为空。
跳到显示器：
#
主显示器
虚拟
镜像 {name}
最后已知副本
缓存副本：这台显示器的最后已知信息，不是当前读数。
未报告当前模式
{n} Hz
缩放
旋转
{n}°
位置
x {x}，y {y}
未报告位置
记录：{value}
EDID：{value}
EDID 通过检查
EDID 未通过检查
无 EDID
详情与 EDID
系统报告的内容
没有任何提示
采集器详情（{n}）
#
标识符
连接
连接状态
记录来源
EDID 来源
报告者
主显示器
虚拟显示器
镜像对象
宽度（像素）
高度（像素）
刷新率（Hz）
缩放
旋转（度）
位置与尺寸
制造商代码
产品代码
序列号（数字）
序列号（文本）
EDID 中的名称
EDID 版本
输入
伽马
宽高比
色深（每通道位数）
接口
支持的范围
#
EDID 配置文件
此显示器没有报告原始 EDID。
这并不表示显示器没有 EDID：系统可能没有提供它。
通过检查
未通过检查
仅为 Corvane 的结构检查：不是认证，也不能证明是真实硬件。
大小
{bytes} 字节，{blocks} 个块
声明的扩展块数
SHA-256
下载原始 EDID
问题（{n}）
警告（{n}）
身份
生产时间
第 {n} 周
型号年份
生产年份
能力
数字
模拟
屏幕尺寸
{w} × {h} 厘米
垂直 {vmin}–{vmax} Hz，水平 {hmin}–{hmax} kHz，最高 {clock} MHz
时序
时序是显示器提供的能力；当前模式才是系统正在使用的。
类型
分辨率
刷新率（Hz）
像素时钟（MHz）
首选
详细
标准
扩展 {n}
（隔行）
此配置文件中没有时序。
校验和
块 {n}
正确
错误（和为 {sum}）
扩展块
没有扩展块。
标签 {tag}，修订 {rev}
基本音频：{audio} · YCbCr 4:4:4：{y444} · YCbCr 4:2:2：{y422}
HDR 传输函数：{list}
原样保留；Corvane 不解码。
数据块
长度
内容
视频代码：{list}（* 为原生）
原始字节（十六进制）
#
EDID 字节（十六进制），每行 16 个
第 {offset} 字节，原为 {before}
显示 {total} 字节中的 {shown} 个：仅有变化的行。
没有字节。
#
桌面布局
没有可绘制的内容。
没有显示器报告桌面位置。
按系统报告的桌面位置按比例绘制；显示器的实际摆放可能不同。
位于 x {x}，y {y}，{w} × {h}
镜像（斜线填充）
因未报告位置而未绘制：
#
与基线比较
基线记录于
尚未设置基线。
所有内容都与基线比较；设置新基线即可以当前状态为参照。
摘要
新增的显示器
移除的显示器
变化的显示器
不同的 EDID 字节
差异
与基线没有差异。
每台显示器的读数都与基线相同。
未变化：{list}
变化的字段（{n}）
{name} 的变化字段
字段
基线
现在
没有可读字段变化；只有原始字节不同。
不同的原始 EDID 字节（{n}）
标记的字节与基线不同；将指针移到字节上可查看原值。
不同字节列表
第 {offset} 字节：{before} → {after}
不在基线中：全部是新的。
基线中存在，现在不再报告。
#
共 {n} 项发现：警告 {warnings} 项，提示 {notes} 项。
发现是元数据中可解释的模式，每项都附有规则和证据。任何一项都不涉及任何人的意图。
此快照没有发现。
发现只描述元数据模式；没有发现并不保证任何事。
已停用的规则：{list}。
在设置中更改
可信度：{value}
证据
规则：
显示器：
#
事件随时间分布
没有可绘制的事件。
从 {from} 到 {to}。
时间线（{n} 个事件）
最新的在前。
暂无事件。
当某个快照与前一个不同时，会出现事件。
显示器：
快照：
#
已保存的快照（{n}）
没有已保存的快照。
加载快照会切换到导入模式，并以它作为当前快照和基线。
记录时间
来源
显示器
快照
操作
当前显示
基线
加载快照
（记录于 {time}）
正在加载快照…
快照已作为已保存数据加载。
#
评分如何得出
每个方面加上其最强阳性观察的权重，总和上限为 100。没有阳性观察的方面加 0，无论是否检查过：请结合覆盖情况看评分。
含义：
汇总方式：
当前使用的权重
方面
当前贡献
评分（上限 100）；复查阈值 {n}
信号（{n}）
没有阳性信号。
能运行的检查什么也没看到；其余仍为未知。
权重 {n}
来源：{source} · 可信度 {confidence}
各方面及其观察
状态
已检查
观察
已过时，原为 {status}
覆盖与时效
已检查的方面
{n} / {total}
仅部分检查
无法检查
覆盖完整
样本时长
超过此时长即过时
显示器列表时长
显示器列表已过时
当前实时样本
局限
#
显示器事件监听
正在监听显示器事件
未在监听
#
捕获线索监测
正在采样
未在采样
已开启
已关闭
最近一次采样
尚无采样
采样间隔
监视的文件夹
最近一次采样的检查数
已采样次数
最近一次采样耗时
已读取的文件夹条目
应用列表完整
无法读取的应用条目
#
覆盖与采集问题
范围
详情
采集器没有报告覆盖行。
#
采集过程中的问题
没有报告采集问题。
#
Corvane 使用的资源
已存储的快照
已存储的不同 EDID 配置文件
数据库大小
处理器占用
内存
最近一次完整采集耗时
未重复存储的相同读数
已运行
Corvane 自身的数据，不含此浏览器。
#
界面
立即生效，并随 Corvane 的设置保存。
语言
主题
对比度
文字大小
减少动画
跟随系统
浅色
深色
正常
高
为所有链接加下划线
界面选项已保存。
#
配置
只发送修改过的值；Corvane 会逐项检查并说明拒绝原因。
{min} 至 {max}。
采集与历史
发现规则
捕获线索
Vigilux 指示
完整采集间隔（秒）
没有显示器事件时读取全部显示器的间隔。{min} 至 {max}。
历史保留天数
更早的快照和事件会被删除。{min} 至 {max}。
最多保留的快照数
最多保留的事件数
已停用的规则
勾选的规则所产生的发现不会显示。
另外停用（本页未知）：{list}
刷新率容差（Hz）
不超过此值的差异不算不符。{min} 至 {max}，可含小数。
尺寸容差（像素）
不超过此值的差异不算不符。{min} 至 {max}。
查找捕获线索
关闭后，所有捕获检查都报告为未知。
留意疑似截屏的新文件
只统计文件；从不保存文件名或内容。
查找已知的捕获和共享应用
将正在运行的程序名称与固定列表比对。
留意剪贴板中的图片格式
只看是否出现图片格式；从不读取内容。
捕获采样间隔（秒）
线索保持可见的时长（秒）
要监视的截屏文件夹
每行一个，绝对路径或以 ~/ 开头；最多八个。留空：系统常用的截屏文件夹。
复查阈值
评分达到此值起显示“信号需要复查”。整数，{min} 至 {max}。
样本过时时限（秒）
整数，{min} 至 {max}。
权重
每个方面最强观察为评分增加的分值：1 至 100 的整数。
保存配置
撤销我的修改
配置已保存。
没有任何更改，因此没有发送。
没有保存任何内容。
Corvane 拒绝了这个值：
`,
    ja: `
#
本文へ移動
#
現在のデータを読み込んでいます…
#
このコンピューターがディスプレイについて報告している内容
#
Corvane はディスプレイのメタデータと少数のキャプチャの手がかりを読み取ります。画面やクリップボードの内容、ファイル名、ウィンドウ名は読み取りません。何もこのコンピューターの外に出ません。
#
セクション
#
操作
#
概要
Vigilux ゲージ
ディスプレイ
変化
検出結果
タイムラインと履歴
キャプチャとシステム
設定
#
データの出どころ
デモ
ライブ
インポート
デモに切り替えています…
ライブモードに切り替えています…
模擬のデモセッションを表示しています。
このコンピューター（ライブ）を表示しています。
#
模擬セッションです。ここにある内容はこのコンピューターのものではありません。
このコンピューターを、OS の報告どおりに表示しています。
保存されたデータを表示しています。記録時点の内容であり、現在のこのコンピューターではありません。
ディスプレイ一覧が不完全です。隠れているディスプレイがあるかもしれません。
#
監視中
監視を一時停止中
デモでは監視しません
保存データは監視しません
#
接続中…
ライブ更新中
再接続中…
コアに接続できません
更新停止
#
今すぐ収集
収集中…
収集が完了しました。
キャプチャの手がかりを更新
キャプチャの手がかりを更新しています…
キャプチャの手がかりを更新しました。
監視を一時停止
監視を再開
監視を一時停止しました。
監視を再開しました。
基準に設定
表示中のスナップショットを基準に設定
基準を設定しています…
基準を設定しました。
セッションをエクスポート
ファイルをインポート…
閉じる
#
セッションの JSON、または 16 進テキストかバイナリの生の EDID。ページにファイルをドロップすることもできます。
{name} をインポートしています…
{name} をインポートしました（保存データ）。
{name} の EDID を 1 台のディスプレイとしてインポートしました。
Corvane は {name} をインポートできませんでした。
ファイルが空です。
ファイルが Corvane の上限 16 MiB を超えています。
このテキストは Corvane のセッション（JSON）でも 16 進の EDID でもありません。
#
ドロップしてインポート
#
{name} をダウンロードしました。
#
再生位置
前のスナップショット
次のスナップショット
スナップショット {index} / {total}
{time} に記録
#
このページは Corvane に接続されていません
Corvane は起動のたびに新しいアクセスキーを作ります。表示された 127.0.0.1 のアドレスを開くか、同じアドレスで動作中ならこのページを再読み込みしてください。
Corvane のコアが停止しようとしています
応答しなくなりました。Corvane の再起動後に再読み込みしてください。
ページを再読み込み
Corvane の応答：
ローカルの Corvane コアに接続できません。まだ動作していますか？
Corvane がこの要求を拒否しました：
ダウンロードに失敗しました：
ダッシュボードが現在の状態を読み込めませんでした：
#
なし
（空）
はい
いいえ
報告なし
不明
#
{n} ミリ秒
{n} MiB
#
さらに表示（残り {n} 件）
#
Vigilux
観測された懸念のスコア
/ 100
スコアなし
目印：確認のしきい値 {n}
この数値の意味：
実行できた確認で見えた、キャプチャに関する懸念の度合いです。確率でも、問題なしの証明でも、誰かへの判定でもありません。実行できなかった確認は不明であり、「何も起きていない」ではありません。
破線の弧は模擬データを示します。
点線の弧は保存データを示します。
{total} 項目中 {checked} 項目を確認できました（うち {partial} 項目は一部のみ）。
5 つの項目
このスコアの求め方
#
確認範囲が不完全
シグナルは観測されず
確認をおすすめします
確認が必要なシグナル
模擬シグナル
過去のデータ
監視を一時停止中
サンプルが古くなっています
#
スクリーンショット
画面録画
画面共有
画面のミラーリング
リモートセッション
一部のみ確認
#
確認済み
手がかり
観測されず
不明
スクリーンショットらしい新しい画像ファイル
スクリーンショットツール（名前で判定）
録画できるアプリ（名前で判定）
画面共有できるアプリ（名前で判定）
リモートアクセスアプリ（名前で判定）
クリップボードの画像形式
#
低
中
高
#
警告
注記
#
合成（デモ）
ライブで読み取り
キャッシュのコピー
インポート
#
接続
切断
状態不明
#
追加
削除
変更あり
変更なし
#
接続
切断
プロファイル追加
プロファイル削除
EDID の変更
設定の変更
配置の変更
仮想ディスプレイ
観測
セッション開始
収集の問題
インポート
#
EDID がチェックに合格しない
複数のディスプレイが同じ識別情報を持つ
仮想ディスプレイの報告
使用中のモードが推奨モードと異なる
ライブとキャッシュの EDID が異なる
基準との違い
キャプチャに関する観測
#
ひと目で
スナップショットの記録日時
プラットフォーム
ディスプレイ
報告 {n} 台、接続 {connected} 台
ディスプレイ一覧
完全
不完全：ディスプレイが欠けている可能性
基準
まだ設定されていません
基準からの変化
追加 {added}、削除 {removed}、変更 {changed}
検出結果
合計 {n} 件（警告 {warnings} 件）
なし
タイムラインのイベント
収集の問題
{n} 件の報告
#
このスナップショットのディスプレイ
このスナップショットではディスプレイが報告されていません。
ディスプレイ一覧が不完全です。システムが Corvane に示していないディスプレイがあるかもしれません。ディスプレイがないという意味ではありません。
システムは完全で空の一覧を報告しました。
ディスプレイへ移動：
#
メイン
仮想
{name} をミラー
最後に確認されたコピー
キャッシュのコピーです。このディスプレイについて最後に分かっていた情報で、現在の読み取りではありません。
使用中のモードは報告されていません
{n} Hz
拡大率
回転
{n}°
位置
x {x}、y {y}
位置は報告されていません
記録：{value}
EDID：{value}
EDID はチェックに合格
EDID はチェックに不合格
EDID なし
詳細と EDID
システムの報告内容
どちらとも示されていません
収集元の詳細（{n}）
#
識別子
接続方式
接続状態
記録の出どころ
EDID の出どころ
報告元
メインディスプレイ
仮想ディスプレイ
ミラー元
幅（ピクセル）
高さ（ピクセル）
リフレッシュレート（Hz）
拡大率
回転（度）
位置とサイズ
メーカーコード
製品コード
シリアル番号（数値）
シリアル番号（テキスト）
EDID 内の名前
EDID のバージョン
入力
ガンマ
アスペクト比
色深度（チャンネルあたりのビット数）
インターフェース
対応範囲
#
EDID プロファイル
このディスプレイについて生の EDID は報告されていません。
ディスプレイに EDID がないという意味ではありません。システムが提供していない可能性があります。
チェックに合格
チェックに不合格
Corvane の構造チェックだけです。認証でも実在ハードウェアの証明でもありません。
サイズ
{bytes} バイト、{blocks} ブロック
宣言された拡張ブロック数
SHA-256
生の EDID をダウンロード
問題（{n}）
警告（{n}）
識別情報
製造
第 {n} 週
モデル年
製造年
機能
デジタル
アナログ
画面サイズ
{w} × {h} cm
垂直 {vmin}–{vmax} Hz、水平 {hmin}–{hmax} kHz、最大 {clock} MHz
タイミング
タイミングはディスプレイが提供できるもの、使用中のモードはシステムが今使っているものです。
種類
解像度
リフレッシュ（Hz）
ピクセルクロック（MHz）
推奨
詳細
標準
拡張 {n}
（インターレース）
このプロファイルにはタイミングがありません。
チェックサム
ブロック {n}
正しい
誤り（合計 {sum}）
拡張ブロック
拡張ブロックはありません。
タグ {tag}、リビジョン {rev}
基本オーディオ：{audio} · YCbCr 4:4:4：{y444} · YCbCr 4:2:2：{y422}
HDR 伝達関数：{list}
そのまま保持しています（Corvane は解読しません）。
データブロック
長さ
内容
ビデオコード：{list}（* はネイティブ）
生のバイト（16 進）
#
EDID のバイト（16 進、1 行に 16 個）
{offset} バイト目、以前は {before}
{total} バイト中 {shown} バイト（変化のある行のみ）。
バイトがありません。
#
デスクトップの配置
描くものがありません。
デスクトップ上の位置を報告したディスプレイはありません。
システムが報告したデスクトップ上の位置から縮尺どおりに描いています。実際の置き方とは異なる場合があります。
x {x}、y {y}、{w} × {h}
ミラー（斜線）
位置の報告がないため描いていません：
#
基準との比較
基準の記録日時
基準はまだ設定されていません。
すべて基準と比較されます。現在の状態を基準にするには新しく設定してください。
まとめ
追加されたディスプレイ
削除されたディスプレイ
変更されたディスプレイ
異なる EDID バイト
違い
基準との違いはありません。
どのディスプレイも基準と同じ内容です。
変更なし：{list}
変更された項目（{n}）
{name} の変更された項目
項目
基準
現在
読み取れる項目に変更はありません。異なるのは生のバイトだけです。
異なる生の EDID バイト（{n}）
印の付いたバイトは基準と異なります。ポインターを合わせると以前の値が表示されます。
異なるバイトの一覧
{offset} バイト目：{before} → {after}
基準にはありません。すべて新しい情報です。
基準にはありましたが、現在は報告されていません。
#
検出結果 {n} 件：警告 {warnings} 件、注記 {notes} 件。
検出結果はメタデータ中の説明可能なパターンで、それぞれルールと証拠を示します。誰かの意図について述べるものではありません。
このスナップショットの検出結果はありません。
検出結果はメタデータのパターンを示すだけで、結果がないことは何も保証しません。
無効にしたルール：{list}。
設定で変更
確度：{value}
証拠
ルール：
ディスプレイ：
#
時間ごとのイベント
グラフにするイベントがありません。
{from} から {to} まで。
タイムライン（{n} 件のイベント）
新しい順。
まだイベントはありません。
スナップショットが前のものと異なるとイベントが記録されます。
ディスプレイ：
スナップショット：
#
保存されたスナップショット（{n}）
保存されたスナップショットはありません。
スナップショットを読み込むとインポートモードになり、それが現在のスナップショット兼基準になります。
記録日時
出どころ
ディスプレイ
スナップショット
操作
表示中
基準
スナップショットを読み込む
（{time} に記録）
スナップショットを読み込んでいます…
スナップショットを保存データとして読み込みました。
#
スコアの求め方
各項目は最も強い陽性の観測の重みを加え、合計の上限は 100 です。陽性の観測がない項目は確認の有無にかかわらず 0 なので、スコアは確認範囲とあわせて読んでください。
意味：
集計方法：
使用中の重み
項目
現在の加点
スコア（上限 100）、確認のしきい値 {n}
シグナル（{n}）
陽性のシグナルはありません。
実行できた確認では何も見つかりませんでした。残りは不明のままです。
重み {n}
出どころ：{source} · 確度 {confidence}
項目とその観測
状態
確認
観測
古い（以前は {status}）
確認範囲と経過時間
確認できた項目
{total} 中 {n}
一部のみ確認
確認できなかった項目
確認範囲は完全
サンプルの経過時間
古いとみなすまで
ディスプレイ一覧の経過時間
ディスプレイ一覧が古い
最新のライブサンプル
制約
#
ディスプレイイベントの監視
ディスプレイイベントを待機中
待機していません
#
キャプチャの手がかりモニター
サンプリング中
サンプリングしていません
オン
オフ
最後のサンプル
まだサンプルはありません
サンプリング間隔
監視しているフォルダー
最後のサンプルの確認数
サンプル数
最後のサンプルの所要時間
読み取ったフォルダー項目
アプリ一覧は完全
読み取れなかったアプリ項目
#
確認範囲と収集の問題
対象
詳細
収集元は確認範囲の行を報告していません。
#
収集中の問題
収集の問題は報告されていません。
#
Corvane が使用しているリソース
保存済みスナップショット
保存済みの異なる EDID プロファイル
データベースのサイズ
プロセッサー使用率
メモリ
最後の完全な収集の所要時間
同じ読み取り結果で再保存しなかった数
稼働時間
Corvane 自体の数値です（このブラウザーは含みません）。
#
表示
すぐに反映され、Corvane の設定とともに保存されます。
言語
テーマ
コントラスト
文字サイズ
動きを減らす
システムに合わせる
ライト
ダーク
標準
高
すべてのリンクに下線
表示の設定を保存しました。
#
構成
変更した値だけを送信します。Corvane は各値を確認し、拒否の理由を説明します。
{min}～{max}。
収集と履歴
検出ルール
キャプチャの手がかり
Vigilux ゲージ
完全な収集の間隔（秒）
イベントがないときに全ディスプレイを読む間隔。{min}～{max}。
履歴の保存期間（日）
これより古いスナップショットとイベントは削除されます。{min}～{max}。
保存するスナップショットの上限
保存するイベントの上限
無効にするルール
チェックしたルールの検出結果は表示されません。
その他の無効ルール（このページでは不明）：{list}
リフレッシュレートの許容差（Hz）
この値までの差は不一致としません。{min}～{max}、小数可。
サイズの許容差（ピクセル）
この値までの差は不一致としません。{min}～{max}。
キャプチャの手がかりを探す
オフにすると、キャプチャの確認はすべて不明になります。
スクリーンショットらしい新しいファイルを監視
ファイルを数えるだけで、名前や内容は保存しません。
既知のキャプチャ・共有アプリを探す
実行中のプログラム名を固定の一覧と照合します。
クリップボードの画像形式を監視
画像形式の有無だけで、内容は読み取りません。
キャプチャのサンプリング間隔（秒）
手がかりを表示し続ける時間（秒）
監視するスクリーンショットのフォルダー
1 行に 1 つ、絶対パスか ~/ で始まるパス。最大 8 個。空欄ならシステム標準のフォルダー。
確認のしきい値
このスコア以上で「確認が必要なシグナル」。{min}～{max} の整数。
サンプルを古いとみなすまで（秒）
{min}～{max} の整数。
重み
各項目の最も強い観測がスコアに加える値。1～100 の整数。
構成を保存
編集を取り消す
構成を保存しました。
変更がないため、何も送信していません。
何も保存されていません。
Corvane はこの値を受け付けませんでした：
`
  };

  var KNOWN = {};
  KEYS.forEach(function (key) { KNOWN[key] = true; });
  var tables = {};
  var current = "en";
  var formatters = {};

  function group(key) { return key.split(".")[0]; }

  // Unpacks one language block against the key order. A "#" line must stand
  // exactly where the key's first segment changes; a block that gets out of
  // step is not trusted past that point, and English fills in the rest
  // rather than text showing under the wrong key.
  function unpack(code) {
    var table = {};
    var lines = PACKED[code].split("\n");
    var k = 0;
    var open = false;
    for (var i = 0; i < lines.length && k < KEYS.length; i++) {
      var line = lines[i];
      if (line === "") continue;
      var boundary = k === 0 || group(KEYS[k]) !== group(KEYS[k - 1]);
      if (line === "#") {
        if (!boundary || open) break;
        open = true;
        continue;
      }
      if (boundary && !open) break;
      table[KEYS[k]] = line;
      open = false;
      k += 1;
    }
    return table;
  }

  function table(code) {
    if (!tables[code]) tables[code] = PACKED[code] ? unpack(code) : {};
    return tables[code];
  }

  function t(key, params) {
    var text = table(current)[key];
    if (text === undefined) text = table("en")[key];
    if (text === undefined) return key;
    if (!params) return text;
    return text.replace(/\{(\w+)\}/g, function (all, name) {
      return Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : all;
    });
  }

  function locale() { return current; }

  function formatter(kind, options) {
    var id = current + "|" + kind + "|" + JSON.stringify(options || {});
    if (!formatters[id]) {
      formatters[id] = kind === "date" ? new Intl.DateTimeFormat(locale(), options) :
        kind === "relative" ? new Intl.RelativeTimeFormat(locale(), options) :
        new Intl.NumberFormat(locale(), options);
    }
    return formatters[id];
  }

  function number(value, options) {
    if (typeof value !== "number" || !isFinite(value)) return String(value);
    return formatter("number", options || { maximumFractionDigits: 3 }).format(value);
  }

  function dateTime(iso) {
    var ms = Date.parse(iso);
    if (!isFinite(ms)) return String(iso);
    return formatter("date", { dateStyle: "medium", timeStyle: "medium" }).format(new Date(ms));
  }

  function time(iso) {
    var ms = Date.parse(iso);
    if (!isFinite(ms)) return String(iso);
    return formatter("date", { hour: "2-digit", minute: "2-digit", second: "2-digit" }).format(new Date(ms));
  }

  function relative(seconds) {
    var abs = Math.abs(seconds);
    var units = [[60, "second", 1], [3600, "minute", 60], [86400, "hour", 3600], [Infinity, "day", 86400]];
    for (var i = 0; i < units.length; i++) {
      if (abs < units[i][0] || i === units.length - 1) {
        return formatter("relative", { numeric: "auto" }).format(Math.round(seconds / units[i][2]), units[i][1]);
      }
    }
    return "";
  }

  function duration(seconds) {
    if (typeof seconds !== "number" || !isFinite(seconds)) return String(seconds);
    var units = [[90, "second", 1], [5400, "minute", 60], [172800, "hour", 3600], [Infinity, "day", 86400]];
    for (var i = 0; i < units.length; i++) {
      if (seconds < units[i][0]) {
        return formatter("number", { style: "unit", unit: units[i][1], unitDisplay: "long", maximumFractionDigits: 1 })
          .format(seconds / units[i][2]);
      }
    }
    return "";
  }

  function bytes(value) {
    if (typeof value !== "number" || !isFinite(value)) return String(value);
    var unit = value < 1000 ? ["byte", 1] : value < 1e6 ? ["kilobyte", 1e3] : ["megabyte", 1e6];
    return formatter("number", { style: "unit", unit: unit[0], maximumFractionDigits: 1 }).format(value / unit[1]);
  }

  function setLanguage(code) {
    var known = LANGUAGES.some(function (l) { return l.code === code; });
    current = known ? code : "en";
  }

  function dir() {
    for (var i = 0; i < LANGUAGES.length; i++) if (LANGUAGES[i].code === current) return LANGUAGES[i].dir;
    return "ltr";
  }

  window.CorvaneI18n = {
    LANGUAGES: LANGUAGES,
    KEYS: KEYS,
    t: t,
    has: function (key) { return KNOWN[key] === true; },
    missing: function (code) {
      var tab = table(code);
      return KEYS.filter(function (k) { return tab[k] === undefined; });
    },
    setLanguage: setLanguage,
    language: function () { return current; },
    dir: dir,
    number: number,
    dateTime: dateTime,
    time: time,
    relative: relative,
    duration: duration,
    bytes: bytes
  };
})();
