// The interface text tables, checked without a browser: one file per
// language, each holding only its own table; every language has exactly
// English's messages, none empty, each with English's placeholders; every
// message that the page uses exists, and every message is used.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { REPO } from "./lib/harness.mjs";

const WEB = path.join(REPO, "web");
const LANG_DIR = path.join(WEB, "lang");
const languageFile = (code) => readFileSync(path.join(LANG_DIR, code + ".js"), "utf8");
const sandbox = { window: {} };
vm.runInNewContext(readFileSync(path.join(WEB, "i18n.js"), "utf8"), sandbox);
const I = sandbox.window.CorvaneI18n;
// Every language file, run as the page runs it, after i18n.js.
for (const { code } of I.LANGUAGES) vm.runInNewContext(languageFile(code), sandbox);
const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(",");
const ENGLISH = I.messages("en");

test("the language folder holds one file per language, each adding only its own table", () => {
  assert.deepEqual(readdirSync(LANG_DIR).sort(), Array.from(I.LANGUAGES, (l) => l.code + ".js").sort());
  for (const { code } of I.LANGUAGES) {
    // Alone, as the page loads it: before or after i18n.js, whichever arrives first.
    const alone = { window: {} };
    vm.runInNewContext(languageFile(code), alone);
    assert.deepEqual(Object.keys(alone.window.CorvaneMessages), [code], code);
    assert.ok(Object.keys(I.messages(code)).length > 400, `${code}: ${Object.keys(I.messages(code)).length} messages`);
  }
});

test("every language has every message, with English's placeholders", () => {
  assert.deepEqual(Array.from(I.LANGUAGES, (l) => l.code), ["en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"]);
  for (const { code } of I.LANGUAGES) {
    const table = I.messages(code);
    const wrong = [];
    for (const key of Object.keys(ENGLISH)) {
      if (!(key in table)) { wrong.push(`${key}: missing`); continue; }
      if (typeof table[key] !== "string" || !table[key].trim()) wrong.push(`${key}: empty`);
      else if (placeholders(table[key]) !== placeholders(ENGLISH[key])) {
        wrong.push(`${key}: {${placeholders(table[key])}} instead of {${placeholders(ENGLISH[key])}}`);
      }
    }
    for (const key of Object.keys(table)) if (!(key in ENGLISH)) wrong.push(`${key}: not an English message`);
    assert.deepEqual(wrong, [], code);
  }
});

test("the core's texts in English are named by their digest, and those with variable parts are the page's templates", () => {
  const texts = Object.entries(ENGLISH).filter(([key]) => key.startsWith("sys.")).map(([key, text]) => [key.slice(4), text]);
  assert.ok(texts.length >= 80, `${texts.length} texts`);
  for (const [key, text] of texts) {
    assert.equal(I.textKey(text), key, text);
    assert.equal(text.includes("{"), I.TEMPLATES.includes(text), text);
    // Each reads back as itself, with its variable parts filled in.
    assert.equal(I.match(text.replace(/\{(\w+)\}/g, "X")).key, key, text);
  }
  assert.equal(new Set(texts.map(([key]) => key)).size, texts.length);
  assert.deepEqual(Array.from(I.TEMPLATES).filter((text) => !(("sys." + I.textKey(text)) in ENGLISH)), [], "every template is listed in English");
  // English words stand for themselves.
  for (const [key, word] of Object.entries(ENGLISH).filter(([k]) => k.startsWith("sysw."))) assert.equal(word, key.slice(5));
});

