// Shared set-up for the browser tests: starts the real corvane program on a
// free port with a temporary data directory, launches Debian's chromium
// through playwright-core, and watches every page for console errors and
// Content-Security-Policy violations.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { chromium } from "playwright-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(HERE, "../../..");
export const BUILD_DIR = path.resolve(REPO, process.env.CORVANE_BUILD_DIR || "build-web");
export const WEB_DIR = path.join(BUILD_DIR, "web");
export const SCREENSHOT_DIR = path.resolve(REPO, process.env.CORVANE_SCREENSHOTS || path.join(BUILD_DIR, "screenshots"));
export const CHROMIUM = process.env.CORVANE_CHROMIUM || "/usr/bin/chromium";

// The files the server serves, as its list names them: the page itself, the
// views fetched when first opened (ON_DEMAND), then one file per language,
// of which a visit loads only the one it shows, and one per language with
// the capture monitor's lines (CAPTURE), fetched when one is first shown.
export const ON_DEMAND = ["compare.js", "edid.js", "settings.js", "report.js", "trends.js"];
export const CODES = ["en", "fa", "es", "fr", "he", "zh-Hans", "ja", "de", "ar"];
export const CAPTURE = CODES.map((code) => `lang/capture/${code}.js`);
export const PAGE_FILES = ["index.html", "app.js", "i18n.js", "preferences.js", "style.css", "styles.css",
  "preferences.css", "logo.svg", "favicon.svg", "compare.js", "edid.js", "settings.js", "report.js", "trends.js",
  ...CODES.map((code) => `lang/${code}.js`), ...CAPTURE];

// The interface texts without a browser: i18n.js, then the files of the
// given languages ("all" for every one) and, with `capture`, their capture
// files, run in one context as the page runs them. `messages(code)` is a
// language's table by full names ("changes.against").
export function loadTexts(codes, { capture = false } = {}) {
  const sandbox = { window: {} };
  const run = (name) => vm.runInNewContext(readFileSync(path.join(REPO, "web", name), "utf8"), sandbox);
  run("i18n.js");
  const list = codes === "all" ? CODES : codes;
  for (const code of list) run(`lang/${code}.js`);
  if (capture) for (const code of list) run(`lang/capture/${code}.js`);
  const messages = (code) => Object.fromEntries(Object.entries(sandbox.window.CorvaneMessages[code] || {})
    .flatMap(([section, value]) => typeof value === "string" ? [[section, value]]
      : Object.entries(value).map(([key, text]) => [section + "." + key, text])));
  return { I: sandbox.window.CorvaneI18n, messages, sandbox };
}

// Starts `corvane --no-browser --port 0` and reads the URL it prints.
export async function startServer({ live = false, args = [] } = {}) {
  const dataDir = mkdtempSync(path.join(tmpdir(), "corvane-web-"));
  const exe = path.join(BUILD_DIR, "corvane");
  const proc = spawn(exe, ["--no-browser", "--data-dir", dataDir, "--port", "0", ...(live ? ["--live"] : []), ...args],
    { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("corvane did not print its URL in time:\n" + output)), 30000);
    const onData = (chunk) => {
      output += chunk.toString();
      const match = /Corvane [^:]+: (http:\/\/127\.0\.0\.1:\d+)\s/.exec(output);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    };
    proc.stdout.on("data", onData);
    proc.stderr.on("data", (chunk) => { output += chunk.toString(); });
    proc.on("exit", (code) => { clearTimeout(timer); reject(new Error(`corvane exited with ${code}:\n${output}`)); });
  });
  proc.removeAllListeners("exit");
  const exited = new Promise((resolve) => proc.on("exit", resolve));
  return {
    url,
    port: Number(new URL(url).port),
    dataDir,
    async stop() {
      if (proc.exitCode === null) proc.kill("SIGTERM");
      const timer = setTimeout(() => proc.kill("SIGKILL"), 15000);
      await exited;
      clearTimeout(timer);
      rmSync(dataDir, { recursive: true, force: true });
    }
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"]
  });
}

