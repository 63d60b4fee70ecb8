// Languages in the browser: a first visit fetches only its own language's
// file and is drawn in it; choosing another language loads that file and
// draws the page again (Persian and Arabic right to left), the gauge's note
// included; a language file that cannot
// be loaded leaves a working page in English that says so, and a later
// choice asks for the file again. Screenshots go to the screenshot folder.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadTexts, startServer, launchBrowser, openPage, showView, screenshotPath, audit, serious } from "./lib/harness.mjs";

// The texts the page should show, read from the language files themselves.
const { I, messages } = loadTexts("all");
const text = (code, key) => messages(code)[key];

const languageRequests = (tab) => tab.requests.filter((p) => p.startsWith("/lang/"));
// What the page shows of a language: the static text, a drawn view's text,
// and the document's language and direction.
const shown = (page) => page.evaluate(() => ({
  lang: document.documentElement.lang,
  dir: document.documentElement.dir,
  direction: getComputedStyle(document.querySelector(".masthead-row")).direction,
  nav: document.querySelector(".views-nav a[data-view=overview]").textContent,
  heading: document.getElementById("h-overview").textContent,
  gauge: document.querySelector("#view-overview .gauge-card")?.textContent ?? null,
  note: document.querySelector("#view-overview .level-summary")?.textContent ?? null,
  prefs: document.querySelector("#view-settings .prefs-card h2, #view-settings .prefs-card h3")?.textContent ?? null
}));
const FAILED_LOAD = /Failed to load resource/;

