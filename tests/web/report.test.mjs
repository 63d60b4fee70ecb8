// The full EDID report in the EDID view and the export for sharing: the
// report's sections, explanations, units and maker name for a demo display
// and for an EDID from the repository's corpus imported as a file; hex bytes
// that name their field when pointed at or reached by keyboard (also right to
// left at 400 pixels); the shareable export without any original serial,
// imported back; axe on the opened report in every theme.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { REPO, apiCall, audit, serious, screenshotPath, openPage, openDashboard, closeDashboard } from "./lib/harness.mjs";

// An ASUS-branded CTA-861 EDID with audio, speaker and HDMI blocks. Its
// serial number is 0x01010101 and its serial descriptor reads E7LMQS031815.
const CORPUS_FILE = path.join(REPO, "tests/fixtures/edid-corpus/D_ACI24D1_9B916D367132.hex");
const CORPUS_SERIAL_TEXT = "E7LMQS031815";

const THEMES = [
  { theme: "light", contrast: "normal" }, { theme: "dark", contrast: "normal" },
  { theme: "light", contrast: "high" }, { theme: "dark", contrast: "high" }
];

describe("EDID report and export for sharing", () => {
  let server, browser, tab, page, cookie, scratch;

  before(async () => {
    ({ server, browser, tab, page, cookie } = await openDashboard());
    scratch = mkdtempSync(path.join(tmpdir(), "corvane-web-report-"));
  });
  after(async () => {
    await closeDashboard({ tab, browser, server });
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  afterEach(async () => {
    const problems = tab.problems.splice(0);
    assert.deepEqual(problems, [], "console errors");
    assert.deepEqual(await tab.cspViolations(), [], "CSP violations");
  });

  const report = async (id) => (await apiCall(server, cookie, "GET", `/api/edid?format=report&id=${encodeURIComponent(id)}`)).body;

  // Opens a display's EDID report with every block and the hex view unfolded.
  async function openReport(id) {
    await page.evaluate((target) => { location.hash = "#displays/" + encodeURIComponent(target); }, id);
    await page.waitForSelector("#view-displays:not([hidden])");
    const article = `#view-displays article:has([data-anchor="${id}"])`;
    await page.waitForSelector(`${article} .report-block`, { timeout: 15000 });
    await page.evaluate((sel) => {
      document.querySelector(sel).querySelectorAll(".report-block, details[data-key^='hex-']").forEach((d) => { d.open = true; });
    }, article);
    return article;
  }

  // Every block and section of the server's report appears with its title
  // and explanation, and every field with its label and its text (unit included).
  async function assertShowsReport(article, data) {
    const shown = await page.evaluate((sel) => {
      const root = document.querySelector(sel);
      return {
        blocks: Array.from(root.querySelectorAll(".report-block > summary"), (s) => s.textContent),
        headings: Array.from(root.querySelectorAll(".report-part > :is(h5, h6)"), (x) => x.textContent),
        notes: Array.from(root.querySelectorAll(".report-block p.muted"), (x) => x.textContent),
        rows: Array.from(root.querySelectorAll(".report-fields .kv-row"), (r) => r.querySelector("dt").textContent + " = " + r.querySelector("dd").textContent),
        lang: Array.from(root.querySelectorAll(".report-block"), (b) => b.lang + " " + b.dir)
      };
    }, article);
    const want = { blocks: [], headings: [], notes: [], rows: [] };
    const walk = (sec, top) => {
      (top ? want.blocks : want.headings).push(sec.title);
      if (sec.explanation) want.notes.push(sec.explanation);
      for (const f of Object.values(sec.fields)) want.rows.push(f.label + " = " + f.text);
      sec.sections.forEach((c) => walk(c, false));
    };
    data.blocks.forEach((b) => walk(b, true));
    assert.deepEqual(shown.blocks, want.blocks);
    assert.deepEqual(shown.headings, want.headings);
    assert.deepEqual(shown.notes, want.notes);
    assert.deepEqual(shown.rows, want.rows);
    assert.ok(shown.lang.every((l) => l === "en ltr"), "the report's English text is marked as such");
  }

  // What the info line says for a byte, after pointing at it.
  async function hoverByte(article, offset) {
    await page.hover(`${article} .hb[data-o="${offset}"]`);
    return page.textContent(`${article} .hex-info`);
  }

  test("a demo display: sections with explanations, units and the maker's name; bytes name their fields", async () => {
    const data = await report("demo-dp1");
    assert.equal(data.summary.manufacturer_name, "Dell Inc.", "the set-up installs hwdata's list");
    const article = await openReport("demo-dp1");
    await assertShowsReport(article, data);
    const text = await page.textContent(article);
    for (const part of ["DEL (Dell Inc.)", "Horizontal front porch48 pixels", "Maximum pixel clock600 MHz",
      "Screen diagonal27.2 in", "Vendor and product", "Who made the display"]) {
      assert.ok(text.includes(part), part);
    }
    // The problems the report found are listed with the report.
    assert.match(await page.textContent(`${article} .problem-list:has(+ .report-block) li`), /^error: Block 0 checksum is invalid/);
    await page.hover(`${article} .hb[data-o="54"]`);
    await page.screenshot({ path: screenshotPath("edid-report") });
    assert.match(await hoverByte(article, 0), /^Byte 0x0000: Header › Header: valid \(00 ff ff ff ff ff ff 00\)$/);
    for (const [offset, field, span] of [
      [0x09, /Vendor and product › Manufacturer id: DEL \(Dell Inc\.\); Vendor and product › Manufacturer: Dell Inc\./, [8, 2]],
      [0x0c, /Vendor and product › Serial number: 718042/, [12, 4]],
      [0x3e, /Horizontal front porch: 48 pixels/, [62, 4]],
      [0x7f, /Checksum › Checksum: 0x1a \(invalid/, [127, 1]]
    ]) {
      assert.match(await hoverByte(article, offset), field, `byte ${offset}`);
      // The whole field the byte belongs to is highlighted, and nothing else.
      const lit = await page.$$eval(`${article} .hb-on`, (els) => els.map((e) => Number(e.dataset.o)));
      assert.deepEqual(lit, Array.from({ length: span[1] }, (_, i) => span[0] + i), `highlight of byte ${offset}`);
      // The tooltip names the same fields.
      assert.match((await page.getAttribute(`${article} .hb[data-o="${offset}"]`, "title")).split("\n").join("; "), field);
    }
  });

  test("the hex view is one tab stop; arrow keys, Home and End move between bytes and name them", async () => {
    const article = await openReport("demo-dp1");
    await page.focus(`${article} details[data-key^='hex-'] > summary`);
    await page.keyboard.press("Tab");
    const focused = () => page.evaluate(() => document.activeElement.dataset.o);
    assert.equal(await focused(), "0");
    for (const [key, offset, field] of [
      ["ArrowRight", "1", /Header/], ["ArrowDown", "17", /Year of manufacture: 2026/], ["End", "31", /Colour characteristics › Blue x/],
      ["Home", "16", /Week of manufacture: 12/], ["ArrowLeft", "15", /Serial number/],
      // Nothing above the first row: the focus stays.
      ["ArrowUp", "15", /Serial number/]
    ]) {
      await page.keyboard.press(key);
      assert.equal(await focused(), offset, key);
      assert.match(await page.textContent(`${article} .hex-info`), field, key);
    }
    // Only the byte last reached stays in the tab order, so Tab leaves the view.
    assert.deepEqual(await page.$$eval(`${article} .hb[tabindex="0"]`, (els) => els.map((e) => e.dataset.o)), ["15"]);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("hb")), false);
    // A byte chosen with the mouse becomes the tab stop as well.
    await page.click(`${article} .hb[data-o="40"]`);
    assert.deepEqual(await page.$$eval(`${article} .hb[tabindex="0"]`, (els) => els.map((e) => e.dataset.o)), ["40"]);
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains("hb")), false);
  });

  test("an imported corpus EDID shows its CTA-861 report, and its bytes name CTA fields", async () => {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles({ name: "asus.hex", mimeType: "text/plain", buffer: readFileSync(CORPUS_FILE) });
    await page.waitForFunction(() => document.querySelector(".mode-button[data-mode=import]").getAttribute("aria-pressed") === "true");
    const state = (await apiCall(server, cookie, "GET", "/api/state")).body;
    const id = state.snapshot.displays[0].id;
    const data = await report(id);
    assert.equal(data.summary.manufacturer_name, "Ancor Communications Inc");
    const article = await openReport(id);
    await assertShowsReport(article, data);
    const text = await page.textContent(article);
    for (const part of ["ACI (Ancor Communications Inc)", "Block 1", "Audio", "Speaker", "HDMI"]) assert.ok(text.includes(part), part);
    // Bytes of the CTA-861 block name the data block they sit in: find each
    // field's first byte from the report and point at it.
    const firstByte = (pred) => {
      let found = null;
      const walk = (sec) => {
        for (const f of Object.values(sec.fields)) if (found === null && f.offset !== null && pred(sec, f)) found = [f.offset, sec.title + " › " + f.label];
        sec.sections.forEach(walk);
      };
      data.blocks.forEach(walk);
      return found;
    };
    for (const pred of [(s) => s.key === "audio_data_block" || s.key === "short_audio_descriptor", (s) => /speaker/i.test(s.title),
      (s) => s.key === "vendor_data_block", (s, f) => s.key === "checksum" && f.offset === 255]) {
      const [offset, name] = firstByte(pred);
      assert.ok(offset >= 128, name);
      assert.ok((await hoverByte(article, offset)).includes(name), name);
    }
  });

  test("right to left at 400 pixels: the hex view stays left to right, fits, and names bytes", async () => {
    const narrow = await openPage(browser, server.url, { viewport: { width: 400, height: 800 } });
    try {
      await narrow.page.evaluate(() => window.CorvanePreferences.apply({ language: "he" }, { merge: true }));
      const id = (await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.displays[0].id;
      await narrow.page.evaluate((target) => { location.hash = "#displays/" + encodeURIComponent(target); }, id);
      const article = `#view-displays article:has([data-anchor="${id}"])`;
      await narrow.page.waitForSelector(`${article} .report-block`, { timeout: 15000 });
      await narrow.page.evaluate((sel) => document.querySelectorAll(`${sel} details`).forEach((d) => { d.open = true; }), article);
      assert.equal(await narrow.page.getAttribute("html", "dir"), "rtl");
      assert.equal(await narrow.page.getAttribute(`${article} .hex`, "dir"), "ltr");
      assert.equal(await narrow.page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth), 0);
      const hex = `${article} .hex`;
      assert.ok(await narrow.page.$eval(hex, (el) => el.scrollWidth <= el.clientWidth + 1), "hex rows fit");
      await narrow.page.focus(`${hex} .hb[data-o="8"]`);
      const info = await narrow.page.textContent(`${article} .hex-info`);
      assert.ok(info.startsWith("בית 0x0008: "), info);
      assert.ok(info.includes(`Manufacturer id: ${(await report(id)).summary.manufacturer}`), info);
      await narrow.page.locator(`${article} .hex-info`).scrollIntoViewIfNeeded();
      await narrow.page.screenshot({ path: screenshotPath("edid-report-he-400") });
      assert.deepEqual(narrow.problems, []);
    } finally {
      await narrow.close();
    }
  });

  // The serials of every EDID in an export, read from its bytes: the serial
  // number (bytes 12 to 15) and the serial descriptor's text, with the
  // texts that must appear nowhere in a shared copy (the number in decimal,
  // the descriptor text and its bytes in hexadecimal).
  function serials(doc) {
    const numbers = new Set();
    const texts = new Set();
    const visit = (v) => {
      if (Array.isArray(v)) return v.forEach(visit);
      if (!v || typeof v !== "object") return;
      if (typeof v.edid_hex === "string" && v.edid_hex.length >= 256) {
        const bytes = Buffer.from(v.edid_hex, "hex");
        const serial = bytes.readUInt32LE(12);
        if (serial !== 0) { numbers.add(serial); texts.add(String(serial)); }
        for (let at = 54; at < 126; at += 18) {
          if (bytes[at] || bytes[at + 1] || bytes[at + 3] !== 0xff) continue;
          const text = bytes.subarray(at + 5, at + 18).toString("latin1").split("\n")[0].trim();
          if (text) { texts.add(text); texts.add(Buffer.from(text, "latin1").toString("hex")); }
        }
      }
      Object.values(v).forEach(visit);
    };
    visit(doc);
    return { numbers, texts };
  }

  // Shows the newest snapshot, which is what an imported session shows first.
  async function showNewest() {
    const { replay } = (await apiCall(server, cookie, "GET", "/api/state")).body;
    if (replay && replay.index !== replay.total - 1) {
      assert.equal((await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index: replay.total - 1 })).status, 200);
    }
    return (await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.displays.filter((d) => d.edid_hex);
  }

  for (const [label, setUp] of [
    ["the demo session", () => apiCall(server, cookie, "POST", "/api/action", { action: "mode", mode: "demo" })],
    ["an imported corpus EDID", () => apiCall(server, cookie, "POST", "/api/import",
      { encoding: "hex", filename: "asus.hex", content: readFileSync(CORPUS_FILE, "utf8").trim() })]
  ]) {
    test(`"Export for sharing" of ${label} holds no original serial and imports back`, async () => {
      assert.equal((await setUp()).status, 200);
      const original = JSON.parse(await (await fetch(server.url + "/api/export", { headers: { Cookie: cookie } })).text());
      const { numbers, texts } = serials(original);
      assert.ok(numbers.size >= 1 && texts.size >= 3, [...texts].join(" "));
      if (label.includes("corpus")) assert.ok(texts.has(CORPUS_SERIAL_TEXT));
      const shownBefore = await showNewest();
      const reportsBefore = {};
      for (const d of shownBefore) reportsBefore[d.id] = (await report(d.id)).summary;

      await page.hover("#btn-share");
      assert.match(await page.getAttribute("#btn-share", "title"), /serial numbers/);
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#btn-share")]);
      assert.equal(download.suggestedFilename(), "corvane-session-redacted.json");
      // The page says which form it saved.
      await page.waitForFunction(() => /device ids replaced/.test(document.querySelector("#alerts [data-kind=notice]")?.textContent || ""));
      const file = path.join(scratch, "shared.json");
      await download.saveAs(file);
      const text = readFileSync(file, "utf8");
      for (const id of texts) assert.ok(!text.toLowerCase().includes(id.toLowerCase()), `${id} is still in the shared export`);
      const left = serials(JSON.parse(text));
      assert.deepEqual([...left.numbers].filter((n) => numbers.has(n)), [], "serial numbers still in the EDID bytes");

      // Imported back: the same displays, each EDID with the same facts but its serials.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
      await chooser.setFiles(file);
      await page.waitForFunction(() => document.querySelector(".mode-button[data-mode=import]").getAttribute("aria-pressed") === "true");
      const shown = await showNewest();
      assert.deepEqual(shown.map((d) => d.id).sort(), shownBefore.map((d) => d.id).sort());
      for (const d of shown) {
        const { serial_number: serial, serial_text: serialText, ...facts } = (await report(d.id)).summary;
        const { serial_number: wasSerial, serial_text: wasText, ...wasFacts } = reportsBefore[d.id];
        assert.deepEqual(facts, wasFacts, d.id);
        assert.ok(serial === null || serial !== wasSerial, d.id);
        assert.ok(serialText === null || serialText !== wasText, d.id);
      }
      const article = await openReport(shown[0].id);
      assert.ok((await page.textContent(article)).includes("Vendor and product"));
    });
  }

  test("no serious or critical axe violations in the opened report and hex view, in every theme", async () => {
    const id = (await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.displays[0].id;
    await openReport(id);
    await page.focus(`#view-displays .hb[data-o="8"]`);
    const found = [];
    for (const prefs of THEMES) {
      await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), prefs);
      for (const v of serious(await audit(page))) found.push({ ...prefs, ...v });
    }
    assert.deepEqual(found, []);
  });
});
