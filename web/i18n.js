// Interface text in nine languages, the core's own texts translated by
// their known templates, and number and date formatting. A language's
// messages are in lang/<code>.js, which adds its table to
// window.CorvaneMessages; a visit loads only the language it shows
// (preferences.js asks for it from the page head, load() for a later choice).
// English is the source: a translation has exactly its names and placeholders
// (tests/web/i18n.test.mjs checks). To translate: copy lang/en.js and
// lang/capture/en.js, change the texts, and add the code below, in
// preferences.js, in the core's LANGUAGES and in the server's page files.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs (see .editorconfig), like app.js: the first load has a size budget.

var LANGUAGES = [
	{ code: "en", name: "English", dir: "ltr" },
	{ code: "fa", name: "فارسی", dir: "rtl" },
	{ code: "es", name: "Español", dir: "ltr" },
	{ code: "fr", name: "Français", dir: "ltr" },
	{ code: "he", name: "עברית", dir: "rtl" },
	{ code: "zh-Hans", name: "简体中文", dir: "ltr" },
	{ code: "ja", name: "日本語", dir: "ltr" },
	{ code: "de", name: "Deutsch", dir: "ltr" },
	{ code: "ar", name: "العربية", dir: "rtl" }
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
// comes from LANGUAGES ("capture/" before it for a capture file).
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
var own = Function.call.bind(Object.prototype.hasOwnProperty);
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
	return own(params, name) ? String(params[name]) : all;
});
}

// The core's own texts (the API keeps them exact, in English) are shown in
// their translation, section "sys" of a language file; a text that has none
// is shown as the core wrote it, in English. lang/en.js and capture/en.js
// list each known text by name: a short digest of the English (FNV-1a, base
// 36), so that the page carries no copy of them. Texts with variable parts
// are matched by these templates (and capture files'), braces marking the
// parts; a part that is a word of section "sysw" is translated too.
var TEMPLATES = [
"{name} connected",
"{name} no longer reported connected",
"{name} profile added",
"{name} profile removed",
"{name} profile updated",
"{name} settings changed",
"{name} layout changed",
"{name} reported virtual",
"status: {before} → {after}",
"source: {source}",
"provenance: {provenance}",
"{n} differing byte offsets",
"virtual: {before} → {after}",
"Simulated recording-capable executable basename: {app}. App presence does not establish active recording.",
"Simulated sharing-capable executable basename: {app}. App presence does not establish active sharing.",
"Synthetic mirror relation: {from} → {to}.",
"{name}: live and cached profiles differ",
"descriptor SHA-256: {digest}",
"cached SHA-256: {digest}",
"{name}: profile validation failed",
"Block {n} checksum is invalid (sum modulo 256 = {sum}).",
"{name}: virtual display reported",
"collector source: {source}",
"virtual flag: {value}",
"{name}: active mode differs from profile preference",
"preferred: {mode} Hz",
"active: {mode} Hz",
"rotation: {degrees}°",
"tolerance: {px} pixels / {hz} Hz",
"manufacturer/product/serial: {key}",
"connected records: {ids}",
"{name}: differs from baseline",
"record: {status}",
"{n} changed readable fields"
];
var patterns = null;

