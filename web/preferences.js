// Interface preferences: theme, contrast, language, text size, motion and
// link underlining. Loaded before the first paint, so it applies the last
// known choice from this browser at once; the core's stored preferences
// (which the state view carries) take over as soon as they arrive.
"use strict";
(function () {
// Not indented, like the other scripts: the first load has a size budget.
// The dashboard's first question to the core, asked before anything else
// so that the answer travels while the other page files load (app.js takes
// it up). The first view waits for it: it goes ahead of the page's images.
if (window.fetch) {
  window.CorvaneFirstState = fetch("/api/state", { cache: "no-store", credentials: "same-origin", priority: "high" });
  window.CorvaneFirstState.catch(function () { /* app.js reports it */ });
}

var STORE_KEY = "corvane.interface_preferences";
var LANGUAGES = ["en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"];
var RTL = { fa: true, he: true, ar: true };
var FIELDS = {
  theme: ["system", "light", "dark"],
  contrast: ["system", "normal", "high"],
  language: LANGUAGES,
  textScale: [1, 1.15, 1.3],
  reduceMotion: ["system", "on", "off"],
  underlineLinks: [false, true]
};
var root = document.documentElement;
var current = {};
// The language whose texts are on the page, once app.js has them; until
// then the chosen one, so that direction is right from the first paint.
var shown = null;
var listeners = [];
var media = {
  dark: matchMedia("(prefers-color-scheme: dark)"),
  contrast: matchMedia("(prefers-contrast: more)"),
  motion: matchMedia("(prefers-reduced-motion: reduce)")
};

// Keeps only the members the core would accept, so that a damaged local
// copy can never put the page into a state the core would refuse.
function clean(value) {
  var result = {};
  if (!value || typeof value !== "object") return result;
  Object.keys(FIELDS).forEach(function (key) {
    if (!(key in value)) return;
    var allowed = FIELDS[key];
    for (var i = 0; i < allowed.length; i++) {
      if (allowed[i] === value[key]) { result[key] = value[key]; return; }
    }
  });
  return result;
}

function browserLanguage() {
  var wanted = (navigator.languages && navigator.languages.length) ? navigator.languages : [navigator.language || "en"];
  for (var i = 0; i < wanted.length; i++) {
    var tag = String(wanted[i] || "").toLowerCase();
    if (tag.indexOf("zh") === 0) {
      // Traditional Chinese readers get Simplified rather than nothing.
      return "zh-Hans";
    }
    for (var j = 0; j < LANGUAGES.length; j++) {
      var code = LANGUAGES[j].toLowerCase();
      if (tag === code || tag.indexOf(code + "-") === 0) return LANGUAGES[j];
    }
  }
  return "en";
}

function resolved(prefs) {
  var p = prefs || current;
  var theme = p.theme === "light" || p.theme === "dark" ? p.theme : (media.dark.matches ? "dark" : "light");
  var contrast = p.contrast === "high" || p.contrast === "normal" ? p.contrast : (media.contrast.matches ? "high" : "normal");
  var motion = p.reduceMotion === "on" ? "reduce" : p.reduceMotion === "off" ? "full" : (media.motion.matches ? "reduce" : "full");
  var language = p.language || browserLanguage();
  return {
    theme: theme,
    contrast: contrast,
    motion: motion,
    language: language,
    dir: RTL[language] ? "rtl" : "ltr",
    textScale: typeof p.textScale === "number" ? p.textScale : 1,
    underlineLinks: p.underlineLinks === true
  };
}

function paint() {
  var r = resolved();
  root.setAttribute("data-theme", r.theme);
  root.setAttribute("data-contrast", r.contrast);
  root.setAttribute("data-motion", r.motion);
  root.setAttribute("data-underline", r.underlineLinks ? "on" : "off");
  root.style.setProperty("--text-scale", String(r.textScale));
  var language = shown || r.language;
  root.setAttribute("lang", language);
  root.setAttribute("dir", RTL[language] ? "rtl" : "ltr");
  return r;
}

function remember() {
  try { localStorage.setItem(STORE_KEY, JSON.stringify(current)); } catch (e) { /* storage may be off */ }
}

// Replaces the whole set (used with the core's stored object) or lays a
// partial update over it; either way the page changes at once.
function apply(prefs, options) {
  var opts = options || {};
  var next = opts.merge ? Object.assign({}, current, clean(prefs)) : clean(prefs);
  var before = JSON.stringify(resolved());
  current = next;
  remember();
  var r = paint();
  if (JSON.stringify(r) !== before || opts.notify) {
    listeners.forEach(function (fn) { fn(r); });
  }
  return r;
}

function onSystemChange() {
  var r = paint();
  listeners.forEach(function (fn) { fn(r); });
}
Object.keys(media).forEach(function (k) {
  media[k].addEventListener("change", onSystemChange);
});

try {
  current = clean(JSON.parse(localStorage.getItem(STORE_KEY) || "{}"));
} catch (e) {
  current = {};
}
var first = paint();

// The chosen language's texts (lang/<code>.js, the code one of LANGUAGES),
// asked for now so that they travel with the other page files; i18n.js
// takes the request up. A script element, as the page's policy allows
// scripts from its own origin only.
window.CorvaneFirstLanguage = {
  code: first.language,
  loaded: new Promise(function (resolve) {
    var script = document.createElement("script");
    script.src = "lang/" + first.language + ".js";
    // Added by script, it would count as an optional one and wait behind
    // the page's other files; the first view needs it as much as app.js.
    script.fetchPriority = "high";
    script.onload = function () { resolve(true); };
    script.onerror = function () { script.remove(); resolve(false); };
    document.head.append(script);
  })
};

window.CorvanePreferences = {
  FIELDS: FIELDS,
  LANGUAGES: LANGUAGES,
  get: function () { return Object.assign({}, current); },
  resolved: function () { return resolved(); },
  apply: apply,
  // Sets the page's lang and dir to the language actually shown, which
  // differs from the chosen one when that one's texts could not be loaded.
  showLanguage: function (code) {
    shown = LANGUAGES.indexOf(code) >= 0 ? code : null;
    paint();
  },
  onChange: function (fn) { listeners.push(fn); }
};
})();
