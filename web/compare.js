// The compare view: any two saved snapshots, A before and B after, and what
// differs between them: the changes in words, the findings that appeared or
// cleared, and each display's fields and EDID bytes. The list of saved
// snapshots comes from /api/snapshots, the pair from /api/compare (the core
// compares; the page only tells it). Fetched by app.js when the view is
// first opened.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs, as in app.js.
var P = window.CorvanePage;
var I = window.CorvaneI18n;
var t = I.t;
var h = P.h, card = P.card, badge = P.badge, muted = P.muted, empty = P.empty, th = P.th, str = P.str, arr = P.arr, isObj = P.isObj;
var app = P.app;
var STEP = 50;

// `list`: the saved snapshots once read (null before), for the revision
// `listed`; `a` and `b`: the chosen ids; `pairs`: answers by "a\nb".
var my = { list: null, listed: null, error: null, a: null, b: null, oldestFirst: false, shown: STEP, pairs: {} };

function redraw() {
	app.dirty.compare = true;
	if (app.view === "compare") P.renderView("compare");
}

// The saved list is read again when the core has changed since.
function listFor(st) {
	if (my.listed !== st.revision && my.pending !== st.revision) {
		my.pending = st.revision;
		P.request("/api/snapshots").then(function (r) { return r.json(); }).then(function (rows) {
			my.list = arr(rows);
			my.listed = st.revision;
			my.error = null;
			var ids = my.list.map(function (r) { return r.id; });
			// Newest as B and the one before it as A, until the reader chooses.
			if (ids.indexOf(my.b) < 0) my.b = ids[0] || null;
			if (ids.indexOf(my.a) < 0) my.a = ids[1] || null;
			redraw();
		}, function (error) {
			// Asked again at the next revision, not in a loop.
			my.error = error.message;
			redraw();
		});
	}
	return my.list;
}

function pairFor(a, b) {
	var key = a + "\n" + b;
	if (!my.pairs[key]) {
		var entry = my.pairs[key] = {};
		P.request("/api/compare?from=" + encodeURIComponent(a) + "&to=" + encodeURIComponent(b))
			.then(function (r) { return r.json(); })
			.then(function (data) { entry.data = data; }, function (error) { entry.error = error.message; delete my.pairs[key]; })
			.then(redraw);
	}
	return my.pairs[key];
}

// A row's name: the file it was imported from when this page imported it,
// else its displays' names.
function rowName(row) {
	var names = arr(row.names).map(str).filter(Boolean);
	var file = P.files[row.id];
	return file ? file : names.length ? names.join(", ") : t("compare.unnamed");
}

function rowText(row) {
	return t("compare.rowText", { time: P.when(row.captured_at), name: rowName(row) });
}

function choose(side, id) {
	my[side] = id;
	redraw();
	var row = my.list.filter(function (r) { return r.id === id; })[0];
	if (row) P.announce(t(side === "a" ? "compare.choseA" : "compare.choseB", { snapshot: rowText(row) }));
}

// One button per side and row; the chosen one is pressed. Keys keep focus
// on the button across redraws.
function sideButton(side, row) {
	var on = my[side] === row.id;
	return h("button", { type: "button", class: "secondary small side-button", "aria-pressed": String(on), "data-side": side,
		"data-fkey": "compare-" + side + "-" + row.id, onclick: function () { choose(side, row.id); } },
		side.toUpperCase(), h("span", { class: "visually-hidden" }, " " + rowText(row)));
}

function listCard(list) {
	var rows = list.slice();
	if (my.oldestFirst) rows.reverse();
	var shown = rows.slice(0, my.shown);
	var sort = h("button", { type: "button", class: "secondary", "data-fkey": "compare-sort",
		onclick: function () { my.oldestFirst = !my.oldestFirst; redraw(); } }, t(my.oldestFirst ? "compare.newestFirst" : "compare.oldestFirst"));
	var more = rows.length > shown.length ? h("button", { type: "button", class: "secondary", "data-fkey": "compare-more",
		onclick: function () { my.shown += STEP * 2; redraw(); } }, t("list.more", { n: I.number(rows.length - shown.length) })) : null;
	return card(t("compare.saved", { n: I.number(list.length) }), "compare-list", h("div", null,
		muted(false, t("compare.explain")),
		h("p", { class: "compare-sort" }, h("span", null, t(my.oldestFirst ? "compare.sortedOld" : "compare.sortedNew")), " ", sort),
		h("div", { class: "table-wrap" }, h("table", { class: "saved-table" },
			h("thead", null, h("tr", null,
				h("th", { scope: "col", "aria-sort": my.oldestFirst ? "ascending" : "descending" }, t("history.captured")),
				th(t("compare.name")), th(t("history.source")), th(t("history.displays")), th(t("compare.use")))),
			h("tbody", null, shown.map(function (row) {
				var marks = [];
				if (row.simulated) marks.push(badge(t("compare.simulated"), "sim", "◇"));
				if (my.a === row.id) marks.push(badge(t("compare.isA"), "info"));
				if (my.b === row.id) marks.push(badge(t("compare.isB"), "info"));
				return h("tr", { "data-id": str(row.id), "data-simulated": row.simulated ? "true" : null },
					h("td", null, P.timeEl(row.captured_at)),
					h("td", { class: "saved-name" }, h("span", null, rowName(row)), marks.length ? [" ", marks] : null),
					h("td", null, P.labelOr("mode.", row.source)),
					h("td", null, P.count(row.display_count)),
					h("td", { class: "side-buttons" }, sideButton("a", row), " ", sideButton("b", row)));
			})))),
		more));
}

