// Every action of the dashboard, performed through the page against the real
// server, with its effect checked in the page: replay, baseline, the
// configuration refusal, interface preferences (kept across a reload),
// Hebrew with right-to-left layout, export, import of a session, of a corpus
// EDID as hex text (dropped) and as binary (file picker), raw EDID download,
// mode switching with the live-only actions, loading a saved snapshot, a
// change pushed by the event stream, the "core is stopping" message, and the
// 403 message without the cookie.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  startServer, launchBrowser, openPage, sessionCookie, apiCall, showView,
  CORPUS_DIR, corpusFiles, corpusReference
} from "./lib/harness.mjs";

describe("dashboard actions", () => {
  let server, browser, tab, page, cookie, scratch;
  let allowed = [];

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    tab = await openPage(browser, server.url);
    page = tab.page;
    if (process.env.DEBUG_REQ) page.on("request", (r) => { if (r.method() === "POST") console.log("POST", r.postData()); });
    if (process.env.DEBUG_REQ) page.on("response", async (r) => { if (r.request().method() === "POST") console.log("ANSWER", r.status()); });
    cookie = await sessionCookie(tab.context);
    scratch = mkdtempSync(path.join(tmpdir(), "corvane-web-files-"));
  });

  after(async () => {
    await tab?.close();
    await browser?.close();
    await server?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  afterEach(async () => {
    const unexpected = tab.problems.filter((p) => !allowed.some((re) => re.test(p)));
    tab.problems.length = 0;
    allowed = [];
    assert.deepEqual(unexpected, [], "console errors or CSP reports");
    assert.deepEqual(await tab.cspViolations(), [], "CSP violations");
  });

  const replayText = () => page.textContent("#replay-text");
  const waitText = (selector, pattern) => page.waitForFunction(
    ([sel, source]) => { const el = document.querySelector(sel); return !!el && new RegExp(source).test(el.textContent); },
    [selector, pattern.source], { timeout: 15000 });
  const notice = (pattern) => waitText("#alerts [data-kind='notice']", pattern);

  test("loads through the printed URL with the gauge, cards and an HttpOnly cookie", async () => {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    const cookies = await tab.context.cookies();
    const session = cookies.find((c) => c.name === "corvane_session");
    assert.ok(session && session.httpOnly, "session cookie is HttpOnly");
    assert.equal(await page.evaluate(() => document.cookie), "", "the page cannot read the cookie");
    assert.equal(await page.textContent("#view-overview .gauge-score"), "42");
    assert.equal(await page.locator("#view-overview .display-card").count(), 3);
    assert.match(await page.textContent("#mode-banner"), /simulated session/);
    assert.equal(await page.getAttribute(".mode-button[data-mode=demo]", "aria-pressed"), "true");
    assert.match(await replayText(), /Snapshot 4 of 6/);
    await waitText("#connection-chip", /Live updates on/);
  });

  test("the replay slider and buttons move through the demo session", async () => {
    await page.focus("#replay-range");
    await page.keyboard.press("Home");
    await waitText("#replay-text", /Snapshot 1 of 6/);
    assert.equal(await page.locator("#view-overview .display-card").count(), 2);
    await page.click("#replay-next");
    await waitText("#replay-text", /Snapshot 2 of 6/);
    await page.focus("#replay-range");
    await page.keyboard.press("End");
    await waitText("#replay-text", /Snapshot 6 of 6/);
    // The last frame reports the external panel as a cached, disconnected record.
    await page.waitForSelector("#view-overview .display-card.is-cached");
    assert.match(await page.textContent("#view-overview .display-card.is-cached"), /Disconnected/);
    assert.match(await page.textContent("#view-overview .layout-card"), /Not drawn because no position was reported/);
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await waitText("#replay-text", /Snapshot 4 of 6/);
    assert.equal(await page.inputValue("#replay-range"), "3");
  });

  test("pinning the baseline empties the comparison", async () => {
    await showView(page, "changes");
    assert.match(await page.textContent("#view-changes .tiles"), /129/);
    await page.click("#btn-baseline");
    await notice(/Baseline pinned/);
    await waitText("#view-changes .baseline-card", /demo-3/);
    const tiles = await page.locator("#view-changes .tile-value").allTextContents();
    assert.deepEqual(tiles, ["0", "0", "0", "0"]);
    assert.match(await page.textContent("#view-changes"), /No differences from the baseline/);
    const state = await apiCall(server, cookie, "GET", "/api/state");
    assert.equal(state.body.baseline.id, "demo-3");
  });

  test("a refused configuration value shows the server's message beside its field", async () => {
    // Chromium logs every answer with an error status; this one is the point of the test.
    allowed = [/status of 400/];
    await showView(page, "settings");
    await page.fill("#cfg-poll_seconds", "5");
    await page.click("button[data-fkey=cfg-save]");
    const error = page.locator("[data-field=poll_seconds] .field-error");
    await error.waitFor();
    assert.match(await error.textContent(), /poll_seconds must be between 10 and 3600/);
    assert.equal(await page.getAttribute("#cfg-poll_seconds", "aria-invalid"), "true");
    assert.equal(await page.evaluate(() => document.activeElement.id), "cfg-poll_seconds");
    assert.match(await page.textContent("#cfg-status"), /Nothing was saved/);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.config.poll_seconds, 60);

    await page.fill("#cfg-poll_seconds", "120");
    await page.click("button[data-fkey=cfg-save]");
    await waitText("#cfg-status", /Configuration saved/);
    assert.equal(await page.locator("[data-field=poll_seconds] .field-error").count(), 0);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.config.poll_seconds, 120);
    assert.equal(await page.inputValue("#cfg-poll_seconds"), "120");
  });

  test("interface preferences apply at once and survive a reload", async () => {
    await showView(page, "settings");
    await page.check("input[name=theme][value=dark]");
    assert.equal(await page.getAttribute("html", "data-theme"), "dark");
    await page.check("input[name=textScale][value='1.3']");
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).fontSize), "20.8px");
    await page.check("input[name=contrast][value=high]");
    assert.equal(await page.getAttribute("html", "data-contrast"), "high");
    await page.waitForFunction(async () => {
      const r = await fetch("/api/state");
      const p = (await r.json()).interface_preferences;
      return p && p.theme === "dark" && p.textScale === 1.3 && p.contrast === "high";
    });
    // Forget the browser's own copy: what comes back must be the core's.
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.waitForSelector("#view-settings .prefs-card");
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");
    assert.equal(await page.getAttribute("html", "data-contrast"), "high");
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--text-scale").trim()), "1.3");
    await showView(page, "settings");
    assert.equal(await page.isChecked("input[name=theme][value=dark]"), true);
    for (const [name, value] of [["theme", "system"], ["contrast", "system"], ["textScale", "1"]]) {
      await page.check(`input[name=${name}][value='${value}']`);
    }
    await page.waitForFunction(async () => {
      const p = (await (await fetch("/api/state")).json()).interface_preferences;
      return p.theme === "system" && p.textScale === 1 && p.contrast === "system";
    });
  });

  test("switching the language to Hebrew lays the page out right to left", async () => {
    await showView(page, "settings");
    await page.selectOption("#view-settings select", "he");
    await page.waitForFunction(() => document.documentElement.dir === "rtl");
    assert.equal(await page.getAttribute("html", "lang"), "he");
    const nav = await page.textContent(".views-nav a[data-view=overview]");
    assert.match(nav, /[\u0590-\u05FF]/, "navigation is in Hebrew");
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".masthead-row")).direction), "rtl");
    await page.reload();
    await page.waitForSelector("#view-settings .prefs-card");
    assert.equal(await page.getAttribute("html", "dir"), "rtl", "kept across a reload");
    await showView(page, "settings");
    await page.selectOption("#view-settings select", "en");
    await page.waitForFunction(() => document.documentElement.dir === "ltr" && document.documentElement.lang === "en");
  });

  let exported;
  test("export downloads the session document", async () => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#btn-export")]);
    assert.equal(download.suggestedFilename(), "corvane-session.json");
    exported = path.join(scratch, "corvane-session.json");
    await download.saveAs(exported);
    const doc = JSON.parse(readFileSync(exported, "utf8"));
    assert.equal(doc.format, "corvane-session");
    assert.equal(doc.version, 1);
    assert.equal(doc.snapshots.length, 6);
    assert.equal(doc.baseline_id, "demo-3");
  });

  test("importing the exported session through the file picker", async () => {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles(exported);
    await page.waitForFunction(() => document.querySelector(".mode-button[data-mode=import]").getAttribute("aria-pressed") === "true");
    await notice(/Imported corvane-session\.json/);
    assert.match(await replayText(), /Snapshot 1 of 6/);
    assert.equal(await page.getAttribute("#mode-banner", "data-mode"), "import");
    await showView(page, "overview");
    assert.match(await page.textContent("#view-overview .level-label"), /Historical evidence/);
    assert.equal(await page.locator("#view-overview .display-card").count(), 2);
  });

  // The first corpus EDID with an extension block and a name, so that the
  // decoded details have something in every section.
  const corpusPick = () => {
    for (const name of corpusFiles()) {
      const ref = corpusReference(name);
      if (ref && ref.block_count >= 2 && ref.identity && ref.identity.name && ref.status === "decoded") return { name, ref };
    }
    throw new Error("no suitable corpus EDID");
  };

  test("dropping a corpus EDID (hex text) imports it as one display", async () => {
    const { name, ref } = corpusPick();
    const hex = readFileSync(path.join(CORPUS_DIR, name), "utf8");
    await page.evaluate(([fileName, text]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], fileName, { type: "text/plain" }));
      for (const type of ["dragenter", "dragover", "drop"]) {
        document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      }
    }, [name, hex]);
    await notice(new RegExp("Imported the EDID in " + name.replace(/\./g, "\\.")));
    await showView(page, "overview");
    await page.waitForFunction((n) => document.querySelector("#view-overview .dc-name")?.textContent === n, name);
    await showView(page, "displays");
    const details = await page.textContent("#view-displays .display-detail");
    assert.ok(details.includes(ref.identity.manufacturer), "manufacturer decoded");
    assert.ok(details.includes(String(ref.identity.product_code)), "product code decoded");
    assert.ok(details.includes(ref.identity.name), "display name decoded");
    assert.ok(details.includes(ref.sha256), "digest shown");
    assert.match(details, /Block 1: /, "extension block listed");
  });

  test("a binary EDID chosen in the file picker goes as Base64; the raw EDID downloads", async () => {
    const name = corpusFiles().find((n) => n.startsWith("D_"));
    const ref = corpusReference(name);
    const bytes = Buffer.from(readFileSync(path.join(CORPUS_DIR, name), "utf8").trim(), "hex");
    const file = path.join(scratch, "panel.bin");
    writeFileSync(file, bytes);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles(file);
    await notice(/Imported the EDID in panel\.bin/);
    await showView(page, "displays");
    await page.waitForFunction(() => document.querySelector("#view-displays .display-detail h2")?.textContent === "panel.bin");
    assert.ok((await page.textContent("#view-displays .display-detail")).includes(ref.identity.manufacturer));
    const [download] = await Promise.all([page.waitForEvent("download"),
      page.click("#view-displays button[data-fkey^='edid-dl-']")]);
    assert.equal(download.suggestedFilename(), "display-profile.bin");
    const saved = path.join(scratch, "display-profile.bin");
    await download.saveAs(saved);
    assert.deepEqual(readFileSync(saved), bytes);
  });

  test("mode switching, and the live-only actions", async () => {
    await showView(page, "overview");
    await page.click(".mode-button[data-mode=demo]");
    await notice(/simulated demo session/);
    assert.match(await replayText(), /Snapshot 4 of 6/);
    assert.equal(await page.isHidden("#btn-capture"), true, "capture refresh is live only");

    await page.click(".mode-button[data-mode=live]");
    await notice(/this computer \(live\)/);
    assert.equal(await page.getAttribute("#mode-banner", "data-mode"), "live");
    assert.equal(await page.isHidden("#replay-bar"), true, "no replay in live mode");
    await waitText("#monitoring-chip", /Monitoring on/);

    await page.click("#btn-monitor");
    await waitText("#monitoring-chip", /Monitoring paused/);
    assert.equal(await page.textContent("#btn-monitor"), "Resume monitoring");
    assert.match(await page.textContent("#view-overview .level-label"), /Monitoring paused/);
    await page.click("#btn-monitor");
    await waitText("#monitoring-chip", /Monitoring on/);

    await page.click("#btn-capture");
    await notice(/Capture clues refreshed/);
    await page.click("#btn-collect");
    await notice(/Collection finished/);
    // This machine has no displays: the page says so without calling it absence.
    const overview = await page.textContent("#view-overview");
    assert.match(overview, /No displays were reported/);
    assert.match(overview, /does not mean there are none/);
  });

  test("loading a saved snapshot from the history", async () => {
    await showView(page, "timeline");
    const first = page.locator("#view-timeline .history-table tbody tr").first();
    const id = await first.locator(".snapshot-id").textContent();
    await first.locator("button").click();
    await notice(/Snapshot loaded/);
    assert.equal(await page.getAttribute(".mode-button[data-mode=import]", "aria-pressed"), "true");
    assert.match(await replayText(), /Snapshot 1 of 1/);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.id, id);
  });

  test("the page follows a change pushed by the event stream", async () => {
    await page.click(".mode-button[data-mode=demo]");
    await waitText("#replay-text", /Snapshot 4 of 6/);
    await showView(page, "overview");
    const before = await page.evaluate(() => performance.getEntriesByName("corvane:update").length);
    // A second client changes the core; only the event stream tells the page.
    const answer = await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index: 1 });
    assert.equal(answer.status, 200);
    await waitText("#replay-text", /Snapshot 2 of 6/);
    assert.equal(await page.locator("#view-overview .display-card").count(), 2);
    const updates = await page.evaluate(() => performance.getEntriesByName("corvane:update").map((e) => e.duration));
    assert.ok(updates.length > before, "the page re-read the state");
  });

  test("a stopping core is reported, and the report clears when a state arrives again", async () => {
    allowed = [/503/, /Service Unavailable/];
    // The real stopping window lasts only as long as shutdown; the server's
    // answer for it is played back instead.
    await page.route("**/api/action", (route) => route.fulfill({
      status: 503,
      contentType: "application/json",
      body: JSON.stringify({ error: "The local core is stopping." })
    }));
    try {
      await page.click("#btn-collect");
      const alert = page.locator("#alerts [data-kind=stopping]");
      await alert.waitFor();
      const text = await alert.textContent();
      assert.match(text, /The Corvane core is stopping/);
      assert.match(text, /The local core is stopping\./, "the server's words are shown too");
      const notices = await page.locator("#alerts [data-kind=notice]").allTextContents();
      assert.ok(!notices.some((n) => n.includes("The local core is stopping.")), "no second, generic refusal");
    } finally {
      await page.unroute("**/api/action");
    }
    // A fresh state view means the core is answering again.
    const answer = await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index: 2 });
    assert.equal(answer.status, 200);
    await waitText("#replay-text", /Snapshot 3 of 6/);
    await page.locator("#alerts [data-kind=stopping]").waitFor({ state: "detached" });
  });

  test("without the session cookie the page asks to be reloaded through the printed URL", async () => {
    allowed = [/403/, /Forbidden/];
    await tab.context.clearCookies();
    await page.click("#btn-collect");
    const alert = page.locator("#alerts [data-kind=auth]");
    await alert.waitFor();
    const text = await alert.textContent();
    assert.match(text, /no longer connected to Corvane/);
    assert.match(text, /127\.0\.0\.1 address/);
    assert.match(text, /Open the local Corvane dashboard to start an authorized session/, "the server's words are shown too");
    assert.equal(await page.getAttribute("#btn-collect", "aria-disabled"), "true");
    await waitText("#connection-chip", /Updates stopped/);
  });
});
