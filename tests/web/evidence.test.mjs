// How the page presents the evidence: findings in the order of what they add
// to the gauge, under the displays they name, each explained in its own words,
// and a filter; the comparison with connection changes first, an added display
// counted once, and every changed byte named by its offset and EDID field the
// same way in the list and the hex view; a mirror set drawn so that both
// members show; the glossary reachable from the terms; time stamps with
// their time zone.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { apiCall, showView, screenshotPath, audit, serious, openPage, openDashboard, closeDashboard } from "./lib/harness.mjs";
import { buildEdid, toHex } from "./lib/edid.mjs";

describe("evidence", () => {
  let server, browser, tab, page, cookie;

  before(async () => ({ server, browser, tab, page, cookie } = await openDashboard()));
  after(() => closeDashboard({ tab, browser, server }));

  const replay = async (index) => {
    assert.equal((await apiCall(server, cookie, "POST", "/api/action", { action: "replay", index })).status, 200);
    await page.waitForFunction((i) => document.querySelector("#replay-text").textContent.startsWith(`Snapshot ${i + 1} of`), index);
  };

  const groupsOf = () => page.$$eval("#view-findings .finding-group", (els) => els.map((g) => ({
    display: g.dataset.display,
    cards: Array.from(g.querySelectorAll(".finding")).map((e) => [e.querySelector(".finding-title").textContent, e.dataset.tier, Number(e.dataset.adds)])
  })));

  test("findings: strongest in the gauge first, confirmed before indicators, grouped by the displays they name", async () => {
    await replay(4);
    await showView(page, "findings");
    assert.deepEqual(await groupsOf(), [
      // The mirror set, named by its two members, with what the gauge adds.
      { display: "demo-internal demo-virtual", cards: [["Mirroring: confirmed", "confirmed", 35]] },
      // A member of the mirror set follows it: the display added since the baseline.
      { display: "demo-virtual", cards: [["Virtual workspace: virtual display reported", "note", 0],
        ["Virtual workspace: active mode differs from profile preference", "note", 0], ["Virtual workspace: differs from baseline", "note", 0]] },
      { display: "", cards: [["Recording process: indicator", "indicator", 15], ["Sharing process: indicator", "indicator", 15], ["Screenshot artifact: indicator", "indicator", 12]] },
      // A profile warning adds nothing to the gauge.
      { display: "demo-dp1", cards: [["DELL U2723QE: profile validation failed", "warning", 0], ["DELL U2723QE: active mode differs from profile preference", "note", 0],
        ["DELL U2723QE: differs from baseline", "note", 0]] }
    ]);
    // What the cards say they add is the score the core worked out.
    const state = (await apiCall(server, cookie, "GET", "/api/state")).body;
    const adds = await page.$$eval("#view-findings .finding", (els) => els.reduce((sum, e) => sum + Number(e.dataset.adds), 0));
    assert.equal(adds, state.readiness.score);
    assert.match(await page.textContent("#view-findings .finding-group[data-display='demo-internal demo-virtual'] .group-title"), /^Mirror set: Studio Panel, Virtual workspace/);
    assert.equal(await page.textContent("#view-findings .finding[data-adds='35'] .finding-why"), "Adds 35 to the Vigilux gauge for Mirroring.");
    assert.equal(await page.textContent("#view-findings .finding[data-adds='12'] .finding-why"),
      "New screenshot-like image files: counted for Screenshots, adding 12 to the Vigilux gauge.");
    // Every card explains itself in its own words; the rule's fixed sentence
    // is written out once and later cards point back to it, unchanged.
    const whys = await page.$$eval("#view-findings .finding-why", (els) => els.map((e) => e.textContent));
    assert.equal(new Set(whys).size, whys.length, whys.join("\n"));
    const details = await page.$$eval("#view-findings .finding", (els) => els.map((e) => {
      const open = e.querySelector("p.finding-detail");
      const folded = e.querySelector("details.finding-detail");
      return { shown: open ? open.textContent : null, folded: folded ? folded.querySelector("p").textContent : null, summary: folded ? folded.querySelector("summary").textContent : null };
    }));
    const shown = details.map((d) => d.shown).filter(Boolean);
    assert.equal(new Set(shown).size, shown.length, "each explanation written out once");
    assert.deepEqual(state.findings.map((f) => f.detail).sort(), details.map((d) => d.shown || d.folded).sort(), "the core's texts, every one");
    assert.ok(details.every((d) => d.shown || shown.includes(d.folded)), "a folded explanation repeats one shown above");
    assert.ok(details.some((d) => d.summary && /^Same explanation as “.+”$/.test(d.summary)));

    await page.check("#view-findings input[name=findings-filter][value=confirmed]");
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding").length === 1);
    assert.deepEqual(await page.$$eval("#view-findings .finding-title", (els) => els.map((e) => e.textContent)), ["Mirroring: confirmed"]);
    // A later state keeps the reader's choice.
    await replay(3);
    await page.waitForFunction(() => document.querySelector("#view-findings input[value=all]").checked);
    await replay(4);
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding").length === 1);
    await page.check("#view-findings input[name=findings-filter][value=all]");
    await page.waitForFunction(() => document.querySelectorAll("#view-findings .finding-group").length === 4);
  });

  test("findings in Japanese and Persian: the same order, explanations in the language, no axe violations", async () => {
    const english = (await groupsOf()).map((g) => g.display);
    const scripts = { ja: /[\u3040-\u30FF\u4E00-\u9FFF]/, fa: /[\u0600-\u06FF]/ };
    const found = [];
    try {
      for (const [language, script] of Object.entries(scripts)) {
        await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), { language });
        await page.waitForFunction((l) => document.documentElement.lang === l, language);
        await page.waitForFunction((re) => new RegExp(re).test(document.querySelector("#view-findings .finding-why").textContent), script.source);
        assert.deepEqual((await groupsOf()).map((g) => g.display), english, language);
        const whys = await page.$$eval("#view-findings .finding-why", (els) => els.map((e) => e.textContent));
        assert.ok(whys.every((w) => script.test(w)), `${language}: ${whys.join(" | ")}`);
        assert.equal(new Set(whys).size, whys.length, language);
        // The points in the language's own digits.
        const points = await page.textContent("#view-findings .finding[data-adds='35'] .points");
        assert.equal(points.replace(/[^\p{Nd}]/gu, ""), new Intl.NumberFormat(language).format(35), `${language}: ${points}`);
        found.push(...serious(await audit(page)).map((v) => ({ language, ...v })));
        await page.screenshot({ path: screenshotPath(`findings-order-${language}`), fullPage: true });
      }
    } finally {
      await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), { language: "en" });
      await page.waitForFunction(() => document.documentElement.lang === "en");
    }
    assert.deepEqual(found, []);
  });

  // The timeline's steps as the reader sees them: kind, folded or not, title,
  // and the sentences under the title.
  // Values set into sentences are direction isolates; the text is compared without them.
  const stepItems = (id, root = "#view-timeline") => page.$$eval(`${root} .step[data-snapshot="${id}"] .event, ${root} .story-card .event`, (els) => els.map((e) => {
    const text = (el) => el.textContent.replace(/[\u2066-\u2069]/g, "");
    // The title without the badge's glyph, which is there for the eye only.
    const title = e.querySelector(".event-title").cloneNode(true);
    title.querySelectorAll(".glyph").forEach((g) => g.remove());
    return { kind: e.dataset.kind, quiet: e.classList.contains("quiet"), title: text(title).trim(),
      story: Array.from(e.querySelectorAll(".story > li"), text) };
  }));
  const setLanguage = async (language) => {
    await page.evaluate((p) => window.CorvanePreferences.apply(p, { merge: true }), { language });
    await page.waitForFunction((l) => document.documentElement.lang === l, language);
  };

  test("timeline in words: newest step first, strongest change first, findings that appear or clear, quiet rows folded last", async () => {
    await replay(5);
    await showView(page, "timeline");
    // The core's comparison of each step has come in once demo-3 names its warnings.
    await page.waitForSelector("#view-timeline .step[data-snapshot=demo-3] .finding-change");
    const steps = await page.$$eval("#view-timeline .step", (els) => els.map((e) => e.dataset.snapshot));
    assert.deepEqual(steps, ["demo-5", "demo-4", "demo-3", "demo-2", "demo-1", "demo-0"]);

    const last = await stepItems("demo-5");
    assert.deepEqual(last.map((x) => [x.kind, x.quiet, x.title]), [
      ["disconnection", false, "Virtual workspace no longer reported connected"],
      ["disconnection", false, "DELL U2723QE no longer reported connected"],
      ["topology_change", false, "DELL U2723QE layout changed"],
      ["finding_cleared", false, "Note cleared DELL U2723QE: active mode differs from profile preference"],
      ["finding_cleared", false, "Note cleared Virtual workspace: virtual display reported"],
      ["finding_cleared", false, "Note cleared Virtual workspace: active mode differs from profile preference"],
      ["observation", true, "Mirroring: Not observed"],
      ["observation", true, "Sharing-capable apps by name: Not observed"],
      ["observation", true, "Recording-capable apps by name: Not observed"],
      ["observation", true, "New screenshot-like image files: Not observed"]
    ]);
    assert.deepEqual(last[0].story, ["Connection: Connected → Not reported"]);
    assert.deepEqual(last[2].story, ["position and size no longer reported"]);
    // The rows that saw nothing are folded into one closed line at the end.
    assert.match(await page.textContent("#view-timeline .step[data-snapshot=demo-5] .quiet-group summary"),
      /^4 capture checks back to nothing seen: Mirroring, /);
    assert.equal(await page.$eval("#view-timeline .step[data-snapshot=demo-5] .quiet-group details", (d) => d.open), false);

    // demo-3: the damaged checksum ends the shared identity and makes the profile fail.
    const damaged = await stepItems("demo-3");
    assert.deepEqual(damaged.map((x) => x.kind), ["finding_cleared", "finding_appeared", "profile_update", "observation"]);
    assert.equal(damaged[0].title, "Warning cleared Connected displays share a profile identity");
    assert.equal(damaged[1].title, "Warning appeared DELL U2723QE: profile validation failed");
    assert.deepEqual(damaged[2].story, ["monitor name altered (DELL U2723QE → DELM U2723QE)", "checksum now broken"]);
    // demo-2: the warning appears when the virtual display reuses the panel's EDID.
    const added = await stepItems("demo-2");
    assert.deepEqual(added.slice(0, 2).map((x) => [x.kind, x.story.join(" | ") || x.title]), [
      ["connection", "Connection: Not reported → Connected"],
      ["finding_appeared", "Warning appeared Connected displays share a profile identity"]]);
    // demo-1: a settings change in words, a confirmed clue before a layout change.
    const refresh = await stepItems("demo-1");
    assert.deepEqual(refresh.find((x) => x.kind === "settings_change").story, ["Refresh rate (Hz): 60 → 30"]);
    assert.deepEqual((await stepItems("demo-4")).map((x) => x.kind), ["observation", "topology_change"]);

    // Nothing raw is left in what is shown: no JSON, no status codes, no byte counts.
    const shown = await page.innerText("#view-timeline .card:nth-child(2)");
    assert.doesNotMatch(shown, /[{}]|not_observed|differing byte offsets|None →/);
    // The core's own lines are one click away, exactly as it wrote them.
    const why = page.locator("#view-timeline .step[data-snapshot=demo-1] .event[data-kind=settings_change] details");
    await why.locator("summary").click();
    assert.match(await why.textContent(), /settings: \{"height": 2160, "refresh_hz": 60, "rotation": 0, "scale": 1, "width": 3840\} → \{/);
    await why.locator("summary").click();
    assert.deepEqual(serious(await audit(page)), []);
  });

  test("timeline in words in Japanese, Persian and Arabic, right to left", async () => {
    await replay(5);
    await showView(page, "timeline");
    const cases = [
      // [language, the DELL panel's disconnection, the damaged profile's sentences]
      ["ja", "DELL U2723QE は接続中として報告されなくなりました", ["モニター名が変更されました（DELL U2723QE → DELM U2723QE）", "チェックサムが壊れました"], "ltr"],
      ["fa", "DELL U2723QE دیگر وصل گزارش نمی‌شود", ["نام نمایشگر تغییر کرد (DELL U2723QE ← DELM U2723QE)", "چک‌سام اکنون خراب است"], "rtl"],
      ["ar", "لم يعد يُبلَّغ أن DELL U2723QE موصولة", ["تغيّر اسم الشاشة (DELL U2723QE ← DELM U2723QE)", "مجموع التحقق صار خاطئًا"], "rtl"]
    ];
    const found = [];
    try {
      for (const [language, gone, damaged, dir] of cases) {
        await setLanguage(language);
        assert.equal(await page.getAttribute("html", "dir"), dir);
        await page.waitForSelector("#view-timeline .step[data-snapshot=demo-3] .finding-change");
        const last = await stepItems("demo-5");
        assert.equal(last[1].title, gone, language);
        assert.deepEqual((await stepItems("demo-3")).find((x) => x.kind === "profile_update").story, damaged, language);
        // Every title and sentence, the findings that appear or clear
        // included, is in the language: nothing falls back to English (the
        // core's raw lines behind "why" may, when no template names them).
        const english = await page.$$eval("#view-timeline .step .event-title [lang=en], #view-timeline .step .story [lang=en]",
          (els) => els.map((e) => e.textContent));
        assert.deepEqual(english, [], language);
        found.push(...serious(await audit(page)).map((v) => ({ language, ...v })));
        await page.screenshot({ path: screenshotPath(`timeline-words-${language}`), fullPage: true });
      }
    } finally {
      await setLanguage("en");
    }
    assert.deepEqual(found, []);
  });

  test("the core's texts in all nine languages: findings, evidence, limitations and the gauge's note by their templates", async () => {
    const messages = await page.evaluate(() => window.CorvaneI18n.LANGUAGES.map((l) => l.code));
    assert.equal(messages.length, 9);
    // demo-2: the shared identity; demo-3: the damaged profile.
    const checked = [];
    try {
      for (const index of [2, 3]) {
        await setLanguage("en");
        await replay(index);
        for (const language of messages) {
          await setLanguage(language);
          for (const view of ["findings", "vigilux"]) {
            await showView(page, view);
            const core = await page.$$eval(`#view-${view} .core-text`, (els) => els.map((e) => [e.getAttribute("lang"), e.textContent]));
            assert.ok(core.length > 10, `${language} ${view}: ${core.length}`);
            // Every text of the core that the demo shows has its template.
            assert.deepEqual(core.filter(([lang]) => lang === "en").map(([, text]) => text), [], `${language} ${view} at ${index}`);
            checked.push(`${language}/${view}/${index}`);
          }
        }
      }
      // The translations are really used: German and Arabic, word for word.
      const cases = [
        ["de", "DELL U2723QE: Prüfung des Profils fehlgeschlagen", "Die Prüfsumme von Block 0 ist ungültig (Summe modulo 256 = 1).", "ltr"],
        ["ar", "DELL U2723QE: فشل التحقق من ملف التعريف", "مجموع التحقق للكتلة 0 غير صالح (باقي قسمة المجموع على 256 = 1).", "rtl"]
      ];
      await showView(page, "findings");
      for (const [language, title, evidence, dir] of cases) {
        await setLanguage(language);
        assert.equal(await page.getAttribute("html", "dir"), dir);
        // Values set into the sentences are direction isolates; compared without them.
        const cards = await page.$$eval("#view-findings .finding", (els) => els.map((e) => {
          const text = (el) => el.textContent.replace(/[\u2066-\u2069]/g, "");
          return { title: text(e.querySelector(".finding-title")), evidence: Array.from(e.querySelectorAll(".evidence li"), text) };
        }));
        assert.deepEqual(cards.filter((c) => c.title === title).map((c) => c.evidence), [[evidence]], `${language}: ${JSON.stringify(cards.map((c) => c.title))}`);
        assert.deepEqual(serious(await audit(page)), [], language);
        await page.screenshot({ path: screenshotPath(`findings-${language}`), fullPage: true });
      }
    } finally {
      await setLanguage("en");
    }
    assert.equal(checked.length, 36);
  });

  test("the live capture monitor's lines in English, Japanese and Arabic: translated with their parts intact once their file is in, fetched only then; an unknown line as given", async () => {
    // The demo has none of them: in every language and view so far, no
    // capture file was fetched.
    const captureRequests = (t) => t.requests.filter((r) => r.startsWith("/lang/capture/"));
    assert.ok(tab.requests.includes("/lang/ar.js"));
    assert.deepEqual(captureRequests(tab), []);
    // Lines as the capture monitor writes them, each kind of line once; the
    // demo has no monitor, so its state is served with these in place.
    const LINES = [
      "3 new or changed screenshot-like image artifact(s) in the recent window; 1 carry an optional screenshot metadata marker. Last observed: 2026-12-18T10:40:00Z. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
      "Executable-name metadata is unavailable (OSError). A failed probe cannot establish that recording, sharing or remote access is absent.",
      "Known recording-capable executable name(s) observed: obs, obs-studio. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
      "Known remote-access-capable executable name(s) observed: anydesk. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
      "No allowlisted sharing-capable executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
      "Clipboard format/sequence metadata is unavailable (TelemetryUnavailable). No clipboard data is read. Clipboard-only captures remain unknown.",
      "2 clipboard image-format change(s) in the recent window. Last observed: 2026-12-18T10:41:05Z. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read.",
      "Screenshot-folder metadata monitoring is disabled.",
      // No template knows this one.
      "Known screenshot executable name(s) observed: grim, scrot.",
      "Capture-related metadata monitoring is disabled. No absence of capture can be inferred."
    ];
    // A value set into a translation is a direction isolate.
    const i = (value) => "\u2068" + value + "\u2069";
    const shown = {
      en: LINES,
      ja: [
        `最近の期間に新規または変更されたスクリーンショット風の画像ファイル: ${i("3")} 件。うち ${i("1")} 件に任意のスクリーンショット用メタデータの目印があります。最終検出: ${i("2026-12-18T10:40:00Z")}。ファイルはコピー、名前の変更、編集を経ている可能性があります。ここでスクリーンショットが撮られた証拠ではありません。名前、パス、画像の内容は保持しません。`,
        `実行ファイル名のメタデータは利用できません（${i("OSError")}）。取得に失敗した確認からは、録画、共有、リモートアクセスがないとは確定できません。`,
        `既知の実行ファイル名（${i("録画可能")}）を検出: ${i("obs, obs-studio")}。アプリケーションが開いていても、キャプチャ、共有、リモートセッションが行われている証拠にはなりません。引数、ユーザー名、ウィンドウタイトルは保持しません。`,
        `既知の実行ファイル名（${i("リモートアクセス可能")}）を検出: ${i("anydesk")}。アプリケーションが開いていても、キャプチャ、共有、リモートセッションが行われている証拠にはなりません。引数、ユーザー名、ウィンドウタイトルは保持しません。プロセス名の一覧は不完全です。保護された項目は不明のままです。`,
        `リストにある実行ファイル名（${i("共有可能")}）は検出されませんでした。名前を変えたアプリケーション、ブラウザーでのキャプチャ、バックグラウンドのコンポーネント、リストにないツールは見逃すことがあります。全体的に存在しないという観測ではありません。`,
        `クリップボードの形式と変更番号のメタデータは利用できません（${i("TelemetryUnavailable")}）。クリップボードのデータは読み取りません。クリップボードだけに送られたキャプチャは不明のままです。`,
        `最近の期間にクリップボードが画像形式に変わった回数: ${i("2")} 回。最終検出: ${i("2026-12-18T10:41:05Z")}。普通にコピーした画像でも同じ信号になるため、スクリーンショットの証拠にはなりません。クリップボードの内容は一切読み取りません。`,
        "スクリーンショットフォルダーのメタデータ監視は無効です。",
        LINES[8],
        "キャプチャ関連のメタデータ監視は無効です。キャプチャがないとは推定できません。"
      ],
      ar: [
        `ملفات صور جديدة أو معدّلة تشبه لقطات الشاشة في الفترة الأخيرة: ${i("3")}؛ يحمل ${i("1")} منها علامة اختيارية للقطة شاشة في بياناتها الوصفية. آخر رصد: ${i("2026-12-18T10:40:00Z")}. ربما نُسخت الملفات أو أُعيدت تسميتها أو عُدّلت. هذا لا يثبت أن لقطة شاشة التُقطت هنا. لا تُحفظ الأسماء ولا المسارات ولا محتوى الصور.`,
        `البيانات الوصفية لأسماء الملفات التنفيذية غير متاحة (${i("OSError")}). لا يمكن لفحص فاشل أن يثبت غياب التسجيل أو المشاركة أو الوصول عن بُعد.`,
        `رُصدت أسماء ملفات تنفيذية معروفة (${i("أدوات التسجيل")}): ${i("obs, obs-studio")}. كون التطبيق مفتوحًا لا يثبت التقاطًا أو مشاركة أو جلسة عن بُعد نشطة. لا تُحفظ الوسائط ولا أسماء المستخدمين ولا عناوين النوافذ.`,
        `رُصدت أسماء ملفات تنفيذية معروفة (${i("أدوات الوصول عن بُعد")}): ${i("anydesk")}. كون التطبيق مفتوحًا لا يثبت التقاطًا أو مشاركة أو جلسة عن بُعد نشطة. لا تُحفظ الوسائط ولا أسماء المستخدمين ولا عناوين النوافذ. قائمة أسماء العمليات جزئية؛ تبقى الإدخالات المحمية مجهولة.`,
        `لم يُرصد أي اسم ملف تنفيذي من القائمة (${i("أدوات المشاركة")}). قد تفوت التطبيقات المعاد تسميتها والالتقاط عبر المتصفح والمكونات العاملة في الخلفية والأدوات غير المدرجة؛ هذه ليست ملاحظة سلبية شاملة.`,
        `البيانات الوصفية لصيغة الحافظة وتسلسلها غير متاحة (${i("TelemetryUnavailable")}). لا تُقرأ أي بيانات من الحافظة. تبقى اللقطات المنسوخة إلى الحافظة فقط مجهولة.`,
        `تغييرات الحافظة إلى صيغة صورة في الفترة الأخيرة: ${i("2")}. آخر رصد: ${i("2026-12-18T10:41:05Z")}. الصورة المنسوخة العادية تعطي الإشارة نفسها؛ هذا لا يثبت وجود لقطة شاشة. لا يُقرأ محتوى الحافظة أبدًا.`,
        "مراقبة البيانات الوصفية لمجلدات لقطات الشاشة معطّلة.",
        LINES[8],
        "مراقبة البيانات الوصفية المتعلقة بالالتقاط معطّلة. لا يمكن استنتاج غياب الالتقاط."
      ]
    };
    // The served state, live but for the capture lines: every line as the
    // evidence of one finding, and the first as a gauge observation's.
    const patch = (state) => {
      const finding = state.findings.find((f) => f.rule === "observation");
      finding.evidence = LINES;
      const observation = state.readiness.coverage.features.flatMap((f) => f.observations).find((o) => o.id === "activity:screenshot_artifact");
      observation.evidence = LINES[0];
      return state;
    };
    await replay(4);
    // A capture file is held back until the lines have been seen in English.
    let release = () => {};
    const held = new Promise((resolve) => { release = resolve; });
    const served = await openPage(browser, server.url, {
      prepare: async (context) => {
        await context.route("**/api/state", async (route) => {
          const response = await route.fetch();
          await route.fulfill({ response, json: patch(await response.json()) });
        });
        await context.route("**/lang/capture/*.js", async (route) => { await held; await route.continue(); });
      }
    });
    const p = served.page;
    const setServedLanguage = async (language) => {
      await p.evaluate((l) => window.CorvanePreferences.apply({ language: l }, { merge: true }), language);
      await p.waitForFunction((l) => document.documentElement.lang === l, language);
    };
    // The card whose evidence is the capture lines: each line as shown, and
    // whether it is marked English (shown as written).
    const captureList = async () => {
      const lists = await p.$$eval("#view-findings .finding .evidence", (els) => els.map((ul) => Array.from(ul.querySelectorAll("li"), (li) => [li.textContent, li.getAttribute("lang")])));
      const capture = lists.filter((list) => list.length === LINES.length);
      assert.equal(capture.length, 1, JSON.stringify(lists));
      return capture[0];
    };
    try {
      for (const [language, dir] of [["en", "ltr"], ["ja", "ltr"], ["ar", "rtl"]]) {
        const asked = language === "en" ? null : p.waitForRequest((r) => r.url().endsWith(`/lang/capture/${language}.js`));
        await setServedLanguage(language);
        assert.equal(await p.getAttribute("html", "dir"), dir);
        await showView(p, "findings");
        if (asked) {
          await asked;
          if (language === "ja") {
            // Until the file is in, the lines are shown as written.
            assert.deepEqual(await captureList(), LINES.map((line) => [line, "en"]), language);
            release();
          }
          // Once it is in, the view is drawn again.
          await p.waitForFunction((n) => Array.from(document.querySelectorAll("#view-findings .finding .evidence"))
            .some((ul) => ul.children.length === n && ul.querySelectorAll("li[lang=en]").length === 1), LINES.length);
        }
        // English needs no capture file; each other language its own, once.
        assert.deepEqual(captureRequests(served), { en: [], ja: ["/lang/capture/ja.js"], ar: ["/lang/capture/ja.js", "/lang/capture/ar.js"] }[language], language);
        const capture = await captureList();
        assert.deepEqual(capture.map(([text]) => text), shown[language], language);
        const english = language === "en" ? [] : [LINES[8]];
        assert.deepEqual(capture.filter(([, lang]) => lang === "en").map(([text]) => text), english, language);
        // The gauge's view shows the observation's line the same way.
        await showView(p, "vigilux");
        const observed = await p.$$eval("#view-vigilux .obs-list .core-text", (els) => els.map((e) => e.textContent));
        assert.ok(observed.includes(shown[language][0]), `${language}: ${observed.join(" | ")}`);
        await p.screenshot({ path: screenshotPath(`capture-lines-${language}`), fullPage: true });
      }
      assert.deepEqual(served.problems, []);
      assert.deepEqual(await served.cspViolations(), []);
      // Back in Japanese: the file already in is not fetched again.
      await setServedLanguage("ja");
      await showView(p, "findings");
      assert.deepEqual((await captureList()).map(([text]) => text), shown.ja);
      assert.deepEqual(captureRequests(served), ["/lang/capture/ja.js", "/lang/capture/ar.js"]);
    } finally {
      release();
      await setServedLanguage("en");
      await served.close();
    }
  });

  test("changes in words: the baseline and now told as the timeline tells a step", async () => {
    await replay(3);
    await showView(page, "changes");
    await page.waitForSelector("#view-changes .story-card .finding-change");
    const told = (await stepItems(null, "#view-changes")).map((x) => [x.kind, x.story.join(" | ")]);
    assert.deepEqual(told.slice(0, 2).map(([kind]) => kind), ["connection", "finding_appeared"]);
    assert.ok(told.some(([kind, story]) => kind === "profile_update" && story === "monitor name altered (DELL U2723QE → DELM U2723QE) | checksum now broken"), JSON.stringify(told));
    assert.ok(told.some(([kind, story]) => kind === "settings_change" && story === "Refresh rate (Hz): 60 → 30"), JSON.stringify(told));
    // Whole values in the field table are words too, never JSON.
    assert.doesNotMatch(await page.innerText("#view-changes"), /[{}]/);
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
