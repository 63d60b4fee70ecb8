// The report view: what the dashboard shows, as one document to print or to
// save as PDF from the print dialogue: the verdict and gauge, the findings
// by strength, the displays with their EDID summaries, the changes, and
// where the evidence came from and when. It is drawn in the page's language
// from the same state view, so it says what the page says. Printing uses the
// browser's own dialogue: the page's policy forbids inline script, and a
// printed page keeps the page's fonts, direction and language. Fetched by
// app.js the first time the view is drawn; its print rules come with it.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs, as in app.js.
var P = window.CorvanePage;
var I = window.CorvaneI18n;
var t = I.t;
var h = P.h, badge = P.badge, muted = P.muted, dl = P.dl, str = P.str, arr = P.arr, isObj = P.isObj, plain = P.plain;
var labelOr = P.labelOr, when = P.when, timeEl = P.timeEl, coreLine = P.coreLine, count = P.count, yesNo = P.yesNo;

// Printed, only the document is on paper: no header, tabs, notices or
// buttons; cards do not break across pages and colours are those of paper.
var PRINT = "@media print{" +
	"#topbar,.page-footer,.skip-link,#mode-banner,.views-nav,.no-print,.term-help,dialog{display:none!important}" +
	"html,body{background:#fff!important;color:#000!important}" +
	"main{padding:0!important;margin:0!important;max-width:none!important}" +
	".view-title{display:none}" +
	".report-doc{font-size:11pt}" +
	".report-doc .report-part{break-inside:auto;border:0;box-shadow:none;padding:0;margin:0 0 12pt}" +
	".report-doc .report-item{break-inside:avoid}" +
	".report-doc a{color:inherit;text-decoration:none}" +
	"}" +
	".report-doc .report-part{margin-block-end:1.5rem}" +
	".report-doc .report-item{border-block-start:1px solid var(--line,#ccc);padding-block:.5rem}" +
	".report-doc .report-gauge{display:flex;flex-wrap:wrap;gap:1rem;align-items:center}" +
	".report-doc .report-gauge svg{width:12rem;max-width:100%;height:auto}" +
	".report-doc ul{padding-inline-start:1.25rem}";

function section(title, kids) {
	var id = P.newId("rp");
	return h("section", { class: "card report-part", "aria-labelledby": id }, h("h2", { id: id }, title), kids);
}

function verdict(st) {
	var r = isObj(st.readiness) ? st.readiness : {};
	var lv = P.levelText(r);
	var cov = isObj(r.coverage) ? r.coverage : {};
	return section(t("report.verdict"), [
		h("div", { class: "report-gauge" }, P.gaugeSvg(r, P.isSimulated(st)),
			h("div", null,
				h("p", { class: "level-label", "data-tone": P.LEVEL_TONE[r.level] || "neutral" }, h("strong", null, lv.label)),
				coreLine("p", lv.summary),
				h("p", null, t("gauge.coverage", { checked: count(cov.checked), total: count(cov.total), partial: count(cov.partial) })))),
		h("p", { class: "meaning" }, h("strong", null, t("gauge.meaningTitle")), " ", t("gauge.meaning")),
		h("ul", null, arr(cov.features).map(function (f) {
			return h("li", null, labelOr("feature.", f.kind, str(f.label)), ": ", P.statusBadge(f.status));
		}))]);
}

// Grouped by display and ordered by what each adds to the gauge, as the
// findings view orders them.
function findings(st) {
	var items = P.rankFindings(st);
	if (!items.length) return section(t("view.findings"), muted(false, t("findings.none")));
	var order = {};
	arr(st.snapshot && st.snapshot.displays).forEach(function (d, i) { order[str(d.id)] = i; });
	return section(t("view.findings"), P.groupFindings(items, order).map(function (g) {
		return h("div", null,
			h("h3", null, g.ids.length ? g.ids.map(P.displayName).join(", ") : t("findings.noDisplay")),
			g.items.map(function (x) {
				var f = x.f;
				return h("div", { class: "report-item finding", "data-tier": x.tier },
					h("h4", { class: "core-text" }, P.findingTitle(f)),
					h("p", null, badge(x.tier === "warning" || x.tier === "note" ? labelOr("severity.", f.severity) : t("obs.status." + x.tier), "neutral"),
						" ", badge(t("findings.confidence", { value: labelOr("confidence.", f.confidence) }), "neutral"),
						x.adds ? [" ", badge(t("findings.points", { n: I.number(x.adds) }), "neutral")] : null),
					coreLine("p", f.detail),
					arr(f.evidence).length ? h("ul", { class: "evidence" }, f.evidence.map(function (e) { return coreLine("li", e); })) : null);
			}));
	}));
}

