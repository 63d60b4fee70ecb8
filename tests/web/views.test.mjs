// Accessibility audit (axe-core) of every view in the light, dark and
// high-contrast themes, in demo mode and in live mode on this machine; page
// width checks at two window sizes and three text sizes, left to right and
// right to left; keyboard reachability; and screenshots of the main views
// at 1440×960 and 880×600 for a person to look at.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { startServer, launchBrowser, openPage, showView, screenshotPath } from "./lib/harness.mjs";

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const VIEWS = ["overview", "vigilux", "displays", "changes", "findings", "timeline", "monitoring", "settings"];
const THEMES = [
  { name: "light", prefs: { theme: "light", contrast: "normal" } },
  { name: "dark", prefs: { theme: "dark", contrast: "normal" } },
  { name: "high-contrast", prefs: { theme: "light", contrast: "high" } },
  { name: "dark-high-contrast", prefs: { theme: "dark", contrast: "high" } }
];

// Only the page's own preferences object changes here; nothing is saved.
async function setPrefs(page, prefs) {
  await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), prefs);
}

async function audit(page) {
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

async function overflow(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    return root.scrollWidth - root.clientWidth;
  });
}

describe("views", () => {
  let demo, live, browser;

  before(async () => {
    [demo, live] = await Promise.all([startServer(), startServer({ live: true })]);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await Promise.all([demo?.stop(), live?.stop()]);
  });

  for (const [label, serverOf] of [["demo", () => demo], ["live", () => live]]) {
    test(`no serious or critical axe violations in ${label} mode, in every theme`, async () => {
      const tab = await openPage(browser, serverOf().url);
      const found = [];
      const minor = new Set();
      for (const theme of THEMES) {
        await setPrefs(tab.page, theme.prefs);
        for (const view of VIEWS) {
          await showView(tab.page, view);
          for (const v of await audit(tab.page)) {
            if (v.impact === "serious" || v.impact === "critical") found.push({ theme: theme.name, view, ...v });
            else minor.add(`${v.impact} ${v.id}`);
          }
        }
      }
      if (minor.size) console.log(`${label}: lesser axe findings: ${[...minor].join(", ")}`);
      assert.deepEqual(found, []);
      assert.deepEqual(tab.problems, []);
      await tab.close();
    });
  }

  test("no sideways scrolling at 880 and 1440 pixels, text sizes 1 to 1.3, left to right and right to left", async () => {
    const wide = [];
    for (const viewport of [{ width: 880, height: 600 }, { width: 1440, height: 960 }]) {
      const tab = await openPage(browser, demo.url, { viewport });
      for (const prefs of [{ textScale: 1, language: "en" }, { textScale: 1.15, language: "fr" }, { textScale: 1.3, language: "he" }, { textScale: 1.3, language: "ja" }]) {
        await setPrefs(tab.page, prefs);
        for (const view of VIEWS) {
          await showView(tab.page, view);
          const extra = await overflow(tab.page);
          if (extra > 0) wide.push(`${viewport.width}px ${JSON.stringify(prefs)} ${view}: ${extra}px too wide`);
        }
      }
      assert.deepEqual(tab.problems, []);
      await tab.close();
    }
    assert.deepEqual(wide, []);
  });

  test("every control is reachable with the keyboard, with a visible focus ring", async () => {
    const tab = await openPage(browser, demo.url);
    const page = tab.page;
    await showView(page, "settings");
    // Start the round at the top of the page, as a fresh visit would.
    await page.focus(".skip-link");
    const seen = new Set(["skip"]);
    let unringed = [];
    for (let i = 0; i < 200; i++) {
      await page.keyboard.press("Tab");
      const info = await page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return null;
        const style = getComputedStyle(el);
        return {
          key: el.classList.contains("skip-link") ? "skip" : el.getAttribute("data-fkey") || el.id || el.getAttribute("href") || el.textContent.trim().slice(0, 30),
          ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2
        };
      });
      // Past the last control focus leaves the page: the round is complete.
      if (!info || seen.has(info.key)) break;
      seen.add(info.key);
      if (!info.ring) unringed.push(info.key);
    }
    for (const key of ["btn-collect", "btn-baseline", "btn-export", "btn-import", "replay-range", "#overview", "#settings", "cfg-poll_seconds", "cfg-save"]) {
      assert.ok(seen.has(key), `${key} reachable by Tab`);
    }
    // Radio groups are one tab stop; the checked option takes focus.
    assert.ok([...seen].some((k) => String(k).startsWith("pref-theme-")), "theme choice reachable");
    assert.deepEqual(unringed, []);
    await page.keyboard.press("Escape");
    await tab.close();
  });

  test("screenshots of the main views", async () => {
    const shots = [];
    const take = async (page, name) => {
      await page.evaluate(() => document.activeElement && document.activeElement.blur && document.activeElement.blur());
      await page.screenshot({ path: screenshotPath(name), fullPage: true });
      shots.push(name);
    };
    for (const viewport of [{ width: 1440, height: 960 }, { width: 880, height: 600 }]) {
      const tab = await openPage(browser, demo.url, { viewport });
      await setPrefs(tab.page, { theme: "light", contrast: "normal", language: "en", textScale: 1 });
      for (const view of VIEWS) {
        await showView(tab.page, view);
        await take(tab.page, `${view}-${viewport.width}`);
      }
      await tab.close();
    }
    const variants = [
      { prefs: { theme: "dark" }, views: ["overview", "changes"], name: "dark" },
      { prefs: { theme: "light", contrast: "high" }, views: ["overview", "displays"], name: "high-contrast" },
      { prefs: { theme: "dark", contrast: "high" }, views: ["overview"], name: "dark-high-contrast" },
      { prefs: { language: "he" }, views: ["overview", "displays", "timeline", "settings"], name: "he" },
      { prefs: { language: "fa" }, views: ["overview", "vigilux"], name: "fa" },
      { prefs: { language: "ja" }, views: ["overview"], name: "ja" },
      { prefs: { language: "zh-Hans" }, views: ["overview"], name: "zh-Hans" },
      { prefs: { language: "es" }, views: ["overview"], name: "es" },
      { prefs: { language: "fr" }, views: ["overview"], name: "fr" }
    ];
    for (const variant of variants) {
      const tab = await openPage(browser, demo.url);
      await setPrefs(tab.page, variant.prefs);
      for (const view of variant.views) {
        await showView(tab.page, view);
        await take(tab.page, `${view}-1440-${variant.name}`);
      }
      await tab.close();
    }
    const small = await openPage(browser, demo.url, { viewport: { width: 880, height: 600 } });
    await setPrefs(small.page, { textScale: 1.3 });
    for (const view of ["overview", "settings"]) {
      await showView(small.page, view);
      await take(small.page, `${view}-880-text130`);
    }
    await small.close();
    const liveTab = await openPage(browser, live.url);
    for (const view of ["overview", "monitoring"]) {
      await showView(liveTab.page, view);
      await take(liveTab.page, `${view}-1440-live`);
    }
    await liveTab.close();
    console.log(`${shots.length} screenshots in ${screenshotPath("x").replace(/x\.png$/, "")}`);
    assert.ok(shots.length >= 30);
  });
});
