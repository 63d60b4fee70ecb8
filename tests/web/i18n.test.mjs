// The interface text tables, checked without a browser: every language has
// a text for every key, with the same placeholders as English and its
// section markers in line; every key that the page uses exists; no English
// key is left unused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { REPO } from "./lib/harness.mjs";

const WEB = path.join(REPO, "web");
const sandbox = { window: {} };
vm.runInNewContext(readFileSync(path.join(WEB, "i18n.js"), "utf8"), sandbox);
const I = sandbox.window.CorvaneI18n;
const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(",");

test("all seven languages are complete, with the placeholders of English", () => {
  assert.deepEqual(Array.from(I.LANGUAGES, (l) => l.code), ["en", "fa", "es", "fr", "he", "zh-Hans", "ja"]);
  for (const { code } of I.LANGUAGES) {
    assert.deepEqual(Array.from(I.missing(code)), [], `${code}: keys without text (a line missing or extra before them)`);
    const wrong = [];
    for (const key of I.KEYS) {
      I.setLanguage("en");
      const english = I.t(key);
      I.setLanguage(code);
      const text = I.t(key);
      if (!text.trim()) wrong.push(`${key}: empty`);
      if (placeholders(text) !== placeholders(english)) wrong.push(`${key}: {${placeholders(text)}} instead of {${placeholders(english)}}`);
    }
    assert.deepEqual(wrong, [], code);
  }
  I.setLanguage("en");
});

test("right-to-left languages are fa and he", () => {
  for (const { code, dir } of I.LANGUAGES) {
    I.setLanguage(code);
    assert.equal(I.dir(), dir);
    assert.equal(dir, code === "fa" || code === "he" ? "rtl" : "ltr");
  }
  I.setLanguage("en");
});

test("every key that the page uses exists, and every key is used", () => {
  const app = readFileSync(path.join(WEB, "app.js"), "utf8");
  const html = readFileSync(path.join(WEB, "index.html"), "utf8");
  const literal = new Set([
    ...[...app.matchAll(/\bt\("([a-zA-Z0-9_.]+)"/g)].map((m) => m[1]),
    ...[...app.matchAll(/"([a-z][a-zA-Z0-9]*\.[a-zA-Z0-9_.]+)"/g)].map((m) => m[1]),
    ...[...html.matchAll(/data-i18n(?:-aria-label)?="([^"]+)"/g)].map((m) => m[1]),
    ...[...app.matchAll(/"data-i18n": "([^"]+)"/g)].map((m) => m[1])
  ]);
  // Keys built from a prefix and a value of the state view or a table.
  const prefixes = [...app.matchAll(/(?:t|labelOr)\("([a-zA-Z0-9_.]+\.)"/g), ...app.matchAll(/"([a-zA-Z0-9_]+(?:\.[a-zA-Z0-9_]+)*\.)" \+/g)]
    .map((m) => m[1]);
  const used = (key) => literal.has(key) || prefixes.some((p) => key.startsWith(p));
  const known = new Set(I.KEYS);
  const missing = [...app.matchAll(/\bt\("([a-zA-Z0-9_.]+)"/g)].map((m) => m[1]).filter((k) => !k.endsWith(".") && !known.has(k));
  assert.deepEqual(missing, [], "keys used but not defined");
  assert.deepEqual(Array.from(I.KEYS).filter((k) => !used(k)), [], "keys defined but never used");
});
