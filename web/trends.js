// Charts over time: the gauge score and the number of changes of each saved
// snapshot, the timeline's events by time, and a display's own history
// (when it was reported and how its mode changed); and the timeline's table
// of saved snapshots, each of which can be loaded. The rows come from
// /api/trends, where the core scores each saved snapshot as the gauge does.
// Every chart is plain SVG with a text title and a table of the same
// figures beside it. Fetched by app.js the first time the timeline or a
// display's detail is drawn.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs, as in app.js.
var P = window.CorvanePage;
var I = window.CorvaneI18n;
var t = I.t;
var h = P.h, s = P.s, card = P.card, muted = P.muted, empty = P.empty, th = P.th, str = P.str, arr = P.arr, isObj = P.isObj;
var when = P.when, timeEl = P.timeEl, labelOr = P.labelOr, app = P.app, badge = P.badge, count = P.count;

var STYLE = ".chart .score-line{fill:none;stroke:var(--accent);stroke-width:2}" +
	".chart .score-dot{fill:var(--accent)}.chart .threshold{stroke:var(--muted);stroke-dasharray:4 3}" +
	".chart .seen{fill:var(--accent)}.chart .unseen{fill:none;stroke:var(--muted)}.chart .changed{stroke:var(--text,currentColor);stroke-width:2}" +
	".chart.strip{max-height:4rem}";

// `rows`: the answer for revision `listed`; asked again when the core changed.
var my = { rows: null, listed: null, pending: null, error: null };

function redraw() {
	["timeline", "displays"].forEach(function (v) {
		app.dirty[v] = true;
		if (app.view === v) P.renderView(v);
	});
}

function rowsFor(st) {
	if (my.listed !== st.revision && my.pending !== st.revision) {
		my.pending = st.revision;
		P.request("/api/trends").then(function (r) { return r.json(); }).then(function (rows) {
			my.rows = arr(rows);
			my.listed = st.revision;
			my.error = null;
			redraw();
		}, function (error) {
			my.error = error.message;
			redraw();
		});
	}
	return my.rows;
}

// The current mode's saved snapshots, oldest first; in a replay only those
// up to the one shown, as the timeline tells the session so far.
function sessionRows(st) {
	var rows = arr(rowsFor(st)).filter(function (r) { return r.source === st.mode; }).slice().reverse();
	var current = st.snapshot ? st.snapshot.id : null;
	var at = -1;
	rows.forEach(function (r, i) { if (r.id === current) at = i; });
	return st.replay && at >= 0 ? rows.slice(0, at + 1) : rows;
}

// Positions along time; time runs toward the reading direction's end.
function axis(times, x0, x1) {
	var min = Math.min.apply(null, times), max = Math.max.apply(null, times);
	var rtl = I.dir() === "rtl";
	return function (tm) {
		var f = max > min ? (tm - min) / (max - min) : 0.5;
		return rtl ? x1 - f * (x1 - x0) : x0 + f * (x1 - x0);
	};
}

function chartSvg(label, W, H, kids) {
	var id = P.newId("chart");
	return s("svg", { viewBox: "0 0 " + W + " " + H, class: "chart", role: "img", "aria-labelledby": id, direction: "ltr" },
		s("title", { id: id }, label), kids);
}

