// Shared set-up for the browser tests: starts the real corvane program on a
// free port with a temporary data directory, launches Debian's chromium
// through playwright-core, and watches every page for console errors and
// Content-Security-Policy violations.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(HERE, "../../..");
export const BUILD_DIR = path.resolve(REPO, process.env.CORVANE_BUILD_DIR || "build-web");
export const WEB_DIR = path.join(BUILD_DIR, "web");
export const SCREENSHOT_DIR = path.resolve(REPO, process.env.CORVANE_SCREENSHOTS || path.join(BUILD_DIR, "screenshots"));
// The real-monitor EDID corpus committed with the tests.
export const CORPUS_DIR = path.join(REPO, "tests/fixtures/edid-corpus");
export const CHROMIUM = process.env.CORVANE_CHROMIUM || "/usr/bin/chromium";

export const PAGE_FILES = ["index.html", "app.js", "i18n.js", "preferences.js", "style.css", "styles.css",
  "preferences.css", "logo.svg", "favicon.svg"];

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
// console errors (regular expressions) may be allowed per test.
export async function openPage(browser, url, { viewport = { width: 1440, height: 960 }, reducedMotion = "reduce" } = {}) {
  const context = await browser.newContext({ viewport, reducedMotion, acceptDownloads: true, locale: "en-GB", timezoneId: "UTC" });
  await context.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) => {
      window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  const page = await context.newPage();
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

export async function showView(page, view) {
  await page.click(`.views-nav a[data-view="${view}"]`);
  await page.waitForSelector(`#view-${view}:not([hidden]) .view-body > *`);
}

export function screenshotPath(name) {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  return path.join(SCREENSHOT_DIR, name + ".png");
}

export function corpusFiles() {
  return readdirSync(CORPUS_DIR).filter((n) => n.endsWith(".hex")).sort();
}

export function corpusReference(name) {
  for (const line of readFileSync(path.join(CORPUS_DIR, "reference.jsonl"), "utf8").split("\n")) {
    if (!line.trim()) continue;
    const row = JSON.parse(line);
    if (row.name === name) return row;
  }
  return null;
}
