// The EDID view of a display: its checks, identity, capabilities, timings
// and extension blocks, then the full report and the raw bytes. Fetched by
// app.js the first time a display's EDID is drawn. The summary of each
// extension block is drawn from the report, the same decoding as the report
// itself, so a DisplayID block is summarised like a CTA-861 one; until the
// report is in, from the decoded tree of the state view.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs, as in app.js.
var P = window.CorvanePage;
var I = window.CorvaneI18n;
var t = I.t;
var h = P.h, card = P.card, badge = P.badge, muted = P.muted, empty = P.empty, dl = P.dl, th = P.th, rowTh = P.rowTh;
var str = P.str, arr = P.arr, isObj = P.isObj, plain = P.plain, yesNo = P.yesNo, count = P.count, labelOr = P.labelOr;
var term = P.term, request = P.request, download = P.download, app = P.app, provenanceText = P.provenanceText;
var hexView = P.hexView, hexBytes = P.hexBytes, renderView = P.renderView, offsetText = P.offsetText, coreLine = P.coreLine;

function edidSection(d) {
	if (d.edid_hex == null || !isObj(d.edid)) {
		return empty(t("edid.none"), t("edid.noneHint"));
	}
	var e = d.edid;
	var report = edidReport(d);
	var maker = report.data && isObj(report.data.summary) ? report.data.summary.manufacturer_name : null;
	var id = isObj(e.identity) ? e.identity : {};
	var cap = isObj(e.capabilities) ? e.capabilities : {};
	var dlButton = h("button", { type: "button", class: "secondary", "data-fkey": "edid-dl-" + d.id,
		onclick: function () { download("/api/edid?id=" + encodeURIComponent(d.id), "display-profile.bin"); } },
		t("edid.download"));
	var parts = [
		h("p", { class: "edid-verdict" }, e.valid === true ? badge(t("edid.valid"), "calm", "✓") : badge(t("edid.invalid"), "alert", "✗"),
			" ", h("span", { class: "muted small" }, t("edid.validMeaning"))),
		dl([
			[t("edid.size"), t("edid.sizeValue", { bytes: count(e.byte_length), blocks: count(e.block_count) })],
			typeof e.declared_extensions === "number" ? [t("edid.declared"), I.number(e.declared_extensions)] : null,
			[t("f.edid_provenance"), provenanceText(d.edid_provenance, (d.metadata || {}).original_edid_provenance)],
			[t("edid.sha"), h("code", { class: "digest" }, str(e.sha256))]
		]),
		h("p", null, dlButton),
		arr(e.errors).length ? h("div", { class: "problem-list", "data-tone": "alert" }, h("h4", null, t("edid.errors", { n: I.number(e.errors.length) })),
			h("ul", null, e.errors.map(function (x) { return coreLine("li", x); }))) : null,
		arr(e.warnings).length ? h("div", { class: "problem-list", "data-tone": "warn" }, h("h4", null, t("edid.warnings", { n: I.number(e.warnings.length) })),
			h("ul", null, e.warnings.map(function (x) { return coreLine("li", x); }))) : null
	];
	if (Object.keys(id).length) {
		parts.push(h("h4", null, t("edid.identity")), dl([
			[t("f.identity.manufacturer"), str(id.manufacturer) + (maker ? " (" + maker + ")" : "")],
			[t("f.identity.product_code"), plain(id.product_code)],
			[t("f.identity.serial"), plain(id.serial)],
			[t("f.identity.name"), id.name === null ? t("value.none") : str(id.name)],
			[t("f.identity.serial_text"), id.serial_text === null ? t("value.none") : str(id.serial_text)],
			[t("edid.made"), (id.manufacture_week ? t("edid.week", { n: plain(id.manufacture_week) }) + ", " : "") + plain(id.manufacture_year) +
				" (" + labelOr("edid.yearType.", id.year_type) + ")"]
		]));
	}
	if (Object.keys(cap).length > 1 || (cap.edid_version !== undefined)) {
		var size = typeof cap.width_cm === "number" && typeof cap.height_cm === "number" ?
			t("edid.cm", { w: plain(cap.width_cm), h: plain(cap.height_cm) }) : t("value.notReported");
		parts.push(h("h4", null, t("edid.capabilities")), dl([
			[t("f.capabilities.edid_version"), str(cap.edid_version)],
			[t("f.capabilities.digital"), cap.digital ? t("edid.digital") : t("edid.analog")],
			[t("edid.screenSize"), size],
			cap.aspect_ratio !== undefined ? [t("f.capabilities.aspect_ratio"), plain(cap.aspect_ratio)] : null,
			[t("f.capabilities.gamma"), cap.gamma === null ? t("value.notReported") : plain(cap.gamma)],
			cap.bits_per_channel !== undefined ? [t("f.capabilities.bits_per_channel"), cap.bits_per_channel === null ? t("value.notReported") : plain(cap.bits_per_channel)] : null,
			cap.interface !== undefined ? [t("f.capabilities.interface"), str(cap.interface)] : null,
			isObj(cap.range_limits) ? [t("f.capabilities.range_limits"), t("edid.range", {
				vmin: plain(cap.range_limits.vertical_min_hz), vmax: plain(cap.range_limits.vertical_max_hz),
				hmin: plain(cap.range_limits.horizontal_min_khz), hmax: plain(cap.range_limits.horizontal_max_khz),
				clock: plain(cap.range_limits.max_pixel_clock_mhz) })] : null
		]));
		parts.push(h("h4", null, t("edid.timings")), timingTable(cap, report.data));
		parts.push(muted(true, t("edid.timingNote")));
	}
	if (arr(e.checksums).length) {
		parts.push(h("h4", null, t("edid.checksums")), h("ul", { class: "checksums" }, e.checksums.slice(0, 256).map(function (c) {
			return h("li", null, t("edid.block", { n: I.number(c.block) }), " ",
				c.valid ? badge(t("edid.checksumOk"), "calm", "✓") : badge(t("edid.checksumBad", { sum: plain(c.sum) }), "alert", "✗"));
		})));
	}
	parts.push(h("h4", null, t("edid.extensions")), extensionsList(arr(cap.extensions), report));
	parts.push(reportView(d, report));
	return h("div", null, parts);
}