// The score of each snapshot as a line (a gap where it was not scored),
// the attention threshold dashed, and each snapshot's changes as bars.
function scoreChart(st, rows) {
	if (rows.length < 2) return empty(t("trends.none"));
	var counts = {};
	arr(st.events).forEach(function (e) { var id = str(e.snapshot_id); counts[id] = (counts[id] || 0) + 1; });
	var times = rows.map(function (r) { return Date.parse(r.captured_at); });
	var W = 600, H = 200, side = 34, top = 10, mid = 120, bottom = 24;
	var rtl = I.dir() === "rtl";
	var x = axis(times, rtl ? 16 : side + 8, rtl ? W - side - 8 : W - 16);
	var y = function (score) { return mid - (mid - top) * score / 100; };
	var peak = Math.max.apply(null, rows.map(function (r) { return counts[r.id] || 0; }).concat([1]));
	var threshold = st.readiness && st.readiness.methodology ? st.readiness.methodology.attention_threshold : null;
	var scored = rows.filter(function (r) { return typeof r.score === "number"; });
	var lo = scored.length ? Math.min.apply(null, scored.map(function (r) { return r.score; })) : null;
	var hi = scored.length ? Math.max.apply(null, scored.map(function (r) { return r.score; })) : null;
	var desc = t("trends.desc", { n: I.number(rows.length), from: when(rows[0].captured_at), to: when(rows[rows.length - 1].captured_at),
		min: lo === null ? t("gauge.notScored") : I.number(lo), max: hi === null ? t("gauge.notScored") : I.number(hi) });
	var kids = [], path = "", pen = "M";
	var lx = rtl ? W - side + 6 : side - 6, anchor = rtl ? "start" : "end";
	kids.push(s("line", { x1: side, y1: mid, x2: W - 8, y2: mid, class: "axis" }),
		s("text", { x: lx, y: y(100) + 4, "text-anchor": anchor, class: "axis-label" }, I.number(100)),
		s("text", { x: lx, y: mid, "text-anchor": anchor, class: "axis-label" }, I.number(0)),
		s("line", { x1: side, y1: H - bottom, x2: W - 8, y2: H - bottom, class: "axis" }),
		s("text", { x: lx, y: mid + 22, "text-anchor": anchor, class: "axis-label" }, I.number(peak)));
	if (typeof threshold === "number") kids.push(s("line", { x1: side, y1: y(threshold), x2: W - 8, y2: y(threshold), class: "threshold" }));
	rows.forEach(function (r, i) {
		var px = x(times[i]).toFixed(1);
		var n = counts[r.id] || 0;
		if (n) {
			var bh = (H - bottom - mid - 14) * n / peak;
			kids.push(s("rect", { x: (px - 4).toFixed(1), y: (H - bottom - bh).toFixed(1), width: 8, height: bh.toFixed(1), class: "bar" }));
		}
		if (typeof r.score !== "number") { pen = "M"; return; }
		path += pen + px + " " + y(r.score).toFixed(1) + " ";
		pen = "L";
		kids.push(s("circle", { cx: px, cy: y(r.score).toFixed(1), r: 3.5, class: "score-dot" }));
	});
	if (path) kids.push(s("path", { d: path.trim(), class: "score-line" }));
	var fmt = function (iso) { return I.time(iso); };
	kids.push(s("text", { x: x(times[0]), y: H - 6, class: "axis-label", "text-anchor": "middle" }, fmt(rows[0].captured_at)),
		s("text", { x: x(times[times.length - 1]), y: H - 6, class: "axis-label", "text-anchor": "middle" }, fmt(rows[rows.length - 1].captured_at)));
	var current = st.snapshot ? st.snapshot.id : null;
	return h("div", null, chartSvg(t("trends.score") + ": " + desc, W, H, kids),
		muted(true, desc, " ", t("trends.key")),
		h("details", { "data-key": "trends-table" }, h("summary", null, t("trends.table")),
			h("div", { class: "table-wrap" }, h("table", { class: "trends-table" },
				h("thead", null, h("tr", null, th(t("history.captured")), th(t("trends.scoreCol")), th(t("trends.changesCol")))),
				h("tbody", null, rows.map(function (r) {
					return h("tr", { "aria-current": r.id === current ? "true" : null },
						h("td", null, timeEl(r.captured_at)),
						h("td", null, typeof r.score === "number" ? I.number(r.score) : t("gauge.notScored")),
						h("td", null, I.number(counts[r.id] || 0)));
				}))))));
}

