// Charts over time on the timeline and in a display's detail: the gauge score
// and the changes of each saved snapshot of the session so far, drawn in SVG
// with a table of the same figures; a display's history, when it was reported
// and how its mode changed. Also in Japanese and Arabic (right to left, time
// drawn toward the left) at 400 pixels and at 200 % zoom, with axe.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { loadTexts, showView, apiCall, audit, serious, screenshotPath, openPage, openDashboard, closeDashboard, assertCleanPage } from "./lib/harness.mjs";

const { I, messages } = loadTexts(["en", "ja", "ar"]);
const text = (code, key) => messages(code)[key];

describe("charts over time", () => {
  let server, browser, tab, page, cookie;

  before(async () => ({ server, browser, tab, page, cookie } = await openDashboard()));
  after(() => closeDashboard({ tab, browser, server }));
  afterEach(() => assertCleanPage(tab));

  // The table beside the score chart, as [score, changes] per row, oldest first.
  async function chartTable() {
    await page.waitForSelector("#view-timeline .trends-table", { state: "attached" });
    return page.$$eval("#view-timeline .trends-table tbody tr", (rows) => rows.map((r) => [r.cells[1].textContent, r.cells[2].textContent]));
  }

  test("the score chart and its table follow the replay: the core's score and the timeline's events of each snapshot so far", async () => {
    const trends = (await apiCall(server, cookie, "GET", "/api/trends")).body;
    assert.deepEqual(trends.map((r) => r.id), ["demo-5", "demo-4", "demo-3", "demo-2", "demo-1", "demo-0"]);
    assert.ok(new Set(trends.map((r) => r.score)).size >= 2, "the demo's score changes over the session");
    for (const index of [3, 5]) {
      const state = (await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index })).body;
      await page.waitForFunction((i) => document.getElementById("replay-range").value === String(i), index);
      await showView(page, "timeline");
      const so = trends.slice().reverse().slice(0, index + 1);
      const events = (id) => state.events.filter((e) => e.snapshot_id === id).length;
      await page.waitForFunction((n) => document.querySelectorAll("#view-timeline .trends-table tbody tr").length === n, so.length);
      assert.deepEqual(await chartTable(), so.map((r) => [String(r.score), String(events(r.id))]), `index ${index}`);
      assert.equal(await page.$$eval("#view-timeline .trends-card circle.score-dot", (els) => els.length), so.length);
      assert.equal(await page.$$eval("#view-timeline .trends-card rect.bar", (els) => els.length), so.filter((r) => events(r.id)).length);
      const title = await page.$eval("#view-timeline .trends-card svg title", (e) => e.textContent);
      const scores = so.map((r) => r.score);
      assert.ok(title.includes(`${so.length} saved snapshots`) && title.includes(`score from ${Math.min(...scores)} to ${Math.max(...scores)}`), title);
      // The current snapshot is marked in the table.
      assert.equal(await page.$eval("#view-timeline .trends-table tr[aria-current=true] time", (e) => e.getAttribute("datetime")), so[so.length - 1].captured_at);
    }
  });

  test("a display's history: the snapshots of the session so far that report it, and each change of its status or mode", async () => {
    const all = (await apiCall(server, cookie, "GET", "/api/trends")).body.slice().reverse();
    // [replay index, display, snapshots that report it, changes, a text among its rows]
    for (const [index, id, seen, changes, shown] of [[4, "demo-virtual", 3, 1, "1920 × 1080"], [4, "demo-internal", 5, 0, "2560 × 1600"],
      [5, "demo-dp1", 6, 2, "30 Hz"]]) {
      await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index });
      await page.waitForFunction((i) => document.getElementById("replay-range").value === String(i), index);
      const trends = all.slice(0, index + 1);
      assert.equal(trends.filter((r) => r.displays.some((d) => d.id === id)).length, seen, id);
      await page.evaluate((target) => { location.hash = "#displays/" + encodeURIComponent(target); }, id);
      const article = `#view-displays article:has([data-anchor="${id}"]) .display-history`;
      await page.waitForSelector(article, { timeout: 15000 });
      await page.waitForFunction(([sel, n]) => document.querySelectorAll(sel + " rect").length === n, [article, trends.length]);
      assert.equal(await page.$$eval(`${article} rect.seen`, (els) => els.length), seen, id);
      const rows = await page.$$eval(`${article} tbody tr`, (trs) => trs.map((tr) => [tr.querySelector("time").getAttribute("datetime"), tr.cells[1].textContent]));
      assert.equal(rows.length, changes + 1, `${id}: ${JSON.stringify(rows)}`);
      assert.equal(rows[0][0], trends[0].captured_at, "from the session's first snapshot");
      assert.ok(rows.some((r) => r[1].includes(shown)), `${id}: ${JSON.stringify(rows)}`);
      assert.ok((await page.textContent(`${article} caption`)).endsWith(`: ${changes}`));
      const summary = await page.textContent(`${article} > p`);
      assert.ok(summary.startsWith(`Reported in ${seen} of ${trends.length} saved snapshots`), summary);
    }
  });

  for (const [code, dir, locale] of [["ja", "ltr", "ja-JP"], ["ar", "rtl", "ar-EG"]]) {
    for (const [label, options] of [["at 400 pixels", { viewport: { width: 400, height: 800 } }], ["at 200 % zoom", { viewport: { width: 720, height: 480 }, zoom: 2 }]]) {
      test(`in ${code} ${label}: charts in the page's language, time toward the reading end, nothing wider than the page, axe clean`, async () => {
        const other = await openPage(browser, server.url, { ...options, locale });
        const p = other.page;
        try {
          await p.waitForFunction((l) => document.documentElement.lang === l, code);
          assert.equal(await p.getAttribute("html", "dir"), dir);
          await showView(p, "timeline");
          await p.waitForSelector("#view-timeline .trends-table", { state: "attached" });
          const card = await p.textContent("#view-timeline .trends-card");
          for (const key of ["trends.title", "trends.table", "trends.scoreCol"]) assert.ok(card.includes(text(code, key)), key);
          assert.ok(!card.includes(text("en", "trends.key").slice(0, 20)), "no English key line");
          // Oldest to newest runs toward the reading direction's end.
          const xs = await p.$$eval("#view-timeline .trends-card circle.score-dot", (els) => els.map((e) => Number(e.getAttribute("cx"))));
          assert.ok(xs.length >= 2);
          assert.equal(xs[0] > xs[xs.length - 1], dir === "rtl", JSON.stringify(xs));
          const wide = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
          assert.ok(wide <= 1, `timeline: ${wide}px wider than the page`);
          assert.deepEqual(serious(await audit(p)), []);
          await p.screenshot({ path: screenshotPath(`trends-${code}-${label.replace(/\W+/g, "-")}`) });
          await p.evaluate(() => { location.hash = "#displays/demo-dp1"; });
          await p.waitForSelector('#view-displays article:has([data-anchor="demo-dp1"]) .display-history');
          const history = await p.textContent('#view-displays article:has([data-anchor="demo-dp1"]) .display-history');
          assert.ok(history.includes(text(code, "trends.changes").split("{n}")[0].trim()), history.slice(0, 120));
          const wider = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
          assert.ok(wider <= 1, `displays: ${wider}px wider than the page`);
          assert.deepEqual(serious(await audit(p)), []);
          assert.deepEqual(other.problems, []);
        } finally {
          await other.close();
        }
      });
    }
  }
});
