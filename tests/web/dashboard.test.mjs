// Every action of the dashboard, performed through the page against the real
// server, with its effect checked in the page: replay, pinning the baseline
// with its undo, "Collect now" refused outside Live mode, the configuration
// refusal, interface preferences (kept across a reload), Hebrew with
// right-to-left layout, export, the exported demo imported again (shown at
// its newest row, the notice saying what the file held, still marked
// simulated; an import by another client left at its first row), EDID imports as hex text (dropped) and as binary (file
// picker) named after the monitor, raw EDID download, files that are not an
// EDID (random bytes, a picture, other text), mode switching with the
// live-only actions, loading a saved snapshot, a change pushed by the event
// stream, the "core is stopping" message, and the 403 message without the
// cookie.
import { test, describe, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { startServer, launchBrowser, openPage, sessionCookie, apiCall, showView } from "./lib/harness.mjs";
import { buildEdid, toHex } from "./lib/edid.mjs";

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
    page.on("request", (r) => { if (r.method() === "POST") writes.push(r.url()); });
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
  // The requests that the page sends to the core's write routes.
  const writes = [];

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

  test("pinning the baseline says which snapshot it is, and can be undone", async () => {
    await showView(page, "changes");
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.baseline.id, "demo-0");
    await page.click("#btn-baseline");
    await notice(/Baseline pinned: snapshot demo-3 \(.*UTC\)\. It replaced demo-0/);
    await waitText("#view-changes .baseline-card", /demo-3/);
    const tiles = await page.locator("#view-changes .tile-value").allTextContents();
    assert.deepEqual(tiles, ["0", "0", "0", "0"]);
    assert.match(await page.textContent("#view-changes"), /No differences from the baseline/);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.baseline.id, "demo-3");

    // The notice offers the way back, and stays until it is used.
    await page.waitForTimeout(8500);
    await page.click("#alerts .notice-action");
    await notice(/Baseline restored: snapshot demo-0/);
    await waitText("#view-changes .baseline-card", /demo-0/);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.baseline.id, "demo-0");
    assert.notEqual(await page.textContent("#view-changes .tile[data-kind=added] .tile-value"), "0");

    // Pinning the snapshot that already is the baseline changes nothing.
    await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index: 0 });
    await waitText("#replay-text", /Snapshot 1 of 6/);
    writes.length = 0;
    await page.click("#btn-baseline");
    await notice(/demo-0 .*is already the baseline/);
    assert.deepEqual(writes, []);
    await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index: 3 });
    await waitText("#replay-text", /Snapshot 4 of 6/);
  });

  test("Collect now is refused outside Live mode, with the reason", async () => {
    assert.equal(await page.getAttribute("#btn-collect", "aria-disabled"), "true");
    const reason = await page.evaluate(() => {
      const id = document.getElementById("btn-collect").getAttribute("aria-describedby");
      return id ? document.getElementById(id).textContent : "";
    });
    assert.match(reason, /only in Live mode/);
    writes.length = 0;
    // Still focusable, so a keyboard user learns why it does nothing.
    await page.focus("#btn-collect");
    await page.keyboard.press("Enter");
    await notice(/only in Live mode/);
    assert.deepEqual(writes, [], "nothing was sent");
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
    await page.waitForFunction(() => /^Downloaded corvane-session\.json\.$/.test(document.querySelector("#alerts [data-kind=notice] p")?.textContent || ""));
    exported = path.join(scratch, "corvane-session.json");
    await download.saveAs(exported);
    const doc = JSON.parse(readFileSync(exported, "utf8"));
    assert.equal(doc.format, "corvane-session");
    assert.equal(doc.version, 1);
    assert.equal(doc.snapshots.length, 6);
    assert.equal(doc.baseline_id, "demo-0");
  });

  test("the exported demo, imported again, is still marked simulated in every view", async () => {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles(exported);
    await page.waitForFunction(() => document.querySelector(".mode-button[data-mode=import]").getAttribute("aria-pressed") === "true");
    // The page moves the replay to the newest row and says what the file held.
    await notice(/^Imported corvane-session\.json: 6 saved snapshots, recorded .*2026.* to .*2026.*\. The newest is shown\. Simulated demo evidence, not this computer\./);
    assert.match(await replayText(), /Snapshot 6 of 6/);
    await showView(page, "overview");
    assert.equal(await page.textContent("#view-overview .gauge-score"), "0", "the last frame: capture checks quiet");
    // The core scores it as saved evidence; the page still says what it is.
    assert.match(await page.textContent("#view-overview .level-label"), /Historical evidence/);
    assert.equal(await page.getAttribute("#mode-banner", "data-simulated"), "true");
    assert.match(await page.textContent("#mode-banner"), /Simulated.*synthetic demo snapshots/s);
    assert.match(await page.textContent("#monitoring-chip"), /Simulated evidence/);
    // The frame whose score passes the review threshold: still simulated.
    await page.focus("#replay-range");
    await page.keyboard.press("ArrowLeft");
    await waitText("#replay-text", /Snapshot 5 of 6/);
    assert.equal(await page.textContent("#view-overview .gauge-score"), "77");
    assert.match(await page.textContent("#view-overview .gauge-card .sim-mark"), /Simulated.*synthetic demo evidence/);
    assert.equal(await page.locator("#view-overview .gauge-value.is-simulated").count(), 1, "dashed arc");
    assert.match(await page.textContent("#view-overview .display-card"), /imported, originally synthetic \(demo\)/);
    for (const view of ["displays", "findings", "timeline"]) {
      await showView(page, view);
      const banner = await page.locator("#mode-banner").boundingBox();
      assert.ok(banner && banner.height > 0, `banner shown with ${view}`);
    }
    // Scrolled down, the sticky header still carries the marking.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    const chip = await page.locator("#monitoring-chip").boundingBox();
    assert.ok(chip.y >= 0 && chip.y < 200, "simulated chip in view");
    await page.evaluate(() => window.scrollTo(0, 0));
  });

  test("an import by another client starts at its first row; the page moves only its own, and says so in Japanese too", async () => {
    const content = readFileSync(exported, "utf8");
    const answer = await apiCall(server, cookie, "POST", "/api/import", { encoding: "json", content });
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body.replay, { index: 0, total: 6 });
    await waitText("#replay-text", /Snapshot 1 of 6/);

    // Chosen in Settings, so the core keeps it too.
    await showView(page, "settings");
    await page.selectOption("#view-settings select", "ja");
    await page.waitForFunction(() => document.documentElement.lang === "ja");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles(exported);
    await notice(/^corvane-session\.json をインポートしました：保存済みスナップショット 6 件.*シミュレーションのデモデータ/);
    assert.match(await replayText(), /6/);
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.replay.index, 5);
    await showView(page, "settings");
    await page.selectOption("#view-settings select", "en");
    await page.waitForFunction(() => document.documentElement.lang === "en");
  });

  const dropFile = (name, bytes, type) => page.evaluate(([fileName, data, mime]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName, { type: mime }));
    for (const kind of ["dragenter", "dragover", "drop"]) {
      document.body.dispatchEvent(new DragEvent(kind, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [name, Array.from(bytes), type]);

  test("dropping an EDID (hex text) imports one display named after its monitor", async () => {
    const bytes = buildEdid({ name: "CORVANE TEST", displayId: true });
    await dropFile("test-panel.hex", Buffer.from(toHex(bytes).replace(/(..)/g, "$1 ")), "text/plain");
    await notice(/Imported the EDID in test-panel\.hex/);
    assert.equal(await page.getAttribute("#alerts [data-kind=notice]", "data-tone"), "calm");
    await showView(page, "overview");
    await page.waitForFunction(() => document.querySelector("#view-overview .dc-name")?.textContent === "CORVANE TEST (test-panel.hex)");
    // One file is no display list: no "complete" verdict.
    const glance = await page.textContent("#view-overview .glance-card");
    assert.match(glance, /one imported EDID, no display list/);
    assert.doesNotMatch(glance, /complete/);
    assert.match(await page.textContent("#mode-banner"), /One EDID file imported on its own/);
    await showView(page, "displays");
    const details = await page.textContent("#view-displays .display-detail");
    for (const part of ["CVN", "10753", "CORVANE TEST", "CTA-861", "DisplayID", "Block 1: ", "Video codes: 16* 4 31"]) {
      assert.ok(details.includes(part), part);
    }
    // The terms used here open their glossary entries.
    for (const term of ["edid", "cta861", "vic", "displayid", "provenance"]) {
      assert.ok(await page.locator(`#view-displays .term-help[data-term=${term}]`).count() > 0, term);
    }
  });

  test("a binary EDID chosen in the file picker goes as Base64; the raw EDID downloads", async () => {
    const bytes = Buffer.from(buildEdid({ vendor: "QXR", product: 77, serial: 9, name: "BENCH MONITOR", cta: false }));
    const file = path.join(scratch, "panel.bin");
    writeFileSync(file, bytes);
    writes.length = 0;
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#btn-import")]);
    await chooser.setFiles(file);
    await notice(/Imported the EDID in panel\.bin/);
    await showView(page, "displays");
    await page.waitForFunction(() => document.querySelector("#view-displays .display-detail h2")?.textContent === "BENCH MONITOR (panel.bin)");
    assert.ok((await page.textContent("#view-displays .display-detail")).includes("QXR"));
    const [download] = await Promise.all([page.waitForEvent("download"),
      page.click("#view-displays button[data-fkey^='edid-dl-']")]);
    assert.equal(download.suggestedFilename(), "display-profile.bin");
    const saved = path.join(scratch, "display-profile.bin");
    await download.saveAs(saved);
    assert.deepEqual(readFileSync(saved), bytes);
  });

  test("files that are not an EDID say so", async () => {
    const before = (await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.id;
    // Random bytes are sent (they might be a damaged EDID) and imported with a warning.
    let seed = 7;
    const random = Buffer.alloc(100, 0).map(() => { seed = (seed * 1103515245 + 12345) % 2147483648; return (seed >> 16) & 0xff; });
    random[0] = 0x31;
    await dropFile("noise.bin", random, "application/octet-stream");
    await notice(/Imported noise\.bin, but its bytes do not begin with the EDID header/);
    assert.equal(await page.getAttribute("#alerts [data-kind=notice]", "data-tone"), "warn");
    const noise = (await apiCall(server, cookie, "GET", "/api/state")).body.snapshot;
    assert.notEqual(noise.id, before);
    assert.equal(noise.displays[0].edid.valid, false);

    // Pictures, archives and other text are named and never sent.
    const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(40000, 7)]);
    const cases = [
      ["photo.png", png, /photo\.png holds a PNG image, not an EDID or a Corvane session\. Nothing was imported/],
      ["bundle.zip", Buffer.from([0x50, 0x4b, 0x03, 0x04, 1, 2, 3, 4]), /bundle\.zip holds a ZIP archive/],
      ["notes.txt", Buffer.from("Monitor settings for the meeting room\n"), /notes\.txt is text, but neither a Corvane session \(JSON\) nor an EDID/],
      ["empty.bin", Buffer.alloc(0), /empty\.bin is empty/]
    ];
    for (const [name, bytes, message] of cases) {
      writes.length = 0;
      await dropFile(name, bytes, "application/octet-stream");
      await notice(message);
      assert.equal(await page.getAttribute("#alerts [data-kind=notice]", "data-tone"), "alert", name);
      assert.deepEqual(writes, [], `${name} was not sent`);
    }
    assert.equal((await apiCall(server, cookie, "GET", "/api/state")).body.snapshot.id, noise.id, "nothing changed");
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

  test("loading a saved snapshot says it became the baseline, and the baseline can be pinned back", async () => {
    const liveBaseline = (await apiCall(server, cookie, "POST", "/api/action", { action: "baseline" })).body.baseline.id;
    await showView(page, "timeline");
    const row = page.locator("#view-timeline .history-table tbody tr", { has: page.locator(".snapshot-id", { hasText: /^demo-2$/ }) });
    await row.locator("button").click();
    await notice(new RegExp("Snapshot loaded as saved evidence: demo-2 .* is shown and is also the baseline\\. It replaced " + liveBaseline));
    assert.equal(await page.getAttribute(".mode-button[data-mode=import]", "aria-pressed"), "true");
    assert.match(await replayText(), /Snapshot 1 of 1/);
    let state = (await apiCall(server, cookie, "GET", "/api/state")).body;
    assert.deepEqual([state.snapshot.id, state.baseline.id], ["demo-2", "demo-2"]);
    await page.click("#alerts .notice-action");
    await notice(new RegExp("Baseline restored: snapshot " + liveBaseline));
    state = (await apiCall(server, cookie, "GET", "/api/state")).body;
    assert.deepEqual([state.mode, state.snapshot.id, state.baseline.id], ["import", "demo-2", liveBaseline]);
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
      await page.click("#replay-next");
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
    await page.click("#replay-next");
    const alert = page.locator("#alerts [data-kind=auth]");
    await alert.waitFor();
    const text = await alert.textContent();
    assert.match(text, /no longer connected to Corvane/);
    assert.match(text, /127\.0\.0\.1 address/);
    assert.match(text, /Open the local Corvane dashboard to start an authorized session/, "the server's words are shown too");
    assert.equal(await page.getAttribute("#btn-baseline", "aria-disabled"), "true");
    await waitText("#connection-chip", /Updates stopped/);
  });
});