// A fresh browser context and page with error and CSP watchers. `expected`
// console errors (regular expressions) may be allowed per test. A zoom of 2
// lays the page out as the browser's 200 % zoom does: the viewport is given
// in CSS pixels, each drawn with two device pixels. `requests` lists the
// path of every request the page made, from the first; `prepare(context)`
// runs before the page is opened (to route requests, say).
export async function openPage(browser, url, { viewport = { width: 1440, height: 960 }, reducedMotion = "reduce", timezoneId = "UTC", zoom = 1,
  locale = "en-GB", prepare = null } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: zoom, reducedMotion, acceptDownloads: true, locale, timezoneId });
  if (prepare) await prepare(context);
  await context.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const page = await context.newPage();
  const requests = [];
  page.on("request", (request) => requests.push(new URL(request.url()).pathname));
  const problems = [];
  page.on("console", (msg) => {
    if (msg.type() === "error") problems.push(`console: ${msg.text()}`);
    if (/Content[- ]Security[- ]Policy/i.test(msg.text())) problems.push(`csp: ${msg.text()}`);
  });
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  await page.goto(url);
  await page.waitForSelector("#view-overview .gauge", { timeout: 10000 });
  return {
    context,
    page,
    problems,
    requests,
    async cspViolations() {
      return page.evaluate(() => window.__cspViolations || []);
    },
    async close() { await context.close(); }
  };
}

export async function sessionCookie(context) {
  const cookie = (await context.cookies()).find((c) => c.name === "corvane_session");
  if (!cookie) throw new Error("no corvane_session cookie");
  return `corvane_session=${cookie.value}`;
}

// What most suites start from: the demo server, a browser and one page on
// it with its session cookie. What started is ended again when a later step
// fails, so a failed set-up leaves no process behind.
export async function openDashboard(serverOptions) {
  const opened = {};
  try {
    opened.server = await startServer(serverOptions);
    opened.browser = await launchBrowser();
    opened.tab = await openPage(opened.browser, opened.server.url);
    opened.page = opened.tab.page;
    opened.cookie = await sessionCookie(opened.tab.context);
    return opened;
  } catch (error) {
    await closeDashboard(opened);
    throw error;
  }
}

export async function closeDashboard({ tab, browser, server } = {}) {
  await tab?.close();
  await browser?.close();
  await server?.stop();
}

// Each test leaves no console error and no CSP violation behind.
export async function assertCleanPage(tab) {
  assert.deepEqual(tab.problems.splice(0), [], "console errors");
  assert.deepEqual(await tab.cspViolations(), [], "CSP violations");
}

// A request from outside the page (as a second client would make it).
export async function apiCall(server, cookie, method, route, body) {
  const response = await fetch(server.url + route, {
    method,
    headers: { Cookie: cookie, ...(body ? { "Content-Type": "application/json" } : {}) },
    body: body ? JSON.stringify(body) : undefined
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

// Chooses a section as a reader would: at narrow widths through the menu.
export async function showView(page, view) {
  if (await page.isVisible("#nav-toggle")) {
    await page.click("#nav-toggle");
    await page.waitForSelector("#views-list.is-open");
  }
  await page.click(`.views-nav a[data-view="${view}"]`);
  await page.waitForSelector(`#view-${view}:not([hidden]) .view-body > *`);
  // Parts drawn by a page file fetched when first needed stand in as ".later".
  await page.waitForFunction((v) => !document.querySelector(`#view-${v} .later`), view);
}

export function screenshotPath(name) {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  return path.join(SCREENSHOT_DIR, name + ".png");
}

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// axe-core's violations on the page as it stands, shortened for reports.
export async function audit(page) {
  const hasAxe = await page.evaluate(() => typeof window.axe === "object");
  // Evaluated through the debugging protocol, so the page's CSP is not involved.
  if (!hasAxe) await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa", "best-practice"] },
    resultTypes: ["violations"]
  }));
  return result.violations.map((v) => ({
    id: v.id, impact: v.impact, help: v.help,
    nodes: v.nodes.slice(0, 3).map((n) => n.target.join(" ") + " :: " + n.failureSummary.split("\n").slice(0, 2).join(" "))
  }));
}

export const serious = (violations) => violations.filter((v) => v.impact === "serious" || v.impact === "critical");
