// How the page presents the evidence: findings with the strongest first and
// a filter; the comparison with connection changes first, an added display
// counted once, and every changed byte named by its offset and EDID field the
// same way in the list and the hex view; a mirror set drawn so that both
// members show; the glossary reachable from the terms; time stamps with
// their time zone.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage, sessionCookie, apiCall, showView, screenshotPath, audit, serious } from "./lib/harness.mjs";
import { buildEdid, toHex } from "./lib/edid.mjs";

describe("evidence", () => {
  let server, browser, tab, page, cookie;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    tab = await openPage(browser, server.url);
    page = tab.page;
    cookie = await sessionCookie(tab.context);
  });

  after(async () => {
    await tab?.close();
    await browser?.close();
    await server?.stop();
  });

  const replay = async (index) => {
    assert.equal((await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index })).status, 200);
    await page.waitForFunction((i) => document.querySelector("#replay-text").textContent.startsWith(`Snapshot ${i + 1} of`), index);
  };

  test("findings: warnings, then confirmed observations, indicators and notes, grouped by display", async () => {
    await replay(4);
    await showView(page, "findings");
    const tiers = await page.$$eval("#view-findings .finding-tier", (els) => els.map((e) => e.dataset.tier));
    assert.deepEqual(tiers, ["warning", "confirmed", "indicator", "note"]);
    const titles = await page.$$eval("#view-findings .finding", (els) => els.map((e) => [e.dataset.tier, e.querySelector(".finding-title").textContent]));
    const mirroring = titles.findIndex(([, title]) => title === "Mirroring: confirmed");
    const firstNote = titles.findIndex(([tier]) => tier === "note");
    assert.ok(mirroring >= 0 && mirroring < firstNote, "Mirroring: confirmed comes before every note");
    assert.deepEqual(titles.filter(([tier]) => tier === "warning").map(([, title]) => title), ["DELL U2723QE: profile validation failed"]);
    // Notes about one display sit together under its name.
    const groups = await page.$$eval("#view-findings .finding-tier[data-tier=note] .finding-group",
      (els) => els.map((g) => [g.querySelector(".group-title").textContent, g.querySelectorAll(".finding").length]));
    assert.deepEqual(groups, [["DELL U2723QE", 2], ["Virtual workspace", 3]]);

    await page.check("#view-findings input[name=findings-filter][value=confirmed]");
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding-tier").length === 1);
    assert.deepEqual(await page.$$eval("#view-findings .finding-title", (els) => els.map((e) => e.textContent)), ["Mirroring: confirmed"]);
    // A later state keeps the reader's choice.
    await replay(3);
    await page.waitForFunction(() => document.querySelector("#view-findings input[value=all]").checked);
    await replay(4);
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding-tier").length === 1);
    await page.check("#view-findings input[name=findings-filter][value=all]");
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding-tier").length === 4);
  });

  test("changes: an added display counts once, connection rows come before geometry", async () => {
    await replay(3);
    await showView(page, "changes");
    const tiles = await page.$$eval("#view-changes .tile", (els) => els.map((e) => [e.dataset.kind, e.querySelector(".tile-value").textContent]));
    assert.deepEqual(tiles, [["removed", "0"], ["added", "1"], ["changed", "1"], ["byte_changes", "1"]]);
    assert.match(await page.textContent("#view-changes"), /the 128 bytes of such whole profiles are not counted/);
    const blocks = await page.$$eval("#view-changes article.comparison", (els) => els.map((e) => [e.dataset.display, e.dataset.status]));
    assert.deepEqual(blocks, [["demo-virtual", "added"], ["demo-dp1", "changed"]]);
    const added = page.locator("#view-changes article[data-display=demo-virtual]");
    assert.equal(await added.locator(".byte-list").count(), 0, "no list of 128 byte changes");
    assert.match(await added.textContent(), /Its whole EDID profile \(128 bytes\)/);
    // The one changed byte of the DELL panel: its name descriptor.
    const line = await page.textContent("#view-changes article[data-display=demo-dp1] .byte-list li");
    assert.equal(line, "0x0050 Descriptor 2: 4c → 4d");
    assert.equal(await page.getAttribute("#view-changes article[data-display=demo-dp1] .hex mark", "title"), "0x0050, Descriptor 2: was 4c");
    assert.ok((await page.$$eval("#view-changes article[data-display=demo-dp1] .hex-offset", (els) => els.map((e) => e.textContent))).includes("0x0050"));

    await replay(5);
    const paths = await page.$$eval("#view-changes article[data-display=demo-dp1] .changes-table tbody tr", (els) => els.map((e) => e.dataset.path));
    assert.deepEqual(paths.slice(0, 3).sort(), ["edid_provenance", "provenance", "status"]);
    assert.deepEqual(paths.slice(-4), ["bounds.height", "bounds.width", "bounds.x", "bounds.y"]);
  });

  test("every changed byte names its offset and EDID field, in the list and in the hex view", async () => {
    const baseBytes = buildEdid({ displayId: true });
    // offset → the field the page must name
    const table = [
      [3, "Header"], [9, "Manufacturer ID"], [13, "Serial number"], [16, "Week of manufacture"], [24, "Supported features"],
      [30, "Colour characteristics"], [40, "Standard timings"], [80, "Descriptor 2"], [127, "Checksum"],
      [129, "Extension revision (block 1)"], [131, "Support flags and native mode count (block 1)"], [133, "Data blocks (block 1)"],
      [140, "Detailed timings and padding (block 1)"], [255, "Checksum (block 1)"], [256, "Extension tag (block 2)"],
      [300, "Extension data (block 2)"]
    ];
    const now = Uint8Array.from(baseBytes);
    for (const [offset] of table) now[offset] ^= 0x01;
    const row = (id, time, bytes) => ({
      id, captured_at: time, platform: "linux", source: "live",
      displays: [{ id: "linux:DP-1", name: "Bench", status: "connected", provenance: "live", edid_hex: toHex(bytes) }]
    });
    const doc = { format: "corvane-session", version: 1, baseline_id: "then",
      snapshots: [row("now", "2026-03-02T10:00:00+00:00", now), row("then", "2026-03-01T10:00:00+00:00", baseBytes)] };
    const answer = await apiCall(server, cookie, "POST", "/api/import", { encoding: "json", content: JSON.stringify(doc) });
    assert.equal(answer.status, 200);
    await page.waitForFunction(() => document.querySelector("#view-changes article[data-display='linux:DP-1'] .byte-list"));
    const hex = (v) => v.toString(16).padStart(2, "0");
    const offset = (o) => "0x" + o.toString(16).padStart(4, "0");
    const lines = await page.$$eval("#view-changes article[data-display='linux:DP-1'] .byte-list li", (els) => els.map((e) => e.textContent));
    assert.deepEqual(lines, table.map(([o, field]) => `${offset(o)} ${field}: ${hex(baseBytes[o])} → ${hex(now[o])}`));
    const marks = await page.$$eval("#view-changes article[data-display='linux:DP-1'] .hex mark", (els) => els.map((e) => e.title));
    assert.deepEqual(marks, table.map(([o, field]) => `${offset(o)}, ${field}: was ${hex(baseBytes[o])}`));
  });

  test("a mirror set is drawn with both members visible and the hatching that the legend promises", async () => {
    await apiCall(server, cookie, "POST", "/api/action", { action: "mode", mode: "demo" });
    await replay(4);
    await showView(page, "overview");
    const figure = await page.evaluate(() => {
      const svg = document.querySelector("#view-overview svg.layout");
      const box = (id) => {
        const g = svg.querySelector(`g[data-display="${id}"]`);
        const b = g.querySelector(".screen-box").getBBox();
        return { x: b.x, y: b.y, w: b.width, h: b.height, text: Array.from(g.querySelectorAll("text"), (t) => t.textContent) };
      };
      const hatch = svg.querySelector('g[data-display="demo-virtual"] .hatch');
      const fill = hatch ? getComputedStyle(hatch).fill : "";
      const patternId = (/url\("?#([^")]+)"?\)/.exec(fill) || [])[1];
      const pattern = patternId ? svg.querySelector("#" + CSS.escape(patternId)) : null;
      const line = pattern ? pattern.querySelector("line") : null;
      const set = svg.querySelector(".mirror-set").getBBox();
      return {
        source: box("demo-internal"), mirror: box("demo-virtual"), fill,
        stroke: line ? getComputedStyle(line).stroke : null, strokeWidth: line ? parseFloat(getComputedStyle(line).strokeWidth) : 0,
        set: { x: set.x, y: set.y, w: set.width, h: set.height },
        title: svg.querySelector("title").textContent
      };
    });
    const { source, mirror, set } = figure;
    for (const b of [source, mirror]) {
      assert.ok(b.w > 40 && b.h > 40, "member drawn with an area of its own");
      assert.ok(b.x >= set.x && b.x + b.w <= set.x + set.w && b.y >= set.y && b.y + b.h <= set.y + set.h, "inside the set's outline");
    }
    assert.ok(source.x + source.w <= mirror.x || mirror.x + mirror.w <= source.x, "the members do not cover each other");
    assert.deepEqual(source.text.slice(0, 3), ["Studio Panel", "2560 × 1600", "Primary"]);
    assert.deepEqual(mirror.text.slice(0, 2), ["Virtual workspace", "1920 × 1080"]);
    assert.match(figure.fill, /^url\(/, "hatch painted with the pattern");
    assert.ok(figure.stroke && figure.stroke !== "none" && figure.strokeWidth > 0, "pattern lines visible");
    assert.match(figure.title, /Virtual workspace \(Mirrors Studio Panel\)/);
    // The card names the same two sizes as the drawing.
    const card = await page.textContent("#view-overview .display-card:has(.dc-name:text-is('Virtual workspace'))");
    assert.match(card, /1920 × 1080 · 60 Hz/);
    assert.match(card, /Layout area2560 × 1600 at x 0, y 0/);
    await page.locator("#view-overview .layout-card").screenshot({ path: screenshotPath("layout-mirror-set") });
  });

  test("the glossary opens at the term, is accessible, and gives focus back", async () => {
    await showView(page, "overview");
    const button = page.locator("#view-overview .layout-card .term-help[data-term=mirrorSet]");
    await button.click();
    await page.waitForFunction(() => document.getElementById("glossary").open);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Mirror set");
    assert.equal(await page.getAttribute("#gl-mirrorSet", "class"), "glossary-entry is-target");
    // The whole entry is in view, below the dialog's title bar.
    const seen = await page.evaluate(() => {
      const entry = document.getElementById("gl-mirrorSet").getBoundingClientRect();
      const head = document.querySelector(".glossary-head").getBoundingClientRect();
      const box = document.getElementById("glossary").getBoundingClientRect();
      return entry.top >= head.bottom - 1 && entry.bottom <= box.bottom + 1;
    });
    assert.ok(seen, "entry in view");
    const terms = await page.$$eval("#glossary dt", (els) => els.map((e) => e.textContent));
    assert.deepEqual(terms, ["EDID", "CTA-861", "VIC", "DisplayID", "Provenance", "Cached copy", "Mirror set", "Indicator and confirmed"]);
    assert.deepEqual(serious(await audit(page)), []);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("glossary").open);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-term")), "mirrorSet");
    // Every term this demo frame uses has its way in.
    for (const term of ["edid", "provenance", "mirrorSet", "indicator"]) {
      await showView(page, term === "edid" ? "displays" : "overview");
      assert.ok(await page.locator(`.view:not([hidden]) .term-help[data-term=${term}]`).count() > 0, term);
    }
    await replay(5);
    await showView(page, "overview");
    assert.ok(await page.locator("#view-overview .term-help[data-term=cached]").count() > 0, "cached");
    assert.deepEqual(tab.problems, []);
  });

  test("time stamps carry the time zone they are shown in", async () => {
    assert.match(await page.textContent("#replay-text"), /recorded .* UTC$/);
    assert.match(await page.textContent("#view-overview .glance-card time"), /UTC$/);
    const tokyo = await openPage(browser, server.url, { timezoneId: "Asia/Tokyo" });
    assert.match(await tokyo.page.textContent("#view-overview .glance-card time"), /GMT\+9|JST/);
    await tokyo.close();
  });
});