// Bars of event counts over evenly split time, as the timeline lists them.
function eventChart(events) {
	var times = events.map(function (e) { return Date.parse(e.created_at); }).filter(isFinite);
	if (!times.length) return empty(t("timeline.chartNone"));
	var min = Math.min.apply(null, times), max = Math.max.apply(null, times);
	var bins = max > min ? 24 : 1;
	var counts = [];
	for (var i = 0; i < bins; i++) counts.push(0);
	times.forEach(function (tm) {
		var idx = max > min ? Math.min(bins - 1, Math.floor((tm - min) / (max - min) * bins)) : 0;
		counts[idx] += 1;
	});
	var peak = Math.max.apply(null, counts);
	var W = 600, H = 150, side = 34, bottom = 24, top = 10;
	var rtl = I.dir() === "rtl";
	var x0 = rtl ? 8 : side, x1 = rtl ? W - side : W - 8;
	var bw = (x1 - x0) / bins;
	var mx = function (x, w) { return rtl ? W - x - (w || 0) : x; };
	var from = when(new Date(min).toISOString()), to = when(new Date(max).toISOString());
	var kids = [s("line", { x1: x0, y1: H - bottom, x2: x1, y2: H - bottom, class: "axis" }),
		s("text", { x: mx(side - 6), y: top + 8, "text-anchor": rtl ? "start" : "end", class: "axis-label" }, I.number(peak)),
		s("text", { x: mx(side - 6), y: H - bottom, "text-anchor": rtl ? "start" : "end", class: "axis-label" }, I.number(0))];
	counts.forEach(function (c, i) {
		if (!c) return;
		var bh = (H - bottom - top) * c / peak;
		var w = Math.max(1, bw - 2);
		kids.push(s("rect", { x: mx(side + i * bw + 1, w).toFixed(1), y: (H - bottom - bh).toFixed(1), width: w.toFixed(1), height: bh.toFixed(1), class: "bar" }));
	});
	var fmt = function (ms) { return I.time(new Date(ms).toISOString()); };
	kids.push(s("text", { x: mx(side), y: H - 6, class: "axis-label", "text-anchor": rtl ? "end" : "start" }, fmt(min)));
	if (max > min) kids.push(s("text", { x: mx(W - 8), y: H - 6, class: "axis-label", "text-anchor": rtl ? "start" : "end" }, fmt(max)));
	return h("div", null,
		chartSvg(t("timeline.chart") + ": " + t("timeline.events", { n: I.number(times.length) }) + ", " + t("timeline.chartNote", { from: from, to: to }), W, H, kids),
		muted(true, t("timeline.chartNote", { from: from, to: to })));
}

function addStyle() {
	if (!document.getElementById("trends-rules")) document.head.append(h("style", { id: "trends-rules" }, STYLE));
}

P.views.trends = function (st) {
	addStyle();
	var rows = rowsFor(st);
	return P.frag(
		card(t("trends.title"), "chart-card trends-card", rows ? scoreChart(st, sessionRows(st)) :
			muted(false, my.error ? t("trends.failed", { error: my.error }) : t("loading"))),
		card(t("timeline.chart"), "chart-card", eventChart(arr(st.events))));
};

function modeOf(d) { return d ? labelOr("dstatus.", d.status) + " · " + P.settingsText(d.settings) : t("trends.absent"); }