// == EDID report

// Reports by display and EDID digest, asked for when an EDID view is first
// drawn. The server reads the display from the snapshot it shows now, so an
// answer is kept only while the page still shows that EDID there.
var reports = {};

function edidReport(d) {
	var key = d.id + "/" + str(d.edid.sha256);
	if (reports[key]) return reports[key];
	if (Object.keys(reports).length > 40) reports = {};
	var entry = reports[key] = {};
	var shown = function () {
		return arr(app.state.snapshot && app.state.snapshot.displays).some(function (x) {
			return x.id === d.id && isObj(x.edid) && x.edid.sha256 === d.edid.sha256;
		});
	};
	request("/api/edid?format=report&id=" + encodeURIComponent(d.id)).then(function (r) { return r.json(); }).then(function (json) {
		if (!shown()) delete reports[key];
		else if (isObj(json) && Array.isArray(json.blocks)) entry.data = json;
		else entry.error = "–";
	}, function (error) { entry.error = error.message; }).then(function () {
		app.dirty.displays = true;
		if (app.view === "displays") renderView("displays");
	});
	return entry;
}

// Each block folds open on its own; sections nest as the bytes do. The
// report's labels and explanations are English (marked as such), and every
// field names its bytes, which the hex view below uses.
function reportView(d, entry) {
	var r = entry.data;
	var names = [];
	var heading = h("h4", null, t("edid.report"));
	var walk = function (sec, level) {
		var fields = isObj(sec.fields) ? sec.fields : {};
		var rows = Object.keys(fields).map(function (k) {
			var f = fields[k];
			if (!isObj(f)) return null;
			for (var o = f.offset; typeof o === "number" && o < f.offset + f.length && o < 32768; o++) {
				(names[o] = names[o] || []).push([str(sec.title) + " › " + str(f.label) + ": " + str(f.text), f.offset, f.length]);
			}
			return [str(f.label), h("span", { class: "core-text" }, str(f.text))];
		});
		return [level ? h("h" + Math.min(6, level), null, str(sec.title)) : null,
			sec.explanation ? muted(true, str(sec.explanation)) : null,
			rows.length ? dl(rows, "kv report-fields") : null,
			arr(sec.sections).map(function (c) { return h("section", { class: "report-part" }, walk(c, level ? level + 1 : 5)); })];
	};
	var body = !r ? muted(false, entry.error ? t("edid.reportFailed", { error: entry.error }) : t("edid.reportLoading")) : h("div", null,
		arr(r.problems).length ? h("div", { class: "problem-list", "data-tone": r.summary && r.summary.valid === false ? "alert" : "warn" },
			h("h5", null, t("edid.errors", { n: I.number(r.problems.length) })),
			h("ul", null, r.problems.map(problemItem))) : null,
		r.blocks.map(function (b, i) {
			return h("details", { class: "report-block", lang: "en", dir: "ltr", "data-key": "report-" + d.id + "-" + i }, h("summary", null, str(b.title)), walk(b, 0));
		}));
	return [heading, body,
		h("details", { "data-key": "hex-" + d.id }, h("summary", null, t("edid.rawHex")), hexView(hexBytes(d.edid_hex), null, r ? names : null, "hb-" + d.id))];
}