// Tiles, then the changes in words (strongest first, findings that appeared
// or cleared among them), then the displays that differ.
function resultCards(list, entry) {
	var find = function (id) { return list.filter(function (r) { return r.id === id; })[0]; };
	var a = find(my.a), b = find(my.b);
	var title = t("compare.result");
	if (!a || !b) return [card(title, "compare-result", empty(t("compare.chooseTwo")))];
	var head = P.dl([[t("compare.isA"), rowText(a)], [t("compare.isB"), rowText(b)]]);
	if (a.id === b.id) return [card(title, "compare-result", h("div", null, head, empty(t("compare.same"))))];
	if (!entry.data) {
		return [card(title, "compare-result", h("div", null, head,
			muted(false, entry.error ? t("compare.failed", { error: entry.error }) : t("compare.loading"))))];
	}
	var data = entry.data;
	var cmp = isObj(data.comparison) ? data.comparison : {};
	var sum = isObj(cmp.summary) ? cmp.summary : {};
	var displays = arr(cmp.displays);
	var differing = P.byRank(displays.filter(function (d) { return d.status !== "unchanged"; }), P.comparisonRank);
	var bytes = 0;
	displays.forEach(function (d) { if (d.status === "changed") bytes += arr(d.bytes).length; });
	var counts = { removed: sum.removed | 0, added: sum.added | 0, changed: sum.changed | 0, byte_changes: bytes };
	var tiles = h("ul", { class: "tiles" }, ["removed", "added", "changed", "byte_changes"].map(function (k) {
		return h("li", { class: "tile", "data-kind": k }, h("span", { class: "tile-value" }, I.number(counts[k])), h("span", { class: "tile-label" }, t("changes.count." + k)));
	}));
	var findings = isObj(data.findings) ? data.findings : {};
	var told = P.storyItems(arr(cmp.events), data);
	var quiet = told.filter(function (x) { return x.quiet; });
	var loud = told.filter(function (x) { return !x.quiet; });
	// The bytes shown are B's when B is the snapshot on screen; otherwise
	// the changed bytes are listed.
	var later = app.state.snapshot && app.state.snapshot.id === b.id ? arr(app.state.snapshot.displays) : [];
	return [
		card(title, "compare-result", h("div", null, head, tiles,
			h("p", { class: "compare-findings" }, t("compare.findings", { a: I.number(arr(findings.from).length), b: I.number(arr(findings.to).length) })))),
		card(t("compare.words"), "story-card compare-story", loud.length || quiet.length ? h("div", null,
			h("ol", { class: "event-list" }, loud.map(P.storyItem)),
			quiet.length ? muted(true, P.quietLine(quiet)) : null) : empty(t("compare.nothing")))
	].concat(differing.map(function (c) { return P.comparisonBlock(c, later, [t("compare.isA"), t("compare.isB")]); }));
}

P.views.compare = function (st) {
	var list = listFor(st);
	if (!list) return my.error ? card(t("compare.result"), "", empty(t("compare.failed", { error: my.error }))) : h("p", { class: "muted later" }, t("loading"));
	if (list.length < 2) return card(t("compare.result"), "", empty(t("compare.fewer"), t("compare.fewerHint")));
	var entry = my.a && my.b && my.a !== my.b ? pairFor(my.a, my.b) : {};
	var out = document.createDocumentFragment();
	out.append(listCard(list));
	resultCards(list, entry).forEach(function (x) { if (x) out.append(x); });
	return out;
};
})();