// When the display was in a saved snapshot, and each change of its status
// or mode: a strip of the snapshots (filled where it was reported), and the
// changes as a table.
P.views.displayHistory = function (st, d) {
	addStyle();
	var all = rowsFor(st);
	if (!all) return muted(true, my.error ? t("trends.failed", { error: my.error }) : t("loading"));
	var rows = sessionRows(st);
	var seen = [], changes = [], last;
	rows.forEach(function (r, i) {
		var mine = arr(r.displays).filter(function (x) { return isObj(x) && x.id === d.id; })[0] || null;
		if (mine) seen.push(r);
		var text = modeOf(mine);
		if (i === 0 || text !== last) changes.push({ r: r, text: text, first: i === 0 });
		last = text;
	});
	if (!rows.length) return muted(true, t("trends.none"));
	var W = 600, H = 40, step = Math.min(40, (W - 16) / rows.length);
	var rtl = I.dir() === "rtl";
	var kids = rows.map(function (r) {
		var mine = seen.indexOf(r) >= 0;
		var i = rows.indexOf(r);
		var x = rtl ? W - 8 - (i + 1) * step : 8 + i * step;
		var changed = changes.some(function (c) { return c.r === r && !c.first; });
		return s("rect", { x: (x + 2).toFixed(1), y: 8, width: Math.max(2, step - 4).toFixed(1), height: 22, rx: 3,
			class: (mine ? "seen" : "unseen") + (changed ? " changed" : "") });
	});
	var summary = seen.length ? t("trends.seen", { n: I.number(seen.length), total: I.number(rows.length),
		first: when(seen[0].captured_at), last: when(seen[seen.length - 1].captured_at) }) : t("trends.neverSeen", { total: I.number(rows.length) });
	var strip = chartSvg(summary, W, H, kids);
	strip.setAttribute("class", "chart strip");
	return h("div", { class: "display-history" },
		h("p", null, summary),
		strip,
		h("div", { class: "table-wrap" }, h("table", null,
			h("caption", null, t("trends.changes", { n: I.number(changes.length - 1) })),
			h("thead", null, h("tr", null, th(t("history.captured")), th(t("trends.mode")))),
			h("tbody", null, changes.map(function (c) {
				return h("tr", null, h("td", null, timeEl(c.r.captured_at)), h("td", null, c.text));
			})))));
};

// The saved snapshots, newest first, each with a button that loads it.
P.views.history = function (st, history) {
	var current = st.snapshot ? st.snapshot.id : null;
	var baseline = st.baseline ? st.baseline.id : null;
	var shown = history.slice(0, app.shown.history);
	var more = history.length > shown.length ? h("button", { type: "button", class: "secondary", "data-fkey": "more-history",
		onclick: function () { app.shown.history += P.LIST_STEP * 2; P.renderView("timeline"); } }, t("list.more", { n: I.number(history.length - shown.length) })) : null;
	if (!history.length) return card(t("history.title"), "", empty(t("history.none")));
	return card(t("history.title", { n: I.number(history.length) }), "history-card", h("div", null,
		muted(false, t("history.explain")),
		h("div", { class: "table-wrap" }, h("table", { class: "history-table" },
			h("thead", null, h("tr", null,
				th(t("history.captured")), th(t("history.source")),
				th(t("history.displays")), th(t("history.snapshot")),
				th(h("span", { class: "visually-hidden" }, t("history.action"))))),
			h("tbody", null, shown.map(function (row) {
				var marks = [];
				if (row.id === current) marks.push(badge(t("history.current"), "info", "▸"));
				if (row.id === baseline) marks.push(badge(t("history.baseline"), "neutral", "⚓"));
				return h("tr", { "aria-current": row.id === current ? "true" : null },
					h("td", null, timeEl(row.captured_at)),
					h("td", null, labelOr("mode.", row.source)),
					h("td", null, count(row.display_count)),
					h("td", null, h("code", { class: "snapshot-id" }, str(row.id)), marks.length ? [" ", marks] : null),
					h("td", null, h("button", { type: "button", class: "secondary small", "data-fkey": "load-" + row.id,
						onclick: function () {
							var before = P.baselineRef(app.state);
							P.act({ action: "load_snapshot", snapshot_id: row.id }, "history.loading", null).then(function (ok) {
								if (ok) P.baselineChanged("history.loaded", before);
							});
						} }, t("history.load"), h("span", { class: "visually-hidden" }, " " + t("history.loadA11y", { time: when(row.captured_at) })))));
			})))),
		more));
};
})();
