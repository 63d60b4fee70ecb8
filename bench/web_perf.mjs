// The page's speed budget, measured in Debian's chromium against the real
// program: first contentful paint at most 300 ms and first render of the demo
// dashboard (navigation start to the gauge and the display cards painted) at
// most 500 ms; the script work of one update after an event-stream notice at
// most 100 ms. The figures are printed; a run over budget fails.
// Timings depend on the machine and its load, so this is a benchmark run on
// demand (bench/web_perf.sh), not part of the test suite.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage, sessionCookie, apiCall } from "../tests/web/lib/harness.mjs";

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

describe("performance", () => {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("first paint within 300 ms, first render of the demo dashboard within 500 ms", async () => {
    const runs = [];
    // Element Timing gives the time at which the level label of the gauge and
    // the name of each display card were painted; the slowest of them is the
    // figure. The first load also warms the browser itself and is not judged.
    for (let i = 0; i < 4; i++) {
      const tab = await openPage(browser, server.url);
      await tab.page.waitForFunction(() => performance.getEntriesByName("corvane:first-render").length > 0);
      const figures = await tab.page.evaluate(() => new Promise((resolve) => {
        new PerformanceObserver((list) => {
          const entries = list.getEntries();
          const gauge = entries.filter((e) => e.identifier === "corvane-gauge");
          const cards = entries.filter((e) => e.identifier === "corvane-card");
          const paint = performance.getEntriesByName("first-contentful-paint")[0];
          resolve({
            painted: Math.max(...gauge.concat(cards).map((e) => e.renderTime || e.loadTime)),
            gauge: gauge.length,
            cards: cards.length,
            mark: performance.getEntriesByName("corvane:first-render")[0].startTime,
            fcp: paint ? paint.startTime : null
          });
        }).observe({ type: "element", buffered: true });
      }));
      assert.equal(figures.gauge, 1, "gauge painted");
      assert.equal(figures.cards, 3, "three display cards painted");
      assert.deepEqual(tab.problems, []);
      runs.push(figures);
      await tab.close();
    }
    const judged = runs.slice(1).map((r) => r.painted);
    console.log(`first render, gauge and cards painted (ms from navigation start): ${runs.map((r) => r.painted.toFixed(0)).join(", ")}; ` +
      `first contentful paint: ${runs.map((r) => (r.fcp ?? NaN).toFixed(0)).join(", ")}`);
    assert.ok(median(judged) <= 500, `median ${median(judged)} ms`);
    assert.ok(Math.min(...judged) <= 500, `fastest ${Math.min(...judged)} ms`);
    const paints = runs.slice(1).map((r) => r.fcp);
    assert.ok(median(paints) <= 300, `median first contentful paint ${median(paints)} ms`);
  });

  test("an update after an event costs at most 100 ms of script time", async () => {
    const tab = await openPage(browser, server.url);
    const page = tab.page;
    const cookie = await sessionCookie(tab.context);
    const cdp = await tab.context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const metric = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      const get = (name) => metrics.find((m) => m.name === name).value;
      return get("ScriptDuration") + get("RecalcStyleDuration") + get("LayoutDuration");
    };
    const updates = [];
    const busy = [];
    for (const index of [0, 5, 2, 4, 1, 3]) {
      const before = await page.evaluate(() => performance.getEntriesByName("corvane:update").length);
      const cpu0 = await metric();
      // Changed by a second client: the page learns of it only from the stream.
      assert.equal((await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index })).status, 200);
      await page.waitForFunction((n) => performance.getEntriesByName("corvane:update").length > n, before);
      await page.waitForFunction((i) => document.querySelector("#replay-range").value === String(i), index);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      const cpu1 = await metric();
      const entries = await page.evaluate((n) => performance.getEntriesByName("corvane:update").slice(n).map((e) => e.duration), before);
      updates.push(Math.max(...entries));
      busy.push((cpu1 - cpu0) * 1000);
    }
    console.log(`update after an event: parse and redraw ${updates.map((x) => x.toFixed(1)).join(", ")} ms ` +
      `(median ${median(updates).toFixed(1)}); main-thread script, style and layout ${busy.map((x) => x.toFixed(1)).join(", ")} ms`);
    assert.ok(Math.max(...updates) <= 100, `slowest update ${Math.max(...updates)} ms`);
    assert.ok(median(busy) <= 100, `median main-thread time ${median(busy)} ms`);
    assert.deepEqual(tab.problems, []);
    await tab.close();
  });
});
