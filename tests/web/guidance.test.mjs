// What a reader is guided by: the "what to do next" card of a first
// collection on this computer (and none in the demo), and the filter boxes of
// the findings and the timeline: reached by their labels, hiding what does not
// hold every word typed, counting what is left, cleared by Escape, kept when
// the view is drawn again. Also in Japanese and Arabic (right to left) at 400
// pixels and at 200 % zoom, with axe.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { loadTexts, startServer, launchBrowser, openPage, showView, audit, serious, screenshotPath } from "./lib/harness.mjs";

const { I, messages } = loadTexts(["en", "ja", "ar"]);
const text = (code, key, values = {}) => messages(code)[key].replace(/\{(\w+)\}/g, (m, k) => values[k] ?? m);

const SIZES = [["at 400 pixels", { viewport: { width: 400, height: 800 } }], ["at 200 % zoom", { viewport: { width: 720, height: 480 }, zoom: 2 }]];
const LANGUAGES = [["ja", "ltr", "ja-JP"], ["ar", "rtl", "ar-EG"]];

// Each item's text and whether it is shown; a hidden item must also take no
// room on the page (no style of the page may show it anyway).
const items = (page, selector) => page.$$eval(selector, (els) => els.map((e) => {
  const hidden = !!e.closest("[hidden]");
  if (hidden && e.getClientRects().length) throw new Error("hidden but drawn: " + e.textContent.slice(0, 60));
  return [e.textContent.toLowerCase(), !hidden];
}));

