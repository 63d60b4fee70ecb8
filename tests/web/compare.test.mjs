// The compare view and the EDID view, both fetched when first opened: two
// saved demo snapshots chosen by keyboard and mouse and their changes,
// findings and bytes; the saved list's order, names and the simulated mark,
// also on a demo export imported again; a DisplayID EDID of the corpus whose
// summary comes from the report's decoding, with its preferred 5120×1440
// mode among the timings; report problems with their bytes. In English,
// Japanese and Arabic (right to left) with no English left in the page's
// own texts, at 400 pixels and at 200 % zoom, with axe.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { REPO, loadTexts, showView, apiCall, audit, serious, screenshotPath, openPage, openDashboard, closeDashboard, assertCleanPage } from "./lib/harness.mjs";

const { I, messages } = loadTexts(["en", "ja", "ar"]);
const text = (code, key) => messages(code)[key];

// A Samsung double-wide monitor: CTA-861 with audio, an AMD block and HDR,
// then a DisplayID block whose first timing, 5120×1440 at 119.999 Hz, is
// the preferred one; the base block prefers 3840×1080.
const DISPLAYID_FILE = path.join(REPO, "tests/fixtures/edid-corpus/D_SAM71AC_7C73B6FEB781.hex");
const UNNAMED_OUI_FILE = path.join(REPO, "tests/fixtures/edid-corpus/D_AOC2475_A91D895567D6.hex");

// The English of a section's messages, in pieces between placeholders, that
// a page in another language must not show outside the core's or the
// report's own (lang=en) texts. Pieces that the language writes the same
// way (names such as DisplayID) are left out.
function englishPieces(code, prefixes) {
  const en = messages("en"), other = messages(code);
  const pieces = new Set();
  for (const [key, value] of Object.entries(en)) {
    if (!prefixes.some((p) => key.startsWith(p))) continue;
    for (const piece of value.split(/\{\w+\}/)) {
      const p = piece.trim().replace(/^[,.:;()]+|[,.:;()]+$/g, "").trim();
      if (p.length >= 4 && !other[key].includes(p)) pieces.add(p);
    }
  }
  return [...pieces];
}

// The view's text outside elements marked as English.
const ownText = (page, selector) => page.$eval(selector, (root) => {
  const out = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.parentElement.closest("[lang=en]")) out.push(n.textContent);
  }
  return out.join(" ");
});

