// Where the dashboard's first render goes, from a chromium trace of each load
// of the demo dashboard: per page file when it was asked for, when its answer
// began and ended, and when its script ran; the renderer main thread's CPU
// time from navigation start to the first-render mark, split by kind of work.
// Also the CPU time of every other busy thread of the browser in that span,
// since on a small machine they compete with the page for the same cores.
// A tool for looking, run on demand; it judges nothing. The build folder
// needs `corvane` and the page (bench/web_perf.sh builds both).
// Usage: CORVANE_BUILD_DIR=<build> node bench/web_trace.mjs [loads]
// CORVANE_CHROMIUM_ARGS adds chromium switches (blank-separated) to try.
import { chromium } from "../tests/web/node_modules/playwright-core/index.mjs";
import { startServer, launchBrowser, CHROMIUM } from "../tests/web/lib/harness.mjs";

const RUNS = Number(process.argv[2] || 5);
const CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink.user_timing", "loading",
  "toplevel", "v8.execute", "blink", "netlog"];

const TASKS = /^(RunTask|ThreadControllerImpl::RunTask|ThreadPool_RunTask)$/;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fixed = (x) => (x == null ? "-" : x.toFixed(0).padStart(4));

// The renderer main thread's own work, by the kind of its innermost known event.
const KINDS = [
  ["script", /^(EvaluateScript|v8\.compile|v8\.run|FunctionCall|v8\.callFunction|RunMicrotasks|TimerFire|EventDispatch|FireAnimationFrame|v8\.evaluateModule|V8\.GCScavenger|MajorGC|MinorGC|ParseHTML)$/],
  ["style", /^(UpdateLayoutTree|RecalculateStyles|ParseAuthorStyleSheet)$/],
  ["layout", /^(Layout|UpdateLayerTree|PrePaint|Layerize)$/],
  ["paint", /^(Paint|PaintImage|Decode Image|CompositeLayers|Commit|UpdateLayer)$/]
];

function analyse(events) {
  const threads = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") threads.set(`${e.pid}:${e.tid}`, e.args.name);
  const nav = events.find((e) => e.name === "navigationStart" && e.args?.data?.isLoadingMainFrame && e.args.data.documentLoaderURL);
  const mark = events.find((e) => e.name === "corvane:first-render" && (e.ph === "R" || e.ph === "I" || e.ph === "n" || e.ph === "b"));
  if (!nav || !mark) return null;
  const main = `${nav.pid}:${nav.tid}`;
  const t0 = nav.ts;
  const t1 = mark.ts;
  const ms = (ts) => (ts - t0) / 1000;

  // Every thread's CPU time in [navigation, mark]: its outermost tasks' thread time.
  const processes = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "process_name") processes.set(e.pid, e.args.name);
  const busy = new Map();
  const ends = new Map();
  for (const e of events.filter((x) => x.ph === "X" && TASKS.test(x.name) && x.tdur != null).sort((a, b) => a.ts - b.ts)) {
    const key = `${e.pid}:${e.tid}`;
    if (e.ts < (ends.get(key) ?? -Infinity) || e.ts + e.dur < t0 || e.ts > t1) continue;
    ends.set(key, e.ts + e.dur);
    const name = `${key === main ? "page " : ""}${processes.get(e.pid) || e.pid}/${threads.get(key) || e.tid}`;
    busy.set(name, (busy.get(name) || 0) + e.tdur / 1000);
  }

  // Requests, keyed by request id.
  const requests = new Map();
  const get = (id) => { if (!requests.has(id)) requests.set(id, {}); return requests.get(id); };
  for (const e of events) {
    const d = e.args?.data;
    if (!d || !d.requestId) continue;
    if (e.name === "ResourceSendRequest") Object.assign(get(d.requestId), { url: d.url, sent: ms(e.ts), priority: d.priority });
    else if (e.name === "ResourceReceiveResponse") Object.assign(get(d.requestId), {
      head: ms(e.ts), timing: d.timing
    });
    else if (e.name === "ResourceFinish") Object.assign(get(d.requestId), { end: ms(e.ts) });
  }
  const scripts = [];
  for (const e of events) {
    if (e.name === "EvaluateScript" && `${e.pid}:${e.tid}` === main && e.args?.data?.url) {
      scripts.push({ url: e.args.data.url, start: ms(e.ts), dur: (e.dur || 0) / 1000 });
    }
  }
  // Main-thread CPU inside [navigation, mark]: top-level tasks, their thread
  // time where the trace has it; kinds from the events nested in them.
  const own = events.filter((e) => e.ph === "X" && `${e.pid}:${e.tid}` === main && e.ts + (e.dur || 0) > t0 && e.ts < t1)
    .sort((a, b) => a.ts - b.ts || (b.dur || 0) - (a.dur || 0));
  let total = 0;
  let wall = 0;
  const kinds = Object.fromEntries(KINDS.map(([k]) => [k, 0]));
  const stack = [];
  for (const e of own) {
    const end = e.ts + (e.dur || 0);
    while (stack.length && stack[stack.length - 1].end <= e.ts) stack.pop();
    const clip = (Math.min(end, t1) - Math.max(e.ts, t0)) / 1000;
    if (!stack.length && (e.name === "RunTask" || e.name === "ThreadControllerImpl::RunTask")) {
      total += e.tdur != null ? Math.min(e.tdur / 1000, clip) : clip;
      wall += clip;
    }
    const kind = KINDS.find(([, re]) => re.test(e.name));
    if (kind && !stack.some((s) => s.kind)) kinds[kind[0]] += e.tdur != null ? Math.min(e.tdur / 1000, clip) : clip;
    stack.push({ end, kind: kind ? kind[0] : null });
  }
  return { mark: ms(t1), total, wall, kinds, busy, requests: [...requests.values()].filter((r) => r.url), scripts };
}