function timingRows(label, list) {
	return arr(list).map(function (tm) {
		return h("tr", null, rowTh(label),
			h("td", null, plain(tm.width) + " × " + plain(tm.height) + (tm.interlaced ? " " + t("edid.interlaced") : "")),
			h("td", null, tm.refresh_hz == null ? t("value.notReported") : plain(tm.refresh_hz)),
			h("td", null, tm.pixel_clock_mhz === undefined ? "–" : plain(tm.pixel_clock_mhz)));
	});
}

// The decoder's timings, then those of DisplayID blocks, which only the
// report decodes (a DisplayID-only monitor's preferred mode is there).
function timingTable(cap, report) {
	var rows = [];
	if (isObj(cap.preferred_timing)) rows = rows.concat(timingRows(t("edid.preferred"), [cap.preferred_timing]));
	rows = rows.concat(timingRows(t("edid.detailed"), cap.detailed_timings));
	rows = rows.concat(timingRows(t("edid.standard"), cap.standard_timings));
	arr(cap.extensions).forEach(function (x) {
		rows = rows.concat(timingRows(t("edid.ctaTiming", { n: I.number(x.block) }), x.timings));
	});
	reportTimings(report).forEach(function (x) {
		rows = rows.concat(timingRows(t(x.preferred ? "edid.displayidPreferred" : "edid.displayidTiming", { n: I.number(x.block) }), [x]));
	});
	if (!rows.length) return muted(false, t("edid.noTimings"));
	return h("div", { class: "table-wrap" }, h("table", null,
		h("thead", null, h("tr", null, th(t("edid.timingKind")), th(t("edid.resolution")),
			th(t("edid.refresh")), th(t("edid.clock")))),
		h("tbody", null, rows)));
}

// Timings of the report's DisplayID blocks: a section with a "mode" field
// whose value is the mode, the pixel clock and the preferred mark beside it.
function reportTimings(report) {
	var out = [];
	var walk = function (sec, block) {
		var f = isObj(sec.fields) ? sec.fields : {};
		var mode = isObj(f.mode) && isObj(f.mode.value) ? f.mode.value : null;
		if (mode && typeof mode.width === "number") {
			out.push({ block: block, width: mode.width, height: mode.height, refresh_hz: mode.refresh_hz, interlaced: mode.interlaced,
				pixel_clock_mhz: isObj(f.pixel_clock) ? f.pixel_clock.value : undefined, preferred: isObj(f.preferred) && f.preferred.value === true });
		}
		arr(sec.sections).forEach(function (c) { walk(c, block); });
	};
	arr(report && report.blocks).forEach(function (b) { if (b.key === "displayid") walk(b, b.block); });
	// The preferred first, as the display asks.
	return P.byRank(out, function (x) { return x.preferred ? 0 : 1; });
}

// A problem of the report with the bytes it is about.
function problemItem(p) {
	var at = typeof p.offset === "number" ? " " + t("edid.atByte", { offset: offsetText(p.offset) }) : "";
	return h("li", null, h("span", { lang: "en", dir: "ltr" }, str(p.severity) + ": " + str(p.message)), at);
}

