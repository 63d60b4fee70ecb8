// The report view, made to be printed or saved as PDF: one document with the
// verdict and gauge, the findings in the findings view's order, every display
// with its EDID summary, the changes, and provenance and time, in the page's
// language; printed, only the document is on paper. Also in Japanese and
// Arabic (right to left) at 400 pixels and at 200 % zoom, with axe.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { loadTexts, showView, apiCall, audit, serious, screenshotPath, openPage, openDashboard, closeDashboard, assertCleanPage } from "./lib/harness.mjs";

const { I, messages } = loadTexts(["en", "ja", "ar"]);
const text = (code, key) => messages(code)[key];

const visible = (page, selector) => page.$eval(selector, (el) => {
  const box = el.getBoundingClientRect();
  return getComputedStyle(el).display !== "none" && box.width > 0 && box.height > 0;
});

describe("report view", () => {
  let server, browser, tab, page, cookie;

  before(async () => ({ server, browser, tab, page, cookie } = await openDashboard()));
  after(() => closeDashboard({ tab, browser, server }));
  afterEach(() => assertCleanPage(tab));

  test("holds the verdict, the findings in the findings view's order, every display, the changes and provenance", async () => {
    const state = (await apiCall(server, cookie, "GET", "/api/state")).body;
    assert.ok(state.findings.length >= 2, "the demo has findings to order");
    await showView(page, "findings");
    const ordered = await page.$$eval("#view-findings .finding-title", (els) => els.map((e) => e.textContent));
    await showView(page, "report");
    const doc = "#view-report .report-doc";
    const parts = await page.$$eval(`${doc} .report-part h2`, (els) => els.map((e) => e.textContent));
    assert.deepEqual(parts, ["report.verdict", "view.findings", "displays.title", "view.changes", "report.provenance"].map((k) => text("en", k)));
    const gauge = await page.$eval(`${doc} svg.gauge title`, (e) => e.textContent);
    assert.equal(typeof state.readiness.score, "number");
    assert.ok(gauge.endsWith(`: ${state.readiness.score} ${text("en", "gauge.outOf100")}`), gauge);
    assert.ok((await page.textContent(doc)).includes(text("en", "level." + state.readiness.level)));
    assert.deepEqual(await page.$$eval(`${doc} .finding h4`, (els) => els.map((e) => e.textContent)), ordered);
    const displays = await page.$$eval(`${doc} .display h3`, (els) => els.map((e) => e.textContent));
    assert.deepEqual(displays, state.snapshot.displays.map((d) => d.name || d.id));
    // Each display with an EDID has its summary; serial numbers stay out.
    const body = await page.textContent(doc);
    for (const d of state.snapshot.displays.filter((x) => x.edid)) assert.ok(body.includes(d.edid.sha256.slice(0, 16)), d.id);
    assert.ok(!body.includes(text("en", "f.identity.serial")), "no serial numbers");
    assert.ok(body.includes(state.snapshot.id) && body.includes(state.baseline.id), "snapshot and baseline ids");
    assert.equal(await page.$$eval(`${doc} .report-part .limitations li`, (els) => els.length), state.readiness.limitations.length);
    const sum = state.comparison.summary;
    assert.ok(body.includes(`${sum.added} added, ${sum.removed} removed, ${sum.changed} changed`), "changes since the baseline");
  });

  test("prints only the document: the button opens the print dialogue, and on paper the page's header, tabs and buttons are gone", async () => {
    await showView(page, "report");
    await page.evaluate(() => { window.__printed = 0; window.print = () => { window.__printed += 1; }; });
    await page.click("#report-print");
    assert.equal(await page.evaluate(() => window.__printed), 1);
    await page.emulateMedia({ media: "print" });
    try {
      for (const hidden of ["#topbar", ".page-footer", "#report-print", "#h-report"]) assert.equal(await visible(page, hidden), false, hidden);
      assert.equal(await visible(page, "#view-report .report-doc svg.gauge"), true);
      const pdf = await page.pdf({ format: "A4" });
      assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
      // Several pages of text and drawing, not an empty sheet.
      assert.ok(pdf.length > 20000, `${pdf.length} bytes`);
      await page.screenshot({ path: screenshotPath("report-print-en"), fullPage: true });
    } finally {
      await page.emulateMedia({ media: "screen" });
    }
  });

  for (const [code, dir, locale] of [["ja", "ltr", "ja-JP"], ["ar", "rtl", "ar-EG"]]) {
    for (const [label, options] of [["at 400 pixels", { viewport: { width: 400, height: 800 } }], ["at 200 % zoom", { viewport: { width: 720, height: 480 }, zoom: 2 }]]) {
      test(`in ${code} ${label}: in the page's language, nothing wider than the page, axe clean`, async () => {
        const other = await openPage(browser, server.url, { ...options, locale });
        const p = other.page;
        try {
          await p.waitForFunction((l) => document.documentElement.lang === l, code);
          assert.equal(await p.getAttribute("html", "dir"), dir);
          await showView(p, "report");
          const body = await p.textContent("#view-report .report-doc");
          for (const key of ["report.title", "report.verdict", "report.provenance", "report.print", "vigilux.limitations"]) {
            assert.ok(body.includes(text(code, key)), `${key}: ${text(code, key)}`);
            assert.ok(!body.includes(text("en", key)), `${key} in English`);
          }
          const wide = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
          assert.ok(wide <= 1, `${wide}px wider than the page`);
          assert.deepEqual(serious(await audit(p)), []);
          await p.screenshot({ path: screenshotPath(`report-${code}-${label.replace(/\W+/g, "-")}`) });
          assert.deepEqual(other.problems, []);
        } finally {
          await other.close();
        }
      });
    }
  }
});
