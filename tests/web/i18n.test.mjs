// The interface text tables, checked without a browser: one file per
// language, each holding only its own table, and one per language with the
// capture monitor's lines, fetched when one is first shown; every language
// has exactly English's messages and capture lines, none empty, each with
// English's placeholders; every message that the page uses exists, and every
// message is used.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { REPO, loadTexts } from "./lib/harness.mjs";

const WEB = path.join(REPO, "web");
const LANG_DIR = path.join(WEB, "lang");
const languageFile = (code) => readFileSync(path.join(LANG_DIR, code + ".js"), "utf8");
const captureFile = (code) => readFileSync(path.join(LANG_DIR, "capture", code + ".js"), "utf8");
// Every language file and every capture file, run as the page runs them,
// after i18n.js; and the language files alone, as a first visit has them.
const { I, messages } = loadTexts("all", { capture: true });
const first = loadTexts("all");
const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(",");
const ENGLISH = messages("en");
// A capture file's own table: what it hands to i18n.js, run alone.
const captureTable = (code) => {
  const calls = [];
  vm.runInNewContext(captureFile(code), { window: { CorvaneI18n: { addTexts: (...args) => calls.push(args) } } });
  assert.equal(calls.length, 1, code);
  assert.equal(calls[0][0], code);
  return calls[0][1];
};
const CAPTURE_EN = captureTable("en");

test("the language folder holds one file per language, each adding only its own table, and a capture folder with one per language", () => {
  const entries = readdirSync(LANG_DIR, { withFileTypes: true });
  assert.deepEqual(entries.filter((e) => e.isFile()).map((e) => e.name).sort(), Array.from(I.LANGUAGES, (l) => l.code + ".js").sort());
  assert.deepEqual(entries.filter((e) => !e.isFile()).map((e) => e.name), ["capture"]);
  assert.deepEqual(readdirSync(path.join(LANG_DIR, "capture")).sort(), Array.from(I.LANGUAGES, (l) => l.code + ".js").sort());
  for (const { code } of I.LANGUAGES) {
    // Alone, as the page loads it: before or after i18n.js, whichever arrives first.
    const alone = { window: {} };
    vm.runInNewContext(languageFile(code), alone);
    assert.deepEqual(Object.keys(alone.window.CorvaneMessages), [code], code);
    assert.ok(Object.keys(first.messages(code)).length > 400, `${code}: ${Object.keys(first.messages(code)).length} messages`);
    // A capture file adds its language's lines and nothing else.
    assert.deepEqual(Object.keys(captureTable(code)).sort(), ["sys", "sysw", "templates"], code);
  }
});

test("every language has every capture line of English's, with the same variable parts; the lines are not in the first load", () => {
  const english = Object.entries(CAPTURE_EN.sys);
  assert.equal(english.length, 16);
  // Named by their digest; the templates are those with variable parts,
  // each with its parts' names.
  for (const [key, text] of english) assert.equal(I.textKey(text), key, text);
  assert.deepEqual([...CAPTURE_EN.templates].sort(), english.map(([, text]) => text).filter((text) => text.includes("{")).sort());
  assert.equal(CAPTURE_EN.templates.length, 7);
  for (const word of Object.keys(CAPTURE_EN.sysw)) assert.equal(CAPTURE_EN.sysw[word], word);
  for (const { code } of I.LANGUAGES) {
    const table = captureTable(code);
    assert.deepEqual([...table.templates], [...CAPTURE_EN.templates], code);
    assert.deepEqual(Object.keys(table.sys).sort(), english.map(([key]) => key).sort(), code);
    assert.deepEqual(Object.keys(table.sysw).sort(), Object.keys(CAPTURE_EN.sysw).sort(), code);
    for (const [key, text] of english) {
      assert.ok(table.sys[key].trim(), `${code}: ${key}`);
      assert.equal(placeholders(table.sys[key]), placeholders(text), `${code}: ${key}`);
    }
    for (const word of Object.keys(table.sysw)) assert.ok(table.sysw[word].trim(), `${code}: ${word}`);
    // The language file itself carries none of them.
    const own = first.messages(code);
    assert.deepEqual(english.filter(([key]) => ("sys." + key) in own).map(([key]) => key), [], code);
    assert.deepEqual(Object.keys(table.sysw).filter((word) => ("sysw." + word) in own), [], code);
  }
  assert.deepEqual([...CAPTURE_EN.templates].filter((text) => first.I.TEMPLATES.includes(text)), []);
  // Each line, its parts filled in, is one that asks for the capture file.
  for (const [, text] of english) assert.ok(I.CAPTURE.test(text.replace(/\{\w+\}/g, "x")), text);
});