// Fields that say how a part is framed rather than what it holds.
var FRAME = { header: 1, tag: 1, revision: 1, length: 1, extended_tag: 1, format_code: 1 };
var SHOWN_PARTS = 4;

// What a section of the report holds, in its own words: its fields'
// texts and its parts' titles, the first few of them.
function sectionWords(sec) {
	var fields = isObj(sec.fields) ? sec.fields : {};
	var parts = [];
	Object.keys(fields).forEach(function (k) {
		var f = fields[k];
		if (!isObj(f) || FRAME[k]) return;
		parts.push(k === "oui" ? ouiText(f.text) : str(f.label) + ": " + str(f.text));
	});
	arr(sec.sections).forEach(function (c) {
		var inner = sectionWords(c).filter(function (x) { return x.indexOf("Format: ") !== 0; });
		parts.push(str(c.title) + (inner.length ? " (" + inner.slice(0, SHOWN_PARTS).join("; ") + ")" : ""));
	});
	return parts;
}

// "Organisation (OUI): 00-00-1A (AMD)"; one the report cannot name says so.
function ouiText(text) {
	text = str(text);
	return /\(/.test(text) ? "OUI " + text : "OUI " + text + " (" + t("edid.ouiUnnamed") + ")";
}

function extensionsList(list, report) {
	if (!list.length) return muted(false, t("edid.noExtensions"));
	var r = report.data;
	return h("ul", { class: "extensions" }, list.map(function (x) {
		var block = r ? arr(r.blocks).filter(function (b) { return b.block === x.block; })[0] : null;
		var videos = arr(x.data_blocks).filter(function (b) { return b.video_codes; });
		var rows = block ? arr(block.sections).map(function (sec) {
			var words = sectionWords(sec);
			// Video codes as the decoder lists them, with the native ones marked.
			var vics = sec.key === "video_data_block" && videos.length ? videos.shift() : null;
			var more = words.length > SHOWN_PARTS ? " " + t("edid.more", { n: I.number(words.length - SHOWN_PARTS) }) : "";
			return h("tr", null, rowTh(h("span", { lang: "en", dir: "ltr" }, str(sec.title))),
				h("td", { class: "offset" }, h("code", { dir: "ltr" }, P.offsetText(sec.offset))),
				h("td", null, vics ? [t("edid.vics", { list: arr(vics.video_codes).map(function (v) { return v.vic + (v.native ? "*" : ""); }).join(" ") }), " ", term("vic")] :
					words.length ? [h("span", { lang: "en", dir: "ltr" }, words.slice(0, SHOWN_PARTS).join("; ")), more] : t("value.none")));
		}) : [];
		return h("li", null,
			h("p", null, h("strong", null, t("edid.block", { n: I.number(x.block) }) + ": " + str(x.type)),
				" ", h("span", { class: "muted" }, t("edid.extMeta", { tag: plain(x.tag), rev: plain(x.revision) })),
				x.type === "CTA-861" ? [" ", term("cta861")] : /DisplayID/i.test(str(x.type)) ? [" ", term("displayid")] : null),
			x.type === "CTA-861" ? h("p", null, t("edid.cta", {
				audio: yesNo(x.basic_audio), y444: yesNo(x.ycbcr_444), y422: yesNo(x.ycbcr_422)
			}), arr(x.hdr_eotfs).length ? [" · ", t("edid.hdr", { list: x.hdr_eotfs.join(", ") })] : null) : null,
			rows.length ? h("div", { class: "table-wrap" }, h("table", { class: "ext-table" },
				h("thead", null, h("tr", null, th(t("edid.dataBlock")), th(t("edid.at")), th(t("edid.content")))),
				h("tbody", null, rows))) :
				block ? muted(false, t("edid.noParts")) : videos.length ? h("p", null, t("edid.vics", { list: arr(videos[0].video_codes).map(function (v) { return v.vic + (v.native ? "*" : ""); }).join(" ") }), " ", term("vic")) : null,
			!block ? muted(true, report.error ? t("edid.reportFailed", { error: report.error }) : t("edid.reportLoading")) : null);
	}));
}

P.views.edid = edidSection;
})();