describe("guidance", () => {
  let demo, live, browser, tab, page;

  before(async () => {
    [demo, live] = await Promise.all([startServer(), startServer({ live: true })]);
    browser = await launchBrowser();
    tab = await openPage(browser, demo.url);
    page = tab.page;
  });

  after(async () => {
    await tab?.close();
    await browser?.close();
    await Promise.all([demo?.stop(), live?.stop()]);
  });

  afterEach(async () => {
    assert.deepEqual(tab.problems.splice(0), [], "console errors");
    assert.deepEqual(await tab.cspViolations(), [], "CSP violations");
  });

  test("a first collection on this computer says what to do next, naming the buttons, and says that it became the baseline once pinned; the demo does not", async () => {
    assert.equal(await page.$$eval("#view-overview .next-steps", (els) => els.length), 0, "demo");
    const first = await openPage(browser, live.url);
    const lines = () => first.page.$$eval("#view-overview .next-steps li", (els) => els.map((e) => e.textContent));
    const rest = [
      text("en", "start.change", { action: text("en", "action.collect") }),
      text("en", "start.try", { demo: text("en", "mode.demo"), import: text("en", "action.import") })
    ];
    try {
      await first.page.waitForSelector("#view-overview .next-steps");
      assert.equal(await first.page.$eval("#view-overview .next-steps h2", (e) => e.textContent), text("en", "start.title"));
      const pinned = await first.page.evaluate(() => fetch("/api/state").then((r) => r.json()).then((st) => st.baseline !== null));
      if (!pinned) {
        assert.deepEqual(await lines(), [text("en", "start.noBaseline", { action: text("en", "action.baseline") }), ...rest]);
        await first.page.click("#btn-baseline");
        await first.page.waitForFunction((t) => document.querySelector("#view-overview .next-steps li")?.textContent === t, text("en", "start.first"));
      }
      assert.deepEqual(await lines(), [text("en", "start.first"), ...rest]);
      // The buttons it names are the toolbar's.
      const said = (await lines()).join(" ");
      for (const id of ["btn-collect", "btn-import"]) assert.ok(said.includes(await first.page.textContent("#" + id)), id);
      assert.deepEqual(first.problems, []);
    } finally {
      await first.close();
    }
  });

  test("the findings filter keeps only findings holding every word, counts them, hides emptied groups, and Escape clears it", async () => {
    await showView(page, "findings");
    const all = await items(page, "#view-findings .finding");
    assert.ok(all.length >= 4);
    const box = page.getByLabel(text("en", "search.findings"));
    // A word of one group only, then two words that only some findings share.
    for (const typed of ["virtual", "indicator  simulated"]) {
      await box.fill(typed);
      const words = typed.split(/\s+/);
      const now = await items(page, "#view-findings .finding");
      const expected = now.map(([t]) => words.every((w) => t.includes(w)));
      assert.deepEqual(now.map(([, shown]) => shown), expected, typed);
      const n = expected.filter(Boolean).length;
      assert.ok(n > 0 && n < all.length, `${typed}: ${n}`);
      assert.equal(await page.textContent("#view-findings .search-box [role=status]"), text("en", "search.count", { n, total: all.length }));
      const groups = await page.$$eval("#view-findings .finding-group", (els) => els.map((g) => [g.hidden, g.querySelectorAll(".finding:not([hidden])").length]));
      for (const [hidden, shown] of groups) assert.equal(hidden, shown === 0, typed);
    }
    // Drawn again (another tier chosen), the words stay and still apply.
    await page.check("#view-findings input[name=findings-filter][value=indicator]");
    await page.waitForFunction(() => document.querySelector("#view-findings input[value=indicator]").checked);
    assert.equal(await box.inputValue(), "indicator  simulated");
    assert.ok((await items(page, "#view-findings .finding")).every(([t, shown]) => shown === (t.includes("indicator") && t.includes("simulated"))));
    await page.check("#view-findings input[name=findings-filter][value=all]");
    await box.focus();
    await page.keyboard.press("Escape");
    assert.equal(await box.inputValue(), "");
    assert.ok((await items(page, "#view-findings .finding")).every(([, shown]) => shown));
    assert.equal(await page.textContent("#view-findings .search-box [role=status]"), "");
  });

  test("the timeline filter keeps only the events holding the words, and hides steps left empty", async () => {
    await showView(page, "timeline");
    const box = page.getByLabel(text("en", "search.timeline"));
    await box.focus();
    await page.keyboard.type("virtual");
    const events = await items(page, "#view-timeline .step .event, #view-timeline .step .finding-change");
    assert.ok(events.some(([, shown]) => shown) && events.some(([, shown]) => !shown));
    for (const [t, shown] of events) assert.equal(shown, t.includes("virtual"), t.slice(0, 80));
    const steps = await page.$$eval("#view-timeline .step", (els) => els.map((s) => [s.hidden, s.querySelectorAll(".event:not([hidden]), .finding-change:not([hidden])").length]));
    assert.ok(steps.some(([hidden]) => hidden));
    for (const [hidden, shown] of steps) assert.equal(hidden, shown === 0);
    await page.keyboard.press("Escape");
    assert.equal(await page.$$eval("#view-timeline .step[hidden], #view-timeline .event[hidden]", (els) => els.length), 0);
  });

  for (const [code, dir, locale] of LANGUAGES) {
    for (const [label, options] of SIZES) {
      test(`in ${code} ${label}: the first-run card and the filters in the page's language, nothing wider than the page, axe clean`, async () => {
        const first = await openPage(browser, live.url, { ...options, locale });
        const other = await openPage(browser, demo.url, { ...options, locale });
        try {
          await first.page.waitForFunction((l) => document.documentElement.lang === l, code);
          assert.equal(await first.page.getAttribute("html", "dir"), dir);
          await first.page.waitForSelector("#view-overview .next-steps");
          // Pinned by the test above.
          assert.equal(await first.page.$eval("#view-overview .next-steps li", (e) => e.textContent), text(code, "start.first"));
          assert.ok((await first.page.textContent("#view-overview .next-steps")).includes(text(code, "action.collect")));
          assert.ok(await first.page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth) <= 1);
          assert.deepEqual(serious(await audit(first.page)), []);
          await first.page.screenshot({ path: screenshotPath(`next-steps-${code}-${label.replace(/\W+/g, "-")}`) });

          const p = other.page;
          await p.waitForFunction((l) => document.documentElement.lang === l, code);
          await showView(p, "findings");
          const box = p.getByLabel(text(code, "search.findings"));
          // A word of the first finding's title as the page shows it.
          const title = await p.$eval("#view-findings .finding-title", (e) => e.textContent);
          const word = title.split(/[\s:：]+/).filter((w) => w.length >= 2)[0] || title;
          await box.fill(word);
          const now = await items(p, "#view-findings .finding");
          const n = now.filter(([, shown]) => shown).length;
          assert.ok(n >= 1);
          for (const [t, shown] of now) assert.equal(shown, t.includes(word.toLowerCase()), word);
          const digits = await p.evaluate(([a, b]) => [window.CorvaneI18n.number(a), window.CorvaneI18n.number(b)], [n, now.length]);
          assert.equal(await p.textContent("#view-findings .search-box [role=status]"), text(code, "search.count", { n: digits[0], total: digits[1] }));
          assert.ok(await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth) <= 1);
          assert.deepEqual(serious(await audit(p)), []);
          await p.screenshot({ path: screenshotPath(`filter-${code}-${label.replace(/\W+/g, "-")}`) });
          await showView(p, "timeline");
          assert.equal(await p.getByLabel(text(code, "search.timeline")).count(), 1);
          assert.deepEqual(serious(await audit(p)), []);
          assert.deepEqual([...first.problems, ...other.problems], []);
        } finally {
          await first.close();
          await other.close();
        }
      });
    }
  }
});
