// The page's size budget: what a first visit sends, at most 250 KB. That is
// the page's own files plus the one language file it shows; the other
// languages stay on the server until chosen, the views fetched when first
// opened (ON_DEMAND) until then, and the capture monitor's lines (CAPTURE)
// until one is shown, in live mode. The sizes are printed so that growth
// shows in every run, the first load with each view or capture file fetched
// later included.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, statSync } from "node:fs";
import path from "node:path";
import { REPO, WEB_DIR, PAGE_FILES, ON_DEMAND, CAPTURE, startServer, launchBrowser, openPage, showView } from "./lib/harness.mjs";

const BUDGET = 250 * 1000;
const isLanguage = (name) => /^lang\/[^/]+\.js$/.test(name);
// What every first load sends: neither a language nor a file fetched later.
const isFirst = (name) => !isLanguage(name) && !ON_DEMAND.includes(name) && !CAPTURE.includes(name);
const size = (name) => statSync(path.join(WEB_DIR, name)).size;
const list = (sizes) => sizes.map(([n, s]) => `${n} ${s}`).join(", ");

test("the served list is the page folder: the page's files, its views fetched later, one file per language and one capture file per language", () => {
  const source = path.join(REPO, "web");
  const onDisk = readdirSync(source, { recursive: true })
    .filter((name) => statSync(path.join(source, name)).isFile())
    .map((name) => name.split(path.sep).join("/"));
  assert.deepEqual([...PAGE_FILES].sort(), onDisk.sort());
  assert.equal(PAGE_FILES.filter(isFirst).length, 9);
  assert.deepEqual(ON_DEMAND.filter((n) => !PAGE_FILES.includes(n)), []);
  assert.equal(PAGE_FILES.filter(isLanguage).length, 9);
  assert.deepEqual(CAPTURE.map((n) => n.replace("capture/", "")), PAGE_FILES.filter(isLanguage));
});

test("the first load in any language (the page's files and that language's file) fits the budget", () => {
  const page = PAGE_FILES.filter(isFirst).map((n) => [n, size(n)]);
  const pageBytes = page.reduce((sum, [, s]) => sum + s, 0);
  console.log(`page files: ${pageBytes} bytes (${list(page)})`);
  const loads = PAGE_FILES.filter(isLanguage).map((n) => [n, pageBytes + size(n)]);
  console.log(`first load with each language: ${list(loads)}`);
  for (const [name, bytes] of loads) assert.ok(bytes <= BUDGET, `${name}: ${bytes} bytes`);
  // A view fetched later, opened first, adds its file to the first load in
  // any language: that too fits the budget.
  const largest = Math.max(...loads.map(([, bytes]) => bytes));
  const later = ON_DEMAND.map((n) => [n, size(n)]);
  console.log(`fetched when first opened: ${list(later)}; the largest first load with each: ${list(later.map(([n, s]) => [n, largest + s]))}; with all: ${largest + later.reduce((sum, [, s]) => sum + s, 0)}`);
  for (const [language, bytes] of loads) {
    for (const [name, extra] of later) assert.ok(bytes + extra <= BUDGET, `${language} with ${name}: ${bytes + extra} bytes`);
  }
  // In live mode, the first load with the capture monitor's lines shown
  // adds that language's capture file.
  const live = loads.map(([n, bytes]) => [n, bytes + size(n.replace("lang/", "lang/capture/"))]);
  console.log(`first load with each language and its capture file: ${list(live)}`);
  for (const [name, bytes] of live) assert.ok(bytes <= BUDGET, `${name} with its capture file: ${bytes} bytes`);
});

describe("a first visit", () => {
  let server, browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("in the default language sends the page's files and English only, at most 250 KB", async () => {
    const bodies = [];
    const tab = await openPage(browser, server.url, {
      prepare: (context) => context.on("response", (response) => bodies.push(
        response.body().then((body) => [new URL(response.url()).pathname, body.length], () => null)))
    });
    await tab.page.waitForSelector("#view-overview .display-card");
    assert.deepEqual(tab.problems, []);
    await tab.close();
    // Page files only: the state view and the event stream are not the page.
    const sent = (await Promise.all(bodies)).filter((b) => b && !b[0].startsWith("/api/"));
    const names = sent.map(([p]) => p === "/" ? "index.html" : p.slice(1));
    const expected = [...PAGE_FILES.filter(isFirst), "lang/en.js"];
    assert.deepEqual([...names].sort(), expected.sort(), "each file once, one language");
    for (const [p, bytes] of sent) assert.equal(bytes, size(p === "/" ? "index.html" : p.slice(1)), p);
    const total = sent.reduce((sum, [, bytes]) => sum + bytes, 0);
    console.log(`first load sent: ${total} bytes in ${sent.length} files (${list(sent)})`);
    assert.ok(total <= BUDGET, `${total} bytes`);
  });
});