describe("compare view and EDID view", () => {
  let server, browser, tab, page, cookie;

  before(async () => ({ server, browser, tab, page, cookie } = await openDashboard()));
  after(() => closeDashboard({ tab, browser, server }));
  afterEach(() => assertCleanPage(tab));

  const setLanguage = async (language) => {
    await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), { language });
    await page.waitForFunction((l) => document.documentElement.lang === l, language);
  };
  const savedRows = () => page.$$eval("#view-compare .saved-table tbody tr", (rows) => rows.map((r) => ({
    id: r.dataset.id,
    name: r.querySelector(".saved-name > span").textContent,
    simulated: r.dataset.simulated === "true",
    // A badge's text without its glyph.
    marks: Array.from(r.querySelectorAll(".saved-name .badge"), (b) => b.lastChild.textContent)
  })));
  // Waits until the result for this pair is drawn.
  const resultFor = (a, b) => page.waitForFunction(([x, y]) => {
    const rows = document.querySelectorAll("#view-compare .saved-table tbody tr");
    const pressed = (side) => Array.from(rows).find((r) => r.querySelector(`[data-side=${side}][aria-pressed=true]`))?.dataset.id;
    return pressed("a") === x && pressed("b") === y && document.querySelector("#view-compare .compare-story");
  }, [a, b]);

  test("the first visit fetched neither view; opening each fetches its file once", async () => {
    const fetched = () => tab.requests.filter((p) => p === "/compare.js" || p === "/edid.js");
    assert.deepEqual(fetched(), []);
    await showView(page, "compare");
    await showView(page, "displays");
    await showView(page, "compare");
    await showView(page, "displays");
    assert.deepEqual(fetched(), ["/compare.js", "/edid.js"]);
  });

  test("two demo snapshots compared: the damaged profile's changes, the findings that appeared and cleared, its byte", async () => {
    await showView(page, "compare");
    const rows = await savedRows();
    // Newest first by default, every demo row marked simulated and named by its displays.
    assert.deepEqual(rows.map((r) => r.id), ["demo-5", "demo-4", "demo-3", "demo-2", "demo-1", "demo-0"]);
    assert.ok(rows.every((r) => r.simulated && r.marks.includes(text("en", "compare.simulated"))), JSON.stringify(rows));
    const listed = (await apiCall(server, cookie, "GET", "/api/snapshots")).body;
    assert.deepEqual(rows.map((r) => r.name), listed.map((r) => r.names.join(", ")));
    assert.equal(await page.getAttribute("#view-compare .saved-table th[aria-sort]", "aria-sort"), "descending");
    await resultFor("demo-4", "demo-5");

    // A by keyboard, B by mouse.
    await page.focus("#view-compare tr[data-id=demo-2] [data-side=a]");
    await page.keyboard.press("Enter");
    await page.click("#view-compare tr[data-id=demo-3] [data-side=b]");
    await resultFor("demo-2", "demo-3");
    // Focus stays on the button the reader used, across the redraw.
    assert.equal(await page.evaluate(() => document.activeElement.dataset.fkey), "compare-b-demo-3");

    const pair = (await apiCall(server, cookie, "GET", "/api/compare?from=demo-2&to=demo-3")).body;
    const shown = await page.$eval("#view-compare", (v) => ({
      tiles: Object.fromEntries(Array.from(v.querySelectorAll(".tile"), (e) => [e.dataset.kind, e.querySelector(".tile-value").textContent])),
      events: Array.from(v.querySelectorAll(".compare-story li.event[data-kind]:not(.finding-change)"), (e) => e.dataset.kind),
      appeared: Array.from(v.querySelectorAll(".compare-story .finding-change[data-kind=finding_appeared]"), (e) => e.dataset.rule),
      cleared: Array.from(v.querySelectorAll(".compare-story .finding-change[data-kind=finding_cleared]"), (e) => e.dataset.rule),
      story: Array.from(v.querySelectorAll(".compare-story .story li"), (e) => e.textContent),
      displays: Array.from(v.querySelectorAll("article.comparison"), (e) => [e.dataset.display, e.dataset.status]),
      bytes: Array.from(v.querySelectorAll("article.comparison .byte-list li"), (e) => e.textContent)
    }));
    assert.deepEqual(shown.tiles, { removed: "0", added: "0", changed: "1", byte_changes: "1" });
    assert.deepEqual(shown.events.sort(), pair.comparison.events.map((e) => e.kind).sort());
    assert.deepEqual(shown.appeared, ["malformed_edid"]);
    assert.deepEqual(shown.cleared, ["duplicate_identity"]);
    assert.ok(shown.story.includes(text("en", "story.checksumBroken")), JSON.stringify(shown.story));
    assert.deepEqual(shown.displays, pair.comparison.displays.filter((d) => d.status !== "unchanged").map((d) => [d.id, d.status]));
    const byte = pair.comparison.displays.find((d) => d.status === "changed").bytes[0];
    assert.equal(shown.bytes.length, 1);
    assert.ok(shown.bytes[0].startsWith("0x" + byte.offset.toString(16).padStart(4, "0")), shown.bytes[0]);
    assert.match(await page.textContent("#view-compare .compare-findings"),
      new RegExp(`${pair.findings.from.length} in A, ${pair.findings.to.length} in B`));
    assert.deepEqual(serious(await audit(page)), []);
    await page.screenshot({ path: screenshotPath("compare-demo"), fullPage: true });

    // The same snapshot twice says so instead of comparing.
    await page.click("#view-compare tr[data-id=demo-3] [data-side=a]");
    await page.waitForFunction(() => !document.querySelector("#view-compare .compare-story"));
    assert.ok((await page.textContent("#view-compare .compare-result")).includes(text("en", "compare.same")));
  });

  test("the list's order switches between newest and oldest first", async () => {
    await showView(page, "compare");
    const order = async () => ({
      ids: (await savedRows()).map((r) => r.id),
      sort: await page.getAttribute("#view-compare .saved-table th[aria-sort]", "aria-sort"),
      button: await page.textContent("#view-compare [data-fkey=compare-sort]")
    });
    await page.click("#view-compare [data-fkey=compare-sort]");
    assert.deepEqual(await order(), { ids: ["demo-0", "demo-1", "demo-2", "demo-3", "demo-4", "demo-5"], sort: "ascending",
      button: text("en", "compare.newestFirst") });
    await page.keyboard.press("Enter");  // the button keeps focus
    assert.deepEqual(await order(), { ids: ["demo-5", "demo-4", "demo-3", "demo-2", "demo-1", "demo-0"], sort: "descending",
      button: text("en", "compare.oldestFirst") });
  });

  test("a demo export imported again: its rows are named after the file and marked simulated", async () => {
    const exported = await fetch(server.url + "/api/export", { headers: { Cookie: cookie } }).then((r) => r.text());
    await page.setInputFiles("#import-file", { name: "old-demo.json", mimeType: "application/json", buffer: Buffer.from(exported) });
    await page.waitForFunction(() => document.querySelector("#alerts [data-kind=notice]")?.textContent.includes("old-demo.json"));
    await showView(page, "compare");
    await page.waitForFunction(() => document.querySelectorAll("#view-compare .saved-table tbody tr").length === 12);
    const rows = await savedRows();
    const imported = rows.filter((r) => r.id.startsWith("import-"));
    assert.equal(imported.length, 6);
    assert.ok(imported.every((r) => r.simulated && r.name === "old-demo.json"), JSON.stringify(imported));
    // The core says so too, for any client: platform "demo" is kept by the import.
    const listed = (await apiCall(server, cookie, "GET", "/api/snapshots")).body;
    assert.deepEqual(listed.filter((r) => r.id.startsWith("import-")).map((r) => [r.source, r.simulated]), Array(6).fill(["import", true]));
  });

  test("a DisplayID EDID: summary from the report's decoding, its preferred 5120×1440 mode among the timings", async () => {
    await page.setInputFiles("#import-file", { name: "odyssey.hex", mimeType: "text/plain", buffer: readFileSync(DISPLAYID_FILE) });
    await page.waitForFunction(() => document.querySelector("#alerts [data-kind=notice]")?.textContent.includes("odyssey.hex"));
    await showView(page, "displays");
    const article = "#view-displays article.display-detail";
    await page.waitForSelector(`${article} .ext-table`, { timeout: 15000 });
    const view = await page.$eval(article, (a) => ({
      timings: Array.from(a.querySelectorAll(".detail-edid .table-wrap > table:not(.ext-table) tbody tr"),
        (r) => Array.from(r.children, (c) => c.textContent)),
      blocks: Array.from(a.querySelectorAll(".extensions > li"), (li) => ({
        head: li.querySelector("p strong").textContent,
        rows: Array.from(li.querySelectorAll(".ext-table tbody tr"), (r) => Array.from(r.children, (c) => c.textContent))
      })),
      text: a.querySelector(".extensions").textContent,
      width: a.querySelector(".detail-edid").getBoundingClientRect().width / a.getBoundingClientRect().width
    }));
    // The DisplayID block's preferred timing leads its rows; the base block's stays first.
    assert.deepEqual(view.timings[0].slice(0, 3), ["Preferred", "3840 × 1080", "119.974"]);
    const displayid = view.timings.filter((r) => r[0].startsWith("DisplayID"));
    assert.deepEqual(displayid[0], ["DisplayID, preferred (block 2)", "5120 × 1440", "119.999", "965.6"]);
    assert.equal(displayid.length, 3);
    assert.deepEqual(view.blocks.map((b) => b.head), ["Block 1: CTA-861", "Block 2: DisplayID"]);
    const [cta, did] = view.blocks;
    const row = (rows, title) => rows.find((r) => r[0] === title);
    assert.deepEqual(row(cta.rows, "Audio data block").slice(1),
      ["0x008f", "Audio format 1: Linear PCM (Maximum channels: 2 channels; Sample rates: 32, 44.1, 48 kHz; Sample sizes: 16, 20, 24 bits)"]);
    assert.match(row(cta.rows, "Colorimetry data block")[2], /^Colorimetry: BT2020YCC, BT2020RGB$/);
    assert.match(row(cta.rows, "AMD vendor-specific data block (FreeSync)")[2], /^OUI 00-00-1A \(AMD\); Version: 2\.15;/);
    assert.match(row(cta.rows, "Video data block")[2], /^Video codes: 97 16 63 31 4 19 3 18 96 118/);
    assert.match(row(did.rows, "Type I detailed timings")[2], /^Timing 1: 5120x1440 at 119\.999 Hz \(preferred\)/);
    // Nothing left as raw payload or as undecoded.
    for (const hex of ["090707", "05c000", "0605018b7302"]) assert.ok(!view.text.includes(hex), hex);
    assert.ok(!/not decoded by Corvane/.test(view.text));
    // The EDID part spans the card.
    assert.ok(view.width > 0.9, `${view.width}`);
    assert.deepEqual(serious(await audit(page)), []);
    await page.screenshot({ path: screenshotPath("edid-displayid"), fullPage: true });
  });

  test("an OUI the report cannot name is shown as unnamed; report problems keep their bytes", async () => {
    // An AOC monitor whose vendor block names organisation 00-14-B9, which the report has no name for.
    await page.setInputFiles("#import-file", { name: "aoc.hex", mimeType: "text/plain", buffer: readFileSync(UNNAMED_OUI_FILE) });
    await page.waitForFunction(() => document.querySelector("#alerts [data-kind=notice]")?.textContent.includes("aoc.hex"));
    await showView(page, "displays");
    await page.waitForSelector("#view-displays .ext-table", { timeout: 15000 });
    const vendor = await page.$$eval("#view-displays .ext-table tbody tr", (rows) => rows.map((r) => Array.from(r.children, (c) => c.textContent)));
    assert.match(vendor.find((r) => r[0] === "Vendor-specific data block")[2], /^OUI 00-14-B9 \(organisation not named\); Data \(not decoded\): 04 00$/);

    await page.click(".mode-button[data-mode=demo]");
    await page.waitForFunction(() => document.querySelector(".mode-button[data-mode=demo]").getAttribute("aria-pressed") === "true");
    await showView(page, "displays");
    const article = `#view-displays article:has([data-anchor="demo-dp1"])`;
    await page.waitForSelector(`${article} .report-block`, { timeout: 15000 });
    const problems = await page.$$eval(`${article} .problem-list:has(+ .report-block) li`, (els) => els.map((e) => e.textContent));
    const report = (await apiCall(server, cookie, "GET", "/api/edid?format=report&id=demo-dp1")).body;
    assert.ok(report.problems.length > 0);
    assert.deepEqual(problems, report.problems.map((p) => `${p.severity}: ${p.message}` +
      (typeof p.offset === "number" ? ` (byte 0x${p.offset.toString(16).padStart(4, "0")})` : "")));
    assert.ok(problems.some((p) => p.endsWith("(byte 0x007f)")), JSON.stringify(problems));
  });

  for (const [code, dir] of [["ja", "ltr"], ["ar", "rtl"]]) {
    for (const [label, options] of [["at 400 pixels", { viewport: { width: 400, height: 800 } }], ["at 200 % zoom", { viewport: { width: 720, height: 480 }, zoom: 2 }]]) {
      test(`in ${code} ${label}: both views in the language, nothing wider than the page, axe clean`, async () => {
        // The DisplayID monitor again, so that its extension blocks are summarised.
        const imported = await apiCall(server, cookie, "POST", "/api/import",
          { encoding: "hex", content: readFileSync(DISPLAYID_FILE, "utf8").trim(), filename: "odyssey.hex" });
        assert.equal(imported.status, 200);
        const other = await openPage(browser, server.url, { ...options, locale: code === "ja" ? "ja-JP" : "ar-EG" });
        const p = other.page;
        try {
          await p.waitForFunction((l) => document.documentElement.lang === l, code);
          assert.equal(await p.getAttribute("html", "dir"), dir);
          await showView(p, "compare");
          await p.waitForSelector("#view-compare .compare-story");
          const compare = await ownText(p, "#view-compare");
          assert.ok(compare.includes(text(code, "compare.words")), compare.slice(0, 200));
          assert.deepEqual(englishPieces(code, ["compare.", "changes.count.", "history.", "story."]).filter((e) => compare.includes(e)), []);
          const wide = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
          assert.ok(wide <= 1, `compare: ${wide}px wider than the page`);
          assert.deepEqual(serious(await audit(p)), []);
          await p.screenshot({ path: screenshotPath(`compare-${code}-${label.replace(/\W+/g, "-")}`), fullPage: false });
          await showView(p, "displays");
          await p.waitForSelector("#view-displays .ext-table", { timeout: 15000 });
          const edid = await ownText(p, "#view-displays .detail-edid");
          assert.ok(edid.includes(text(code, "edid.timings")));
          assert.deepEqual(englishPieces(code, ["edid."]).filter((e) => edid.includes(e)), []);
          assert.deepEqual(serious(await audit(p)), []);
          assert.deepEqual(other.problems, []);
        } finally {
          await other.close();
        }
      });
    }
  }
});