function textKey(text) {
var hash = 0x811c9dc5;
for (var i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
return (hash >>> 0).toString(36);
}

// Longest first, so that a longer template is not shadowed by a shorter one
// that its end matches.
function compile() {
patterns = TEMPLATES.map(function (text) {
	var names = [];
	var source = text.replace(/[.*+?^$()|[\]\\]/g, "\\$&").replace(/\{(\w+)\}/g, function (all, name) {
		names.push(name);
		return "(.+?)";
	});
	return { key: textKey(text), names: names, re: new RegExp("^" + source + "$"), size: text.length };
}).sort(function (a, b) { return b.size - a.size; });
}

// A text's name and variable parts: those of the template it matches, else
// its own digest and none.
function match(text) {
text = text == null ? "" : String(text);
if (!patterns) compile();
for (var i = 0; i < patterns.length; i++) {
	var m = patterns[i].re.exec(text);
	if (!m) continue;
	var params = {};
	patterns[i].names.forEach(function (name, k) { params[name] = m[k + 1]; });
	return { key: patterns[i].key, params: params };
}
return { key: textKey(text), params: {} };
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
var table = current !== "en" && MESSAGES[current] && MESSAGES[current].sys;
if (!table) return plain;
var found = match(text);
var template = table[found.key];
if (typeof template !== "string") {
	var code = current;
	if (!added[code] && CAPTURE.test(text)) {
		added[code] = request("capture/" + code).then(function (ok) { if (ok) redraw(); else added[code] = null; });
	}
	return plain;
}
var words = MESSAGES[current].sysw || {};
return {
	text: template.replace(/\{(\w+)\}/g, function (all, name) {
		if (!own(found.params, name)) return all;
		var value = found.params[name];
		return isolate(own(words, value) ? words[value] : value);
	}),
	english: false
};
}

// The live capture monitor's lines (none in the demo): translated in
// lang/capture/<code>.js, fetched when one is first shown (again after a
// failure); in English until it has added its texts, then drawn again.
var CAPTURE = /capture|screenshot|executable|clipboard|folder/i;
var added = {};
var redraw = function () {};

function addTexts(code, texts) {
["sys", "sysw"].forEach(function (k) { Object.assign(MESSAGES[code][k], texts[k]); });
texts.templates.forEach(function (x) { if (TEMPLATES.indexOf(x) < 0) TEMPLATES.push(x); });
patterns = null;
added[code] = true;
}

// Made once per language and options, when first needed (or by
// prepareFormats below), and kept.
function formatter(kind, options, code) {
var language = code || current;
var id = language + "|" + kind + "|" + JSON.stringify(options || {});
if (!formatters[id]) {
	formatters[id] = kind === "date" ? new Intl.DateTimeFormat(language, options) :
		kind === "relative" ? new Intl.RelativeTimeFormat(language, options) :
		new Intl.NumberFormat(language, options);
}
return formatters[id];
}

var NUMBER = { maximumFractionDigits: 3 };
var DATE_TIME = { dateStyle: "medium", timeStyle: "long" };
var RELATIVE = { numeric: "auto" };

// A page's first date or number formatter costs tens of milliseconds (the
// browser loads its locale data then), and the first view shows numbers,
// dates and ages. Made right after the first paint, most often while the
// page still waits for app.js, its texts or the state view, they are ready
// when the first view is drawn instead of holding it up.
function prepareFormats(code) {
if (!listed(code) || !window.Intl || !Intl.RelativeTimeFormat) return;
try {
	formatter("number", NUMBER, code);
	formatter("date", DATE_TIME, code);
	formatter("relative", RELATIVE, code);
} catch (e) { /* made again when first used */ }
}
if (window.CorvaneFirstLanguage && window.requestAnimationFrame) {
var firstCode = window.CorvaneFirstLanguage.code;
requestAnimationFrame(function () { setTimeout(function () { prepareFormats(firstCode); }, 0); });
}

function number(value, options) {
if (typeof value !== "number" || !isFinite(value)) return String(value);
return formatter("number", options || NUMBER).format(value);
}

// Date and time with the time zone they are shown in (the browser's).
function dateTime(iso) {
var ms = Date.parse(iso);
if (!isFinite(ms)) return String(iso);
return formatter("date", DATE_TIME).format(new Date(ms));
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
		return formatter("relative", RELATIVE).format(Math.round(seconds / units[i][2]), units[i][1]);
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
TEMPLATES: TEMPLATES,
textKey: textKey,
match: match,
sys: sys,
CAPTURE: CAPTURE,
addTexts: addTexts,
onTexts: function (fn) { redraw = fn; },
isolate: isolate,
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