describe("languages", () => {
  let browser;
  const servers = [];
  // A core of its own for each test: a language chosen in one test is stored
  // by the core and would be the next test's first language.
  const fresh = async () => {
    const server = await startServer();
    servers.push(server);
    return server;
  };
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    for (const server of servers) await server.stop();
  });

  const cases = [
    { locale: "en-GB", code: "en", dir: "ltr" },
    { locale: "ja-JP", code: "ja", dir: "ltr" },
    { locale: "fa-IR", code: "fa", dir: "rtl" },
    { locale: "de-DE", code: "de", dir: "ltr" },
    { locale: "ar-EG", code: "ar", dir: "rtl" }
  ];
  // The gauge's note is the core's text, shown in the page's language.
  const DEMO_NOTE = "These signals are simulated. They do not describe this computer.";
  const note = (code) => code === "en" ? DEMO_NOTE : text(code, "sys." + I.textKey(DEMO_NOTE)).replace(/[\u2068\u2069]/g, "");
  for (const { locale, code, dir } of cases) {
    test(`a first visit in ${locale} fetches lang/${code}.js and no other language, and is drawn in it`, async () => {
      const tab = await openPage(browser, (await fresh()).url, { locale });
      await tab.page.waitForSelector("#view-overview .display-card");
      assert.deepEqual(languageRequests(tab), [`/lang/${code}.js`]);
      const s = await shown(tab.page);
      assert.equal(s.lang, code);
      assert.equal(s.dir, dir);
      assert.equal(s.direction, dir);
      assert.equal(s.nav, text(code, "view.overview"));
      assert.equal(s.heading, text(code, "view.overview"));
      assert.ok(s.gauge.includes(text(code, "gauge.title")), s.gauge);
      assert.equal(s.note, note(code));
      assert.deepEqual(tab.problems, []);
      assert.deepEqual(await tab.cspViolations(), []);
      await tab.close();
    });
  }

  test("switching English → Japanese → Persian loads each file once and draws the page again in it", async () => {
    const tab = await openPage(browser, (await fresh()).url);
    const page = tab.page;
    await showView(page, "settings");
    const prefsTitle = await page.textContent("#view-settings .prefs-card h2, #view-settings .prefs-card h3");
    assert.equal(prefsTitle, text("en", "prefs.title"));
    for (const { code, dir } of [{ code: "ja", dir: "ltr" }, { code: "fa", dir: "rtl" }]) {
      await page.selectOption("#view-settings select", code);
      await page.waitForFunction((c) => document.documentElement.lang === c, code);
      const s = await shown(page);
      assert.equal(s.dir, dir, code);
      assert.equal(s.direction, dir, code);
      assert.equal(s.nav, text(code, "view.overview"), code);
      // Drawn views, not only the static text, are in the new language.
      assert.equal(s.prefs, text(code, "prefs.title"), code);
      assert.ok(s.gauge.includes(text(code, "gauge.title")), `${code}: ${s.gauge}`);
      assert.equal(await page.inputValue("#view-settings select"), code);
      assert.deepEqual(serious(await audit(page)), [], code);
      await page.screenshot({ path: screenshotPath(`language-switched-${code}`), fullPage: false });
    }
    // Back to English and to Japanese again: tables already in are not fetched twice.
    for (const code of ["en", "ja", "en"]) {
      await page.selectOption("#view-settings select", code);
      await page.waitForFunction((c) => document.documentElement.lang === c, code);
      assert.equal((await shown(page)).nav, text(code, "view.overview"));
    }
    assert.deepEqual(languageRequests(tab), ["/lang/en.js", "/lang/ja.js", "/lang/fa.js"]);
    assert.equal((await shown(page)).dir, "ltr");
    assert.deepEqual(tab.problems, []);
    assert.deepEqual(await tab.cspViolations(), []);
    await tab.close();
  });

  const refuse = (code) => (context) => context.route(`**/lang/${code}.js`, (route) => route.fulfill({ status: 404, body: "" }));
  const failures = [
    { name: "a first visit in Japanese whose file fails", locale: "ja-JP", code: "ja", language: "Japanese" },
    { name: "a switch to Persian whose file fails", locale: "en-GB", code: "fa", language: "Persian", switchTo: true }
  ];
  for (const { name, locale, code, language, switchTo } of failures) {
    test(`${name} leaves the page in English, says so, and a later choice loads it`, async () => {
      const tab = await openPage(browser, (await fresh()).url, { locale, prepare: refuse(code) });
      const page = tab.page;
      await page.waitForSelector("#view-overview .display-card");
      if (switchTo) {
        await showView(page, "settings");
        await page.selectOption("#view-settings select", code);
      }
      const notice = text("en", "prefs.languageFailed").replace("{language}", language);
      await page.waitForFunction((t) => [...document.querySelectorAll("#alerts .alert p")].some((p) => p.textContent === t), notice);
      const s = await shown(page);
      assert.equal(s.lang, "en");
      assert.equal(s.dir, "ltr");
      assert.equal(s.direction, "ltr");
      assert.equal(s.nav, text("en", "view.overview"));
      assert.ok(s.gauge.includes(text("en", "gauge.title")), s.gauge);
      // The page still works: the replay moves on.
      const before = await page.textContent("#replay-text");
      assert.match(before, /^Snapshot \d+ of \d+/);
      await page.click("#replay-prev");
      await page.waitForFunction((b) => document.getElementById("replay-text").textContent !== b, before);
      assert.match(await page.textContent("#replay-text"), /^Snapshot \d+ of \d+/);
      await page.screenshot({ path: screenshotPath(`language-failed-${code}`), fullPage: false });
      assert.deepEqual(tab.problems.filter((p) => !FAILED_LOAD.test(p)), []);
      assert.deepEqual(await tab.cspViolations(), []);

      // Once the file can be had, choosing the language again loads it.
      await tab.context.unroute(`**/lang/${code}.js`);
      await showView(page, "settings");
      await page.selectOption("#view-settings select", "en");
      await page.selectOption("#view-settings select", code);
      await page.waitForFunction((c) => document.documentElement.lang === c, code);
      assert.equal((await shown(page)).nav, text(code, "view.overview"));
      assert.equal(languageRequests(tab).filter((p) => p === `/lang/${code}.js`).length, 2);
      await tab.close();
    });
  }
});