test("a text of the core is shown by its template, with its words; any other text as written, in English", () => {
  const cases = [
    // [language, the core's text, shown, English]
    ["en", "DELL U2723QE no longer reported connected", "DELL U2723QE no longer reported connected", false],
    ["ja", "DELL U2723QE no longer reported connected", "DELL U2723QE は接続中として報告されなくなりました", false],
    ["ja", "status: connected → absent", "状態: 接続 → なし", false],
    ["fr", "Synthetic mirror relation: demo-virtual → demo-internal.", "Relation de duplication synthétique : demo-virtual → demo-internal.", false],
    ["fr", "Demo fixtures loaded; no OS evidence.", "Données de démonstration chargées ; aucune preuve du système.", false],
    // A longer template is not taken for a shorter one that its end matches.
    ["es", "Studio Panel connected", "Studio Panel conectada", false],
    ["de", "Live collection started", "Live-Erfassung gestartet", false],
    ["ar", "Block 0 checksum is invalid (sum modulo 256 = 1).", "مجموع التحقق للكتلة 0 غير صالح (باقي قسمة المجموع على 256 = 1).", false],
    ["ar", "virtual flag: True", "علم الافتراضية: نعم", false],
    ["ja", "A text no template knows", "A text no template knows", true],
    ["ja", "Demo fixtures loaded; no OS evidence. ", "Demo fixtures loaded; no OS evidence. ", true]
  ];
  for (const [code, text, shown, english] of cases) {
    I.setLanguage(code);
    const got = I.sys(text);
    // Values set into a translation keep their own direction (isolates).
    assert.deepEqual([got.text.replace(/[\u2068\u2069]/g, ""), got.english], [shown, english], `${code}: ${text}`);
    if (got.text !== text) assert.ok(!/\{|\}/.test(got.text));
  }
  I.setLanguage("fa");
  assert.equal(I.sys("Synthetic mirror relation: demo-virtual → demo-internal.").text, "رابطهٔ بازتاب ساختگی: \u2068demo-virtual\u2069 ← \u2068demo-internal\u2069.");
  I.setLanguage("en");
});

test("t() uses the chosen language, falls back to English, and fills placeholders", () => {
  I.setLanguage("fr");
  assert.equal(I.t("nav.current", { view: "X" }), I.messages("fr")["nav.current"].replace("{view}", "X"));
  assert.notEqual(I.t("nav.current"), ENGLISH["nav.current"]);
  assert.equal(I.t("no.such.message"), "no.such.message");
  I.setLanguage("xx");
  assert.equal(I.language(), "en");
  assert.equal(I.t("skip"), ENGLISH.skip);
});

test("right-to-left languages are fa, he and ar", () => {
  for (const { code, dir } of I.LANGUAGES) {
    I.setLanguage(code);
    assert.equal(I.dir(), dir);
    assert.equal(dir, ["fa", "he", "ar"].includes(code) ? "rtl" : "ltr");
  }
  I.setLanguage("en");
});

test("every message that the page uses exists, and every message is used", () => {
  // The page's scripts: app.js and the views it fetches when first opened.
  const app = ["app.js", "compare.js", "edid.js", "settings.js", "report.js", "trends.js"].map((name) => readFileSync(path.join(WEB, name), "utf8")).join("\n");
  const html = readFileSync(path.join(WEB, "index.html"), "utf8");
  const literal = new Set([
    ...[...app.matchAll(/\bt\("([a-zA-Z0-9_.]+)"/g)].map((m) => m[1]),
    ...[...app.matchAll(/"([a-z][a-zA-Z0-9]*\.[a-zA-Z0-9_.]+)"/g)].map((m) => m[1]),
    ...[...html.matchAll(/data-i18n(?:-aria-label|-title)?="([^"]+)"/g)].map((m) => m[1]),
    ...[...app.matchAll(/"data-i18n": "([^"]+)"/g)].map((m) => m[1])
  ]);
  // Names built from a prefix and a value of the state view or a table.
  const prefixes = [...app.matchAll(/(?:t|labelOr)\("([a-zA-Z0-9_.]+\.)"/g), ...app.matchAll(/"([a-zA-Z0-9_]+(?:\.[a-zA-Z0-9_]+)*\.)" \+/g)]
    .map((m) => m[1]);
  // The core's texts and their words are looked up by i18n.js, by digest
  // and by value; the test above ties each to a text of the core.
  const used = (key) => literal.has(key) || prefixes.some((p) => key.startsWith(p)) || /^sysw?\./.test(key);
  // A literal that starts with a section's name is a message name.
  const sections = new Set(Object.keys(ENGLISH).map((k) => k.split(".")[0]));
  const missing = [...literal].filter((k) => sections.has(k.split(".")[0]) && !k.endsWith(".") && !(k in ENGLISH));
  assert.deepEqual(missing, [], "messages used but not defined");
  assert.deepEqual(Object.keys(ENGLISH).filter((k) => !used(k)), [], "messages defined but never used");
});