test("a capture line is shown in English until its language's capture file is in, which is asked for once, then again after a failure", async () => {
  const { I: page, sandbox } = loadTexts(["en", "ja"]);
  // The page's head, as far as i18n.js uses it: each script asked for.
  const scripts = [];
  sandbox.document = {
    createElement: () => ({ remove() {} }),
    head: { append: (script) => scripts.push(script) }
  };
  let drawn = 0;
  page.onTexts(() => { drawn += 1; });
  const LINE = "Executable-name metadata monitoring is disabled.";
  const KNOWN = "Executable-name metadata is unavailable (OSError). A failed probe cannot establish that recording, sharing or remote access is absent.";
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  page.setLanguage("en");
  assert.deepEqual({ ...page.sys(LINE) }, { text: LINE, english: false });
  page.setLanguage("ja");
  // Texts the tables know and texts of other kinds ask for nothing.
  page.sys("status: connected → absent");
  page.sys("A text no template knows");
  assert.deepEqual(scripts, []);
  assert.deepEqual({ ...page.sys(LINE) }, { text: LINE, english: true });
  page.sys(KNOWN);
  assert.deepEqual(scripts.map((s) => s.src), ["lang/capture/ja.js"]);
  // It could not be had: the next line shown asks again.
  scripts[0].onerror();
  await settle();
  assert.equal(drawn, 0);
  page.sys(LINE);
  assert.deepEqual(scripts.map((s) => s.src), ["lang/capture/ja.js", "lang/capture/ja.js"]);
  // It runs, then has loaded: the page is drawn again, with the lines translated.
  vm.runInNewContext(captureFile("ja"), sandbox);
  scripts[1].onload();
  await settle();
  assert.equal(drawn, 1);
  assert.deepEqual({ ...page.sys(LINE) }, { text: captureTable("ja").sys[I.textKey(LINE)], english: false });
  assert.equal(page.sys(KNOWN).text, "実行ファイル名のメタデータは利用できません（\u2068OSError\u2069）。取得に失敗した確認からは、録画、共有、リモートアクセスがないとは確定できません。");
  // A line no template knows stays English and asks for nothing more.
  assert.equal(page.sys("Known screenshot executable name(s) observed: grim").english, true);
  assert.equal(scripts.length, 2);
  page.setLanguage("en");
});

test("every language has every message, with English's placeholders", () => {
  assert.deepEqual(Array.from(I.LANGUAGES, (l) => l.code), ["en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"]);
  for (const { code } of I.LANGUAGES) {
    const table = messages(code);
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
    // The capture monitor's lines: counts, times, names and failure kinds
    // kept, an executable's kind in the language's words.
    ["de", "Known screenshot executable name(s) observed: flameshot, gnome-screenshot. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
      "Bekannte Programmnamen beobachtet (Bildschirmfoto-Programme): flameshot, gnome-screenshot. Dass eine Anwendung geöffnet ist, belegt keine Aufnahme, keine Freigabe und keine aktive Fernsitzung. Argumente, Benutzernamen und Fenstertitel werden nicht gespeichert.", false],
    ["fr", "No allowlisted remote-access-capable executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
      "Aucun nom d’exécutable de la liste observé (outils d’accès à distance). Les applications renommées, la capture par le navigateur, les composants en arrière-plan et les outils hors liste peuvent échapper à la détection ; ce n’est pas une observation négative globale.", false],
    ["es", "Executable-name metadata is unavailable (MemoryError). A failed probe cannot establish that recording, sharing or remote access is absent.",
      "Los metadatos de nombres de ejecutables no están disponibles (MemoryError). Una comprobación fallida no puede demostrar que no haya grabación, uso compartido ni acceso remoto.", false],
    ["he", "12 clipboard image-format change(s) in the recent window. Last observed: 2026-12-18T09:00:00Z. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read.",
      "שינויים של הלוח לתבנית תמונה בפרק הזמן האחרון: 12. נצפה לאחרונה: 2026-12-18T09:00:00Z. תמונה רגילה שהועתקה נותנת אותו אות; אין בכך הוכחה לצילום מסך. תוכן הלוח לעולם אינו נקרא.", false],
    ["fa", "Clipboard format/sequence metadata is unavailable (ValueError). No clipboard data is read. Clipboard-only captures remain unknown.",
      "فرادادهٔ قالب و شمارهٔ ترتیب کلیپ‌بورد در دسترس نیست (ValueError). هیچ دادهٔ کلیپ‌بوردی خوانده نمی‌شود. ضبط‌هایی که فقط به کلیپ‌بورد می‌روند ناشناخته می‌مانند.", false],
    ["zh-Hans", "4 new or changed screenshot-like image artifact(s) in the recent window; 2 carry an optional screenshot metadata marker. Last observed: 2026-12-18T09:00:00Z. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
      "近期窗口内新增或更改的截图类图像文件：4 个；其中 2 个带有可选的截图元数据标记。最近一次观察到：2026-12-18T09:00:00Z。这些文件可能经过复制、重命名或编辑。这并不能证明在此截取了屏幕。不保留名称、路径和图像内容。", false],
    ["de", "Known screenshot executable name(s) observed: grim", "Known screenshot executable name(s) observed: grim", true],
    // A remark on a line is shown with the line in its translation, or not at all.
    ["ja", "Known sharing-capable executable name(s) observed: zoom.exe, teams.exe. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
      "既知の実行ファイル名（共有可能）を検出: zoom.exe, teams.exe。アプリケーションが開いていても、キャプチャ、共有、リモートセッションが行われている証拠にはなりません。引数、ユーザー名、ウィンドウタイトルは保持しません。プロセス名の一覧は不完全です。保護された項目は不明のままです。", false],
    ["ar", "Collector restarted. The process-name inventory is partial; protected entries remain unknown.",
      "Collector restarted. The process-name inventory is partial; protected entries remain unknown.", true],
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
  assert.equal(I.t("nav.current", { view: "X" }), messages("fr")["nav.current"].replace("{view}", "X"));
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