// The EDID's identity and checks; serial numbers stay out of a document
// that is made to be handed on.
function edidSummary(d) {
	var e = d.edid;
	if (d.edid_hex == null || !isObj(e)) return muted(true, t("edid.none"));
	var id = isObj(e.identity) ? e.identity : {};
	var cap = isObj(e.capabilities) ? e.capabilities : {};
	return dl([
		[t("edid.title"), e.valid === true ? t("edid.valid") : t("edid.invalid")],
		id.manufacturer != null ? [t("f.identity.manufacturer"), str(id.manufacturer)] : null,
		id.product_code != null ? [t("f.identity.product_code"), plain(id.product_code)] : null,
		id.name != null ? [t("f.identity.name"), str(id.name)] : null,
		id.manufacture_year != null ? [t("edid.made"), plain(id.manufacture_year)] : null,
		typeof cap.width_cm === "number" && typeof cap.height_cm === "number" ? [t("edid.screenSize"), t("edid.cm", { w: plain(cap.width_cm), h: plain(cap.height_cm) })] : null,
		[t("edid.size"), t("edid.sizeValue", { bytes: count(e.byte_length), blocks: count(e.block_count) })],
		[t("edid.sha"), h("code", null, str(e.sha256).slice(0, 16) + "…")]
	], "kv compact");
}

function displays(st) {
	var list = arr(st.snapshot && st.snapshot.displays);
	if (!list.length) return section(t("displays.title"), muted(false, t("displays.none")));
	return section(t("displays.title"), list.map(function (d) {
		var m = isObj(d.metadata) ? d.metadata : {};
		return h("div", { class: "report-item display" },
			h("h3", null, str(d.name) || str(d.id)),
			dl([
				[t("f.id"), h("code", null, str(d.id))],
				[t("f.status"), labelOr("dstatus.", d.status)],
				[t("f.connection"), str(d.connection)],
				[t("report.mode"), P.settingsText(d.settings)],
				[t("f.primary"), yesNo(d.primary)],
				[t("f.virtual"), d.virtual === null ? t("display.virtualUnknown") : yesNo(d.virtual)],
				[t("f.provenance"), P.provenanceText(d.provenance, m.original_provenance)]
			], "kv compact"),
			h("h4", null, t("edid.title")), edidSummary(d));
	}));
}

function changes(st) {
	var sum = st.comparison && st.comparison.summary ? st.comparison.summary : {};
	var events = arr(st.comparison && st.comparison.events);
	var recent = arr(st.events).slice(0, 20);
	return section(t("view.changes"), [
		h("p", null, st.baseline ? t("glance.changesValue", { added: count(sum.added), removed: count(sum.removed), changed: count(sum.changed) }) : t("glance.noBaseline")),
		events.length ? h("ul", null, events.map(function (ev) { return h("li", null, coreLine("span", ev.title), " — ", coreLine("span", ev.detail)); })) : null,
		h("h3", null, t("timeline.events", { n: I.number(arr(st.events).length) })),
		recent.length ? h("ul", null, recent.map(function (ev) { return h("li", null, timeEl(ev.created_at), " · ", coreLine("span", ev.title)); })) :
			muted(false, t("timeline.none"))]);
}

function provenance(st) {
	var snap = st.snapshot || {};
	var r = isObj(st.readiness) ? st.readiness : {};
	return section(t("report.provenance"), [
		dl([
			[t("mode.label"), labelOr("mode.", st.mode)],
			[t("glance.snapshot"), h("span", null, timeEl(snap.captured_at), " · ", h("code", null, str(snap.id)))],
			[t("glance.platform"), str(snap.platform) || t("value.notReported")],
			[t("glance.inventory"), snap.display_inventory_complete === false ? t("glance.inventoryIncomplete") : t("glance.inventoryComplete")],
			[t("glance.baseline"), st.baseline ? h("span", null, timeEl(st.baseline.captured_at), " · ", h("code", null, str(st.baseline.id))) : t("glance.noBaseline")],
			arr(snap.errors).length ? [t("glance.errors"), h("ul", null, snap.errors.map(function (e) { return coreLine("li", e); }))] : null
		]),
		h("h3", null, t("vigilux.limitations")),
		h("ul", { class: "limitations" }, arr(r.limitations).map(function (l) { return coreLine("li", l); }))]);
}

P.views.report = function (st) {
	if (!document.getElementById("report-print-rules")) {
		document.head.append(h("style", { id: "report-print-rules" }, PRINT));
	}
	var made = new Date().toISOString();
	return h("article", { class: "report-doc" },
		h("div", { class: "card no-print" }, h("p", null, t("report.intro")),
			h("button", { type: "button", class: "primary", id: "report-print", "data-fkey": "report-print",
				onclick: function () { window.print(); } }, t("report.print"))),
		h("header", { class: "report-part" }, h("p", { class: "brand-name" }, t("report.title")),
			h("p", null, t("report.made", { time: when(made) })),
			h("p", { class: "muted" }, t("footer.privacy"))),
		verdict(st), findings(st), displays(st), changes(st), provenance(st));
};
})();
