// Accessibility audit (axe-core) of every view in the light, dark and
// high-contrast themes, in demo mode and in live mode on this machine, and
// at 400 pixels; page width checks at three window sizes and three text
// sizes, left to right and right to left; the sticky header and tabs;
// the header folded by height at 200 % zoom and by width at 400 pixels, with
// notices inside it; keyboard reachability; screenshots of the main views at
// 1440×960, 880×600 and 400×800 and one per language for a person to look at.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage, showView, screenshotPath, audit, serious } from "./lib/harness.mjs";

const VIEWS = ["overview", "vigilux", "displays", "changes", "findings", "timeline", "compare", "monitoring", "settings", "report"];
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

async function overflow(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    return root.scrollWidth - root.clientWidth;
  });
}

// Boxes inside the page that scroll sideways (tables, hex rows).
async function innerOverflow(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll(".view:not([hidden]) .table-wrap, .view:not([hidden]) .hex"))
    .filter((el) => el.scrollWidth > el.clientWidth + 1)
    .map((el) => `${el.className} ${el.scrollWidth - el.clientWidth}px`));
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

  test("no sideways scrolling at 400, 880 and 1440 pixels, text sizes 1 to 1.3, left to right and right to left", async () => {
    const wide = [];
    for (const viewport of [{ width: 400, height: 800 }, { width: 880, height: 600 }, { width: 1440, height: 960 }]) {
      const tab = await openPage(browser, demo.url, { viewport });
      for (const prefs of [{ textScale: 1, language: "en" }, { textScale: 1.15, language: "fr" }, { textScale: 1.3, language: "he" }, { textScale: 1.3, language: "ja" }]) {
        await setPrefs(tab.page, prefs);
        for (const view of VIEWS) {
          await showView(tab.page, view);
          const extra = await overflow(tab.page);
          if (extra > 0) wide.push(`${viewport.width}px ${JSON.stringify(prefs)} ${view}: ${extra}px too wide`);
          // Narrow screens reflow tables and hex rows instead of scrolling them.
          if (viewport.width === 400) {
            for (const box of await innerOverflow(tab.page)) wide.push(`${viewport.width}px ${JSON.stringify(prefs)} ${view}: ${box}`);
          }
        }
      }
      assert.deepEqual(tab.problems, []);
      await tab.close();
    }
    assert.deepEqual(wide, []);
  });

  test("choosing a section keeps the header, replay and tabs in view and moves focus to it without a jump", async () => {
    for (const viewport of [{ width: 1440, height: 960 }, { width: 880, height: 600 }, { width: 400, height: 800 }]) {
      const tab = await openPage(browser, demo.url, { viewport });
      const page = tab.page;
      await showView(page, "timeline");
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      assert.ok(await page.evaluate(() => window.scrollY) > 300, `${viewport.width}px: scrolled down`);
      await showView(page, "findings");
      const where = await page.evaluate(() => {
        const box = (sel) => document.querySelector(sel).getBoundingClientRect();
        const visible = (sel) => { const r = box(sel); return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight; };
        return {
          focus: document.activeElement.id,
          tabs: visible(".views-nav"), replay: visible("#replay-range"), modes: visible(".mode-switch"),
          heading: box("#h-findings").top, below: box("#topbar").bottom, height: window.innerHeight
        };
      });
      assert.equal(where.focus, "h-findings", `${viewport.width}px: focus on the section`);
      assert.ok(where.tabs && where.replay && where.modes, `${viewport.width}px: controls in view ${JSON.stringify(where)}`);
      assert.ok(where.heading >= where.below - 1 && where.heading < where.height - 40, `${viewport.width}px: heading shown below the header ${JSON.stringify(where)}`);
      // At the top already: choosing another section does not move the page.
      await page.evaluate(() => window.scrollTo(0, 0));
      await showView(page, "displays");
      assert.equal(await page.evaluate(() => window.scrollY), 0, `${viewport.width}px: no jump`);
      assert.equal(await page.evaluate(() => document.activeElement.id), "h-displays");
      assert.deepEqual(tab.problems, []);
      await tab.close();
    }
  });

  test("400 pixels: a compact header, a section menu and actions menu, and no axe violations", async () => {
    const tab = await openPage(browser, demo.url, { viewport: { width: 400, height: 800 } });
    const page = tab.page;
    const header = await page.evaluate(() => document.getElementById("topbar").getBoundingClientRect().height);
    assert.ok(header <= 260, `header ${header}px tall`);
    const title = await page.evaluate(() => document.getElementById("h-overview").getBoundingClientRect().top);
    assert.ok(title < 420, `content starts at ${title}px`);
    assert.equal(await page.isVisible("#views-list"), false, "tabs folded into a menu");
    assert.equal(await page.isVisible("#toolbar"), false, "actions folded into a menu");
    await page.click("#actions-toggle");
    assert.equal(await page.getAttribute("#actions-toggle", "aria-expanded"), "true");
    assert.equal(await page.isVisible("#btn-export"), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#toolbar"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "actions-toggle");
    await page.click("#nav-toggle");
    assert.match(await page.textContent("#nav-toggle"), /Section: Overview/);
    const found = [];
    for (const menu of [null, "#nav-toggle"]) {
      // With the section menu open too, and then in every view.
      found.push(...serious(await audit(page)).map((v) => ({ menu, ...v })));
      if (menu) await page.click(menu);
    }
    for (const view of VIEWS) {
      await showView(page, view);
      assert.match(await page.textContent("#nav-toggle"), new RegExp(await page.textContent(`#h-${view}`)));
      found.push(...serious(await audit(page)).map((v) => ({ view, ...v })));
      await page.screenshot({ path: screenshotPath(`${view}-400`), fullPage: true });
    }
    assert.deepEqual(found, []);
    assert.deepEqual(tab.problems, []);
    await tab.close();
  });

  // A 1440×960 window at 200 % zoom has 720×480 CSS pixels.
  test("200 % zoom and 400 pixels: the header folds by height and by width, and a notice never lies over the page", async () => {
    const found = [];
    for (const [size, options] of [["200%", { viewport: { width: 720, height: 480 }, zoom: 2 }], ["400px", { viewport: { width: 400, height: 800 } }]]) {
      for (const language of ["en", "ja", "fa"]) {
        const tab = await openPage(browser, demo.url, options);
        const page = tab.page;
        const label = `${size} ${language}`;
        await setPrefs(page, { language });
        await page.waitForFunction((l) => document.documentElement.lang === l, language);
        assert.equal(await page.isVisible("#views-list"), false, `${label}: sections folded into a menu`);
        assert.equal(await page.isVisible("#toolbar"), false, `${label}: actions folded into a menu`);
        const header = await page.evaluate(() => {
          const r = (sel) => document.querySelector(sel).getBoundingClientRect();
          return { height: r("#topbar").height, nav: r(".views-nav").bottom, replay: r("#replay-range").bottom, window: window.innerHeight };
        });
        // The header, section menu and replay fit in the upper third or so.
        assert.ok(header.height <= header.window * 0.4 && header.nav <= header.height + 1 && header.replay < header.nav,
          `${label}: ${JSON.stringify(header)}`);

        // Pinning the baseline leaves a notice with its undo: it is part of
        // the header, so the page starts below it and nothing lies under it.
        await page.click("#actions-toggle");
        await page.click("#btn-baseline");
        await page.locator("#alerts [data-kind=notice] .notice-action").waitFor();
        for (const scroll of [0, 400]) {
          await page.evaluate((y) => window.scrollTo(0, y), scroll);
          const where = await page.evaluate(() => {
            const notice = document.querySelector("#alerts [data-kind=notice]").getBoundingClientRect();
            const bar = document.getElementById("topbar").getBoundingClientRect();
            // Whatever is drawn just below the notice belongs to the page.
            const below = document.elementFromPoint(Math.round(window.innerWidth / 2), Math.ceil(bar.bottom) + 4);
            return { notice: [notice.top, notice.bottom], bar: [bar.top, bar.bottom], belowInPage: !!below && document.getElementById("main").contains(below),
              mainTop: document.getElementById("main").getBoundingClientRect().top, scrollY: window.scrollY, window: window.innerHeight };
          });
          assert.ok(where.notice[0] >= where.bar[0] && where.notice[1] <= where.bar[1] + 0.5, `${label} at ${scroll}: notice inside the header ${JSON.stringify(where)}`);
          assert.ok(where.belowInPage && where.bar[1] < where.window * 0.7, `${label} at ${scroll}: page shown below ${JSON.stringify(where)}`);
          if (where.scrollY === 0) assert.ok(where.mainTop >= where.notice[1], `${label}: the page starts below the notice ${JSON.stringify(where)}`);
        }
        await page.evaluate(() => window.scrollTo(0, 0));
        found.push(...serious(await audit(page)).map((v) => ({ label, ...v })));
        await page.screenshot({ path: screenshotPath(`header-${size.replace("%", "pct")}-${language}`) });
        // The undo puts the demo's baseline back for the other tests.
        await page.click("#alerts .notice-action");
        await page.waitForFunction(() => !!document.querySelector("#alerts [data-kind=notice]") && !document.querySelector("#alerts .notice-action"));
        assert.deepEqual(tab.problems, [], label);
        await tab.close();
      }
    }
    assert.deepEqual(found, []);
  });

  test("every language shows its own text, in fonts that have its glyphs", async () => {
    const tab = await openPage(browser, demo.url);
    const page = tab.page;
    const cdp = await tab.context.newCDPSession(page);
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const LANGS = { en: /[A-Za-z]/, fa: /[\u0600-\u06FF]/, es: /[A-Za-z]/, fr: /[A-Za-z]/, he: /[\u0590-\u05FF]/, "zh-Hans": /[\u4E00-\u9FFF]/, ja: /[\u3040-\u30FF\u4E00-\u9FFF]/, de: /[A-Za-zäöüß]/, ar: /[\u0600-\u06FF]/ };
    for (const [language, script] of Object.entries(LANGS)) {
      await setPrefs(page, { language, theme: "light", contrast: "normal", textScale: 1 });
      await showView(page, "overview");
      assert.match(await page.textContent("#h-overview"), script, language);
      // The fonts chromium actually drew the heading with: every glyph found.
      const { root } = await cdp.send("DOM.getDocument");
      const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#h-overview" });
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      assert.ok(fonts.length > 0 && fonts.every((f) => f.glyphCount > 0), `${language}: ${JSON.stringify(fonts)}`);
      if (language === "ja" || language === "zh-Hans") {
        assert.ok(fonts.some((f) => /CJK/i.test(f.familyName)), `${language} drawn with a CJK font: ${JSON.stringify(fonts)}`);
      }
      await page.evaluate(() => document.activeElement && document.activeElement.blur && document.activeElement.blur());
      await page.screenshot({ path: screenshotPath(`overview-1440-lang-${language}`), fullPage: false });
    }
    assert.deepEqual(tab.problems, []);
    await tab.close();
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
      { prefs: { language: "he" }, views: ["displays", "timeline", "settings"], name: "he" },
      { prefs: { language: "fa" }, views: ["vigilux", "findings"], name: "fa" },
      { prefs: { language: "ja" }, views: ["changes"], name: "ja" }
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
    assert.equal(shots.length, new Set(shots).size);
  });
});
