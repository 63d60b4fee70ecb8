// Interface text in seven languages, the core's own texts translated by
// their known templates, and number and date formatting.
// Each language's messages are in a file of their own, lang/<code>.js, which
// adds its table to window.CorvaneMessages; the page loads only the language
// it shows (preferences.js asks for it from the page head, load() for any
// later choice), so the first visit carries one language, not seven.
// English is the source: every translation has exactly its message names and
// placeholders (tests/web/i18n.test.mjs checks that). To translate: copy
// lang/en.js, keep every name, change the text, and add the code below, in
// preferences.js and in the server's list of page files.
"use strict";
(function () {
// The body of this function is not indented, like the language files.

var LANGUAGES = [
  { code: "en", name: "English", dir: "ltr" },
  { code: "fa", name: "فارسی", dir: "rtl" },
  { code: "es", name: "Español", dir: "ltr" },
  { code: "fr", name: "Français", dir: "ltr" },
  { code: "he", name: "עברית", dir: "rtl" },
  { code: "zh-Hans", name: "简体中文", dir: "ltr" },
  { code: "ja", name: "日本語", dir: "ltr" }
];

// Filled by the language files, which may arrive before this one runs.
var MESSAGES = window.CorvaneMessages = window.CorvaneMessages || {};
var pending = {};

function listed(code) {
for (var i = 0; i < LANGUAGES.length; i++) if (LANGUAGES[i].code === code) return LANGUAGES[i];
return null;
}

// The page's policy runs scripts from its own origin only and never text as
// code, so a language file is a script element, not fetched text. The code
// comes from LANGUAGES, never from elsewhere.
function request(code) {
var first = window.CorvaneFirstLanguage;
if (first && first.code === code) {
    window.CorvaneFirstLanguage = null;
    return first.loaded;
}
return new Promise(function (resolve) {
    var script = document.createElement("script");
    script.src = "lang/" + code + ".js";
    script.onload = function () { resolve(true); };
    script.onerror = function () { script.remove(); resolve(false); };
    document.head.append(script);
});
}

// Resolves true once the language's messages are in, false when its file
// could not be had (a later call asks for it again).
function load(code) {
if (!listed(code)) return Promise.resolve(false);
if (MESSAGES[code]) return Promise.resolve(true);
if (!pending[code]) {
    pending[code] = request(code).then(function (ok) {
      delete pending[code];
      return ok && !!MESSAGES[code];
    }, function () {
      delete pending[code];
      return false;
    });
}
return pending[code];
}

// The language that can be shown for a choice: the choice once its file is
// in, else English. Resolves with the code; switching is the caller's, so a
// late answer for an earlier choice changes nothing.
function prepare(code) {
return load(code).then(function (ok) {
    return ok ? code : load("en").then(function () { return "en"; });
});
}

var current = "en";
var formatters = {};

function lookup(table, key) {
if (!table) return undefined;
var dot = key.indexOf(".");
var value = dot < 0 ? table[key] : (table[key.slice(0, dot)] || {})[key.slice(dot + 1)];
return typeof value === "string" ? value : undefined;
}

function t(key, params) {
var text = lookup(MESSAGES[current] || MESSAGES.en, key);
if (text === undefined) text = lookup(MESSAGES.en, key);
if (text === undefined) return key;
if (!params) return text;
return text.replace(/\{(\w+)\}/g, function (all, name) {
    return Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : all;
});
}

// One language's messages by their full names, for checks and tools.
function messages(code) {
var out = {};
var table = MESSAGES[code] || {};
Object.keys(table).forEach(function (section) {
    var value = table[section];
    if (typeof value === "string") out[section] = value;
    else Object.keys(value).forEach(function (key) { out[section + "." + key] = value[key]; });
});
return out;
}

// The core's own texts, word for word as it writes them (the API keeps them
// exact), each with a name. A text that matches one is shown in its
// translation (section "sys" of a language file, same names); a text that
// matches none is shown as it is, in English. Braces mark the variable parts;
// a variable part that is a word of section "sysw" is translated too.
var SYSTEM = {
"ev.connected": "{name} connected",
"ev.gone": "{name} no longer reported connected",
"ev.profileAdded": "{name} profile added",
"ev.profileRemoved": "{name} profile removed",
"ev.profileUpdated": "{name} profile updated",
"ev.settings": "{name} settings changed",
"ev.layout": "{name} layout changed",
"ev.virtual": "{name} reported virtual",
"ev.demo": "Synthetic research session",
"ev.demoDetail": "Demo fixtures loaded; no OS evidence.",
"ev.imported": "Session imported",
"ev.importedDetail": "Imported evidence is historical, not a current OS observation.",
"ed.connection": "The collector reported a connected display. Connector IDs can change after driver or OS updates.",
"ed.disconnection": "The display became disconnected or disappeared from this collector's completed snapshot.",
"ed.profile": "Profile inventory changed; this is not a confirmed physical connection event.",
"ed.profileUpdate": "Raw OS-exposed EDID bytes changed. Driver overrides, adapters, firmware and virtual displays can all affect profiles.",
"ed.settings": "Reported active settings differ from the previous snapshot.",
"ed.layout": "Position, primary-display assignment or mirroring changed.",
"ed.virtual": "Virtual-display evidence changed; a virtual display is not evidence of capture or misconduct.",
"ed.observation": "Observation status changed. Indicators are indirect evidence; unavailable telemetry cannot establish absence.",
"e.status": "status: {before} → {after}",
"e.source": "source: {source}",
"e.provenance": "provenance: {provenance}",
"e.bytes": "{n} differing byte offsets",
"e.virtual": "virtual: {before} → {after}",
"o.demoNone": "Synthetic session; no OS capture telemetry.",
"o.demoQuiet": "No matching signal in this synthetic frame. This is not a global absence check.",
"o.demoNoMirror": "No mirror relation in this synthetic topology.",
"o.demoArtifact": "Simulated new screenshot-like image artifact. A copied or edited image could produce the same metadata; no screen contents were captured.",
"o.demoRecording": "Simulated recording-capable executable basename: {app}. App presence does not establish active recording.",
"o.demoSharing": "Simulated sharing-capable executable basename: {app}. App presence does not establish active sharing.",
"o.demoMirror": "Synthetic mirror relation: {from} → {to}.",
"o.demoFinal": "No matching signal in this final synthetic frame. Capture outside these simulated checks remains unknown."
};
// The words of the core's texts that every translation names in "sysw".
var WORDS = ["connected", "disconnected", "unknown", "absent", "None", "True", "False", "demo", "cached", "live",
"imported", "Synthetic fixture", "Synthetic capture-metadata fixture", "EDID file"];
var patterns = null;

// Texts without variable parts are looked up whole; the others are tried as
// patterns, longest first, so that a longer template is not shadowed.
function compile() {
patterns = { whole: {}, list: [] };
Object.keys(SYSTEM).forEach(function (id) {
    var text = SYSTEM[id];
    if (text.indexOf("{") < 0) { patterns.whole[text] = id; return; }
    var names = [];
    var source = text.replace(/[.*+?^$()|[\]\\]/g, "\\$&").replace(/\{(\w+)\}/g, function (all, name) {
      names.push(name);
      return "(.+?)";
    });
    patterns.list.push({ id: id, names: names, re: new RegExp("^" + source + "$"), size: text.length });
});
patterns.list.sort(function (a, b) { return b.size - a.size; });
}

// Which known text this is: { id, params } or null.
function known(text) {
if (typeof text !== "string") return null;
if (!patterns) compile();
if (Object.prototype.hasOwnProperty.call(patterns.whole, text)) return { id: patterns.whole[text], params: {} };
for (var i = 0; i < patterns.list.length; i++) {
    var m = patterns.list[i].re.exec(text);
    if (!m) continue;
    var params = {};
    patterns.list[i].names.forEach(function (name, k) { params[name] = m[k + 1]; });
    return { id: patterns.list[i].id, params: params };
}
return null;
}

// A value set into a sentence keeps its own direction (first strong
// character isolate), so that a Latin name in a right-to-left sentence does
// not carry the arrow or the words beside it along with it.
function isolate(value) {
return "\u2068" + value + "\u2069";
}

// A text of the core for the reader: { text, english }, english true when
// it is shown as the core wrote it because no translation applies.
function sys(text) {
var plain = { text: text == null ? "" : String(text), english: current !== "en" };
var match = known(text);
if (!match || current === "en") return plain;
var table = MESSAGES[current] && MESSAGES[current].sys;
var template = table && table[match.id];
if (typeof template !== "string") return plain;
var words = MESSAGES[current].sysw || {};
return {
    text: template.replace(/\{(\w+)\}/g, function (all, name) {
      if (!Object.prototype.hasOwnProperty.call(match.params, name)) return all;
      var value = match.params[name];
      return isolate(Object.prototype.hasOwnProperty.call(words, value) ? words[value] : value);
    }),
    english: false
};
}

function formatter(kind, options) {
var id = current + "|" + kind + "|" + JSON.stringify(options || {});
if (!formatters[id]) {
    formatters[id] = kind === "date" ? new Intl.DateTimeFormat(current, options) :
      kind === "relative" ? new Intl.RelativeTimeFormat(current, options) :
      new Intl.NumberFormat(current, options);
}
return formatters[id];
}

function number(value, options) {
if (typeof value !== "number" || !isFinite(value)) return String(value);
return formatter("number", options || { maximumFractionDigits: 3 }).format(value);
}

// Date and time with the time zone they are shown in (the browser's).
function dateTime(iso) {
var ms = Date.parse(iso);
if (!isFinite(ms)) return String(iso);
return formatter("date", { dateStyle: "medium", timeStyle: "long" }).format(new Date(ms));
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

// Only a language whose messages are in can be chosen; otherwise English.
function setLanguage(code) {
current = MESSAGES[code] && listed(code) ? code : "en";
}

function dir() {
var entry = listed(current);
return entry ? entry.dir : "ltr";
}

window.CorvaneI18n = {
LANGUAGES: LANGUAGES,
t: t,
// Every language has English's names, so the shown one answers for all.
has: function (key) { return lookup(MESSAGES[current] || MESSAGES.en, key) !== undefined; },
SYSTEM: SYSTEM,
WORDS: WORDS,
known: known,
sys: sys,
isolate: isolate,
messages: messages,
load: load,
prepare: prepare,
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