const server = await startServer();
const extra = process.env.CORVANE_CHROMIUM_ARGS ? process.env.CORVANE_CHROMIUM_ARGS.split(" ").filter(Boolean) : null;
const browser = extra ? await chromium.launch({ executablePath: CHROMIUM, args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", ...extra] }) : await launchBrowser();
const results = [];
try {
  for (let i = 0; i < RUNS + 1; i++) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 960 }, reducedMotion: "reduce", locale: "en-GB", timezoneId: "UTC" });
    const page = await context.newPage();
    await browser.startTracing(page, { categories: CATEGORIES });
    await page.goto(server.url);
    await page.waitForFunction(() => performance.getEntriesByName("corvane:first-render").length > 0);
    const fcp = await page.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? null);
    const trace = JSON.parse((await browser.stopTracing()).toString());
    await context.close();
    const found = analyse(trace.traceEvents || trace);
    if (!found) { console.log(`run ${i}: no navigation or mark in the trace`); continue; }
    found.fcp = fcp;
    if (i === 0) continue;  // the first load warms the browser
    results.push(found);
    console.log(`run ${i}: mark ${fixed(found.mark)} ms, FCP ${fixed(fcp)} ms, main-thread CPU ${found.total.toFixed(1)} ms ` +
      `(busy ${found.wall.toFixed(1)}; script ${found.kinds.script.toFixed(1)}, style ${found.kinds.style.toFixed(1)}, ` +
      `layout ${found.kinds.layout.toFixed(1)}, paint ${found.kinds.paint.toFixed(1)})`);
    const threads = [...found.busy].sort((a, b) => b[1] - a[1]).filter(([, v]) => v >= 5);
    console.log(`  CPU by thread: ${threads.map(([k, v]) => `${k} ${v.toFixed(0)}`).join(", ")}`);
    const origin = new URL(server.url).origin;
    const others = found.requests.filter((r) => !r.url.startsWith(origin));
    if (others.length) console.log(`  (${others.length} requests of the browser's own pages, first at ${fixed(Math.min(...others.map((r) => r.sent)))} ms)`);
    for (const r of found.requests.filter((r) => r.url.startsWith(origin)).sort((a, b) => a.sent - b.sent)) {
      const name = r.url.replace(origin, "");
      const run = found.scripts.filter((s) => s.url === r.url).map((s) => `ran ${fixed(s.start)}+${s.dur.toFixed(1)}`).join(" ");
      const t = r.timing;
      const wait = t ? ` send→head ${(t.receiveHeadersEnd - t.sendStart).toFixed(1)} (connect ${t.connectStart >= 0 ? (t.connectEnd - t.connectStart).toFixed(1) : "reused"}, queued ${t.sendStart.toFixed(1)})` : "";
      console.log(`  ${name.padEnd(22)} asked ${fixed(r.sent)} head ${fixed(r.head)} end ${fixed(r.end)} ${r.priority || ""}${wait} ${run}`);
    }
  }
} finally {
  await browser.close();
  await server.stop();
}
if (results.length) {
  console.log(`median of ${results.length}: mark ${median(results.map((r) => r.mark)).toFixed(0)} ms, FCP ${median(results.map((r) => r.fcp)).toFixed(0)} ms, ` +
    `main-thread CPU ${median(results.map((r) => r.total)).toFixed(1)} ms (script ${median(results.map((r) => r.kinds.script)).toFixed(1)}, ` +
    `style ${median(results.map((r) => r.kinds.style)).toFixed(1)}, layout ${median(results.map((r) => r.kinds.layout)).toFixed(1)}, ` +
    `paint ${median(results.map((r) => r.kinds.paint)).toFixed(1)})`);
}
