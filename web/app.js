// The Corvane dashboard: reads the core's state view, draws it, sends the
// user's actions, and follows the event stream so the page stays current.
// All text goes through i18n.js; texts that the core writes (findings,
// evidence, limitations, event titles) are shown by their known templates in
// the page's language, and as the core wrote them when none applies.
// Everything is built with DOM calls and textContent, never from HTML text,
// so nothing the core or an imported file says can become markup.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs (see .editorconfig): the page's first load has a size budget.
var I = window.CorvaneI18n;
var Prefs = window.CorvanePreferences;
var t = I.t;

var VIEWS = ["overview", "vigilux", "displays", "changes", "findings", "timeline", "compare", "monitoring", "settings", "report"];
var FEATURES = ["screenshot", "recording", "screen_sharing", "mirroring", "remote_session"];
var RULES = ["malformed_edid", "duplicate_identity", "virtual_display", "preferred_mode_mismatch",
	"live_vs_cache_mismatch", "baseline_change", "observation"];
var EDID_HEADER = [0, 255, 255, 255, 255, 255, 255, 0];
var MAX_BODY = 16777216;
var LIST_STEP = 50;

var app = {
	state: null,
	view: "overview",
	dirty: {},
	busy: null,
	blocked: null,
	conn: "connecting",
	source: null,
	retryDelay: 1000,
	retryTimer: 0,
	watchdog: 0,
	fetching: false,
	wantRevision: null,
	prefsPending: 0,
	configDraft: {},
	configErrors: {},
	configNotice: null,
	pendingReplay: null,
	shown: { events: LIST_STEP, history: LIST_STEP },
	findingsFilter: "all",
	// What the reader typed into a view's filter box, by view.
	query: {},
	// The language last chosen; the page shows it once its texts are in.
	language: null,
	firstRender: false
};

// == helpers

function h(tag, props) {
	var el = document.createElement(tag);
	setProps(el, props);
	addKids(el, Array.prototype.slice.call(arguments, 2));
	return el;
}

var SVG_NS = "http://www.w3.org/2000/svg";
function s(tag, attrs) {
	var el = document.createElementNS(SVG_NS, tag);
	setProps(el, attrs);
	addKids(el, Array.prototype.slice.call(arguments, 2));
	return el;
}

function setProps(el, props) {
	if (!props) return;
	Object.keys(props).forEach(function (key) {
		var v = props[key];
		if (v == null || v === false) return;
		if (key === "class") el.setAttribute("class", v);
		else if (key === "text") el.textContent = v;
		else if (key.slice(0, 2) === "on" && typeof v === "function") el.addEventListener(key.slice(2), v);
		else el.setAttribute(key, v === true ? "" : String(v));
	});
}

function addKids(el, kids) {
	kids.forEach(function (kid) {
		if (kid == null || kid === false) return;
		if (Array.isArray(kid)) addKids(el, kid);
		else el.append(kid instanceof Node ? kid : String(kid));
	});
}

function frag() {
	var f = document.createDocumentFragment();
	addKids(f, Array.prototype.slice.call(arguments));
	return f;
}

var uid = 0;
function newId(prefix) { uid += 1; return prefix + "-" + uid; }

function isObj(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }
function arr(v) { return Array.isArray(v) ? v : []; }
function str(v) { return v == null ? "" : String(v); }
function muted(small) { return h("p", { class: small ? "muted small" : "muted" }, Array.prototype.slice.call(arguments, 1)); }
function count(v) { return I.number(v | 0); }
function num(v, opts) { return typeof v === "number" && isFinite(v) ? I.number(v, opts) : t("value.none"); }
function plain(v) { return typeof v === "number" ? I.number(v, { useGrouping: false, maximumFractionDigits: 3 }) : str(v); }

// A JSON value as the core sent it, for tables of raw fields.
function jsonText(v) {
	if (v == null) return t("value.null");
	if (typeof v === "string") return v;
	if (typeof v === "boolean") return String(v);
	if (typeof v === "number") return plain(v);
	var text = JSON.stringify(v);
	return text.length > 400 ? text.slice(0, 400) + "…" : text;
}

function yesNo(v) {
	if (v === true) return t("value.yes");
	if (v === false) return t("value.no");
	return t("value.notReported");
}

function labelOr(prefix, key, fallback) {
	var k = prefix + key;
	return I.has(k) ? t(k) : (fallback === undefined ? str(key) : fallback);
}

function th(text) { return h("th", { scope: "col" }, text); }
function rowTh(text) { return h("th", { scope: "row" }, text); }

function dl(rows, cls) {
	var list = h("dl", { class: cls || "kv" });
	rows.forEach(function (row) {
		if (!row) return;
		list.append(h("div", { class: "kv-row" }, h("dt", null, row[0]), h("dd", null, row[1])));
	});
	return list;
}

// The five session-level kinds are the features' own names.
function kindLabel(kind) {
	return I.has("feature." + kind) ? t("feature." + kind) : labelOr("obs.kind.", kind);
}

function badge(text, tone, glyph, extra) {
	return h("span", { class: "badge", "data-tone": tone || "neutral", title: extra || null },
		glyph ? h("span", { class: "glyph", "aria-hidden": "true" }, glyph) : null, text);
}

var STATUS_GLYPH = { confirmed: "●", indicator: "◐", not_observed: "○", unavailable: "?" };
var STATUS_TONE = { confirmed: "alert", indicator: "warn", not_observed: "calm", unavailable: "neutral" };
function statusBadge(status) {
	var known = STATUS_GLYPH[status] !== undefined;
	return badge(known ? t("obs.status." + status) : str(status), STATUS_TONE[status], STATUS_GLYPH[status] || "?");
}

function card(title, cls, body, headingLevel, extraHead) {
	var id = newId("card");
	return h("section", { class: "card " + (cls || ""), "aria-labelledby": id },
		h("div", { class: "card-head" }, h(headingLevel || "h2", { id: id }, title), extraHead || null),
		body);
}

function empty(title, text) {
	return h("div", { class: "empty" }, h("p", { class: "empty-title" }, title), text ? h("p", null, text) : null);
}

function when(iso) { return iso ? I.dateTime(iso) : t("value.none"); }

function timeEl(iso) {
	if (!iso) return h("span", null, t("value.none"));
	return h("time", { datetime: iso, title: iso }, I.dateTime(iso));
}

function displayName(id) {
	var list = app.state && app.state.snapshot ? arr(app.state.snapshot.displays) : [];
	for (var i = 0; i < list.length; i++) if (list[i] && list[i].id === id) return str(list[i].name) || id;
	return id;
}

function announce(text) {
	var el = document.getElementById("announcer");
	el.textContent = "";
	setTimeout(function () { el.textContent = text; }, 30);
}

function viewLink(view, target, text) {
	return h("a", { href: "#" + view + (target ? "/" + encodeURIComponent(target) : "") }, text);
}

// Byte offsets read the same everywhere: "0x" and four hexadecimal digits.
function offsetText(offset) {
	var hex = (offset >>> 0).toString(16);
	return "0x" + "0000".slice(Math.min(4, hex.length)) + hex;
}

// Evidence from the synthetic demo fixtures, however it got here: the demo
// itself, or an exported demo session that was imported again (whose rows
// keep platform "demo" and the displays' original provenance).
function isSimulated(st) {
	if (!st) return false;
	if (st.mode === "demo") return true;
	var snap = st.snapshot || {};
	if (snap.platform === "demo") return true;
	if (arr(snap.coverage).some(function (c) { return c && c.status === "simulated"; })) return true;
	return arr(snap.displays).some(function (d) {
		var m = isObj(d.metadata) ? d.metadata : {};
		return d.provenance === "demo" || m.original_provenance === "demo" || m.original_edid_provenance === "demo";
	});
}

// A raw EDID file imported on its own: one display, and no display list
// that could be complete or incomplete.
function isRawImport(snap) {
	return !!snap && snap.platform === "import";
}

// == glossary

var GLOSSARY = ["edid", "cta861", "vic", "displayid", "provenance", "cached", "mirrorSet", "indicator"];
var glossaryOpener = null;

// A small "?" beside a term that opens its glossary entry.
function term(name) {
	var label = t("glossary.about", { term: t("gl." + name + ".term") });
	return h("button", { type: "button", class: "term-help", "data-term": name, "aria-label": label, title: label,
		onclick: function (e) { openGlossary(name, e.currentTarget); } }, h("span", { "aria-hidden": "true" }, "?"));
}

function buildGlossary(target) {
	var dlg = document.getElementById("glossary");
	dlg.replaceChildren(
		h("div", { class: "glossary-head" },
			h("h2", { id: "glossary-title", tabindex: "-1" }, t("glossary.title")),
			h("button", { type: "button", class: "icon-button", "aria-label": t("action.close"), onclick: function () { dlg.close(); } },
				h("span", { "aria-hidden": "true" }, "×"))),
		h("dl", { class: "glossary-list" }, GLOSSARY.map(function (k) {
			return h("div", { class: "glossary-entry" + (k === target ? " is-target" : ""), id: "gl-" + k },
				h("dt", { tabindex: "-1" }, t("gl." + k + ".term")), h("dd", null, t("gl." + k + ".text")));
		})));
}

function openGlossary(name, opener) {
	var dlg = document.getElementById("glossary");
	glossaryOpener = opener || document.activeElement;
	buildGlossary(name);
	if (!dlg.open) dlg.showModal();
	var focus = name ? dlg.querySelector("#gl-" + name + " dt") : dlg.querySelector("h2");
	if (focus) {
		focus.focus({ preventScroll: true });
		// The whole entry, term and text, comes into view below the title bar.
		(name ? focus.parentNode : focus).scrollIntoView({ block: "start" });
	}
}

// == API calls

function ApiError(status, message) {
	this.status = status;
	this.message = message;
}

function request(path, options) {
	var opts = Object.assign({ cache: "no-store", credentials: "same-origin" }, options || {});
	return fetch(path, opts).then(function (response) {
		if (response.ok) return response;
		return response.text().then(function (text) {
			var message = "";
			try {
				var body = JSON.parse(text);
				if (body && typeof body.error === "string") message = body.error;
			} catch (e) { /* not JSON: keep the status line */ }
			throw new ApiError(response.status, message || ("HTTP " + response.status));
		});
	}, function () {
		throw new ApiError(0, t("error.network"));
	}).catch(function (error) {
		if (error instanceof ApiError) {
			if (error.status === 403) block("auth", error.message);
			else if (error.status === 503) block("stopping", error.message);
			throw error;
		}
		throw new ApiError(0, String(error && error.message || error));
	});
}

function postJson(path, body) {
	return request(path, {
		method: "POST",
		headers: { "Content-Type": "application/json" },
		body: JSON.stringify(body)
	}).then(function (r) { return r.text(); }).then(receive);
}

function loadState() {
	if (app.fetching) return;
	app.fetching = true;
	request("/api/state").then(function (r) { return r.text(); }).then(function (text) {
		app.fetching = false;
		receive(text);
		if (app.wantRevision !== null && app.state && app.wantRevision !== app.state.revision) {
			var want = app.wantRevision;
			app.wantRevision = null;
			if (want > app.state.revision) loadState();
		}
	}, function (error) {
		app.fetching = false;
		if (error.status === 0) setConnection("offline");
	});
}

// Every state view that arrives goes through here: parse, keep, draw.
function receive(text) {
	var start = performance.now();
	var next = JSON.parse(text);
	if (!isObj(next)) return;
	if (app.state && typeof next.revision === "number" && next.revision < app.state.revision) return;
	app.state = next;
	if (app.blocked === "stopping") unblock();
	if (app.prefsPending === 0 && isObj(next.interface_preferences)) {
		var have = JSON.stringify(Prefs.get());
		if (have !== JSON.stringify(next.interface_preferences)) Prefs.apply(next.interface_preferences);
	}
	renderAll();
	var end = performance.now();
	try { performance.measure("corvane:update", { start: start, end: end }); } catch (e) { /* old browsers */ }
	if (!app.firstRender) {
		app.firstRender = true;
		// The callback after the next frame runs once that frame is painted.
		requestAnimationFrame(function () {
			setTimeout(function () { performance.mark("corvane:first-render"); }, 0);
		});
	}
}

// == event stream

function setConnection(kind) {
	app.conn = kind;
	var chip = document.getElementById("connection-chip");
	var tone = { open: "calm", connecting: "neutral", reconnecting: "warn", offline: "alert", stopped: "alert" }[kind];
	chip.setAttribute("data-tone", tone || "neutral");
	chip.querySelector(".chip-text").textContent = t("conn." + kind);
}

function connect() {
	clearTimeout(app.retryTimer);
	if (app.source) app.source.close();
	if (app.blocked === "auth") return;
	var source = new EventSource("/api/events");
	app.source = source;
	source.onopen = function () {
		app.retryDelay = 1000;
		setConnection("open");
		armWatchdog();
	};
	source.onmessage = function (event) {
		armWatchdog();
		if (app.conn !== "open") setConnection("open");
		var revision = null;
		try { revision = JSON.parse(event.data).revision; } catch (e) { return; }
		if (typeof revision !== "number") return;
		if (app.state && revision === app.state.revision) return;
		if (app.fetching) { app.wantRevision = revision; return; }
		loadState();
	};
	source.onerror = function () {
		if (source.readyState === EventSource.CLOSED) {
			// The browser gave up (an error status, or the server vanished):
			// find out why through a normal request, then try again later.
			source.close();
			setConnection("reconnecting");
			request("/api/state").then(function (r) { return r.text(); }).then(function (text) {
				receive(text);
				scheduleReconnect();
			}, function (error) {
				if (error.status === 403) { setConnection("stopped"); return; }
				if (error.status === 0) setConnection("offline");
				scheduleReconnect();
			});
		} else {
			setConnection("reconnecting");
		}
	};
}

function scheduleReconnect() {
	clearTimeout(app.retryTimer);
	var delay = app.retryDelay;
	app.retryDelay = Math.min(app.retryDelay * 2, 15000);
	app.retryTimer = setTimeout(connect, delay);
}

// The stream repeats the revision every 15 seconds; silence for much longer
// means a dead connection that the browser has not noticed.
function armWatchdog() {
	clearTimeout(app.watchdog);
	app.watchdog = setTimeout(function () {
		setConnection("reconnecting");
		connect();
	}, 40000);
}

// == alerts

function block(kind, message) {
	app.blocked = kind;
	app.blockedMessage = message || app.blockedMessage || "";
	message = app.blockedMessage;
	if (kind === "auth") {
		if (app.source) app.source.close();
		clearTimeout(app.retryTimer);
		clearTimeout(app.watchdog);
		setConnection("stopped");
	}
	var box = document.getElementById("alerts");
	var existing = box.querySelector("[data-kind='" + kind + "']");
	if (existing) existing.remove();
	var title = t(kind === "auth" ? "error.auth.title" : "error.stopping.title");
	var text = t(kind === "auth" ? "error.auth.body" : "error.stopping.body");
	var reload = h("button", { type: "button", onclick: function () { location.reload(); } }, t("error.reload"));
	box.prepend(h("div", { class: "alert", role: "alert", "data-tone": "alert", "data-kind": kind },
		h("p", { class: "alert-title" }, title),
		h("p", null, text),
		message ? h("p", { class: "alert-core" }, t("error.coreSaid"), " ", h("q", null, message)) : null,
		h("div", { class: "alert-actions" }, reload)));
	updateHeader();
}

function unblock() {
	var el = document.querySelector("#alerts [data-kind='stopping']");
	if (el) el.remove();
	app.blocked = null;
	app.blockedMessage = "";
}

// One notice at a time. A notice that offers an action (undo) stays until
// it is used, dismissed or replaced; others leave after eight seconds.
function notify(tone, text, core, offer) {
	var box = document.getElementById("alerts");
	var old = box.querySelector("[data-kind='notice']");
	if (old) old.remove();
	var close = h("button", { type: "button", class: "icon-button", "aria-label": t("action.dismiss") },
		h("span", { "aria-hidden": "true" }, "×"));
	var el = h("div", { class: "alert", "data-tone": tone, "data-kind": "notice", role: tone === "alert" ? "alert" : "status" },
		h("p", null, text, core ? [" ", h("q", { class: "core-text" }, core)] : null),
		// The notice stays until the outcome's own notice replaces it.
		offer ? h("button", { type: "button", class: "secondary small notice-action", onclick: function () { offer.run(); } }, offer.label) : null,
		close);
	close.addEventListener("click", function () { el.remove(); });
	box.append(el);
	if (tone !== "alert" && !offer) setTimeout(function () { if (el.isConnected) el.remove(); }, 8000);
}

// == actions

function act(body, pendingKey, doneKey) {
	if (app.busy || app.blocked === "auth") return Promise.resolve(false);
	app.busy = body.action;
	updateHeader();
	if (pendingKey) announce(t(pendingKey));
	return postJson("/api/action", body).then(function () {
		if (doneKey) { notify("calm", t(doneKey)); announce(t(doneKey)); }
		return true;
	}, function (error) {
		if (error.status !== 403 && error.status !== 503) notify("alert", t("error.refused"), error.message);
		return false;
	}).then(function (ok) {
		app.busy = null;
		updateHeader();
		return ok;
	});
}

function download(path, fallbackName) {
	return request(path).then(function (response) {
		var name = fallbackName;
		var disposition = response.headers.get("Content-Disposition") || "";
		var match = /filename="([^"]+)"/.exec(disposition);
		if (match) name = match[1];
		return response.blob().then(function (blob) {
			var url = URL.createObjectURL(blob);
			var a = h("a", { href: url, download: name, hidden: true });
			document.body.append(a);
			a.click();
			a.remove();
			setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
			// The server names a redacted export so; say which form arrived.
			notify("calm", t(/-redacted\.json$/.test(name) ? "download.redacted" : "download.done", { name: name }));
		});
	}).catch(function (error) {
		if (error.status !== 403 && error.status !== 503) notify("alert", t("error.download"), error.message);
	});
}

function bytesToBase64(bytes) {
	var out = "";
	for (var i = 0; i < bytes.length; i += 0x8000) {
		out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
	}
	return btoa(out);
}

// Files that are plainly neither an EDID nor a session, by their first
// bytes: [kind, offset, bytes].
var MAGIC = [
	["png", 0, [0x89, 0x50, 0x4e, 0x47]], ["jpeg", 0, [0xff, 0xd8, 0xff]], ["gif", 0, [0x47, 0x49, 0x46, 0x38]],
	["webp", 8, [0x57, 0x45, 0x42, 0x50]], ["bmp", 0, [0x42, 0x4d]], ["tiff", 0, [0x49, 0x49, 0x2a, 0x00]],
	["tiff", 0, [0x4d, 0x4d, 0x00, 0x2a]], ["ico", 0, [0x00, 0x00, 0x01, 0x00]], ["media", 4, [0x66, 0x74, 0x79, 0x70]],
	["media", 0, [0x52, 0x49, 0x46, 0x46]], ["pdf", 0, [0x25, 0x50, 0x44, 0x46]], ["zip", 0, [0x50, 0x4b, 0x03, 0x04]],
	["zip", 0, [0x50, 0x4b, 0x05, 0x06]], ["gzip", 0, [0x1f, 0x8b]], ["bzip2", 0, [0x42, 0x5a, 0x68]],
	["xz", 0, [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00]], ["7z", 0, [0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c]],
	["rar", 0, [0x52, 0x61, 0x72, 0x21]], ["zstd", 0, [0x28, 0xb5, 0x2f, 0xfd]], ["tar", 257, [0x75, 0x73, 0x74, 0x61, 0x72]],
	["sqlite", 0, [0x53, 0x51, 0x4c, 0x69, 0x74, 0x65, 0x20, 0x66]], ["program", 0, [0x7f, 0x45, 0x4c, 0x46]],
	["program", 0, [0x4d, 0x5a]], ["program", 0, [0xcf, 0xfa, 0xed, 0xfe]]];

function startsWith(bytes, at, sig) {
	if (bytes.length < at + sig.length) return false;
	for (var i = 0; i < sig.length; i++) if (bytes[at + i] !== sig[i]) return false;
	return true;
}

// The table lists WebP before the general RIFF container (audio, video).
function fileKind(bytes) {
	for (var i = 0; i < MAGIC.length; i++) if (startsWith(bytes, MAGIC[i][1], MAGIC[i][2])) return MAGIC[i][0];
	return null;
}

function hasEdidHeader(bytes) { return startsWith(bytes, 0, EDID_HEADER); }

// The monitor name descriptor (tag 0xFC) of a base block, if it has one.
function monitorName(bytes) {
	if (!hasEdidHeader(bytes) || bytes.length < 128) return "";
	for (var o = 54; o <= 108; o += 18) {
		if (bytes[o] || bytes[o + 1] || bytes[o + 2] || bytes[o + 3] !== 0xfc) continue;
		var name = "";
		for (var i = o + 5; i < o + 18 && bytes[i] !== 0x0a; i++) {
			if (bytes[i] >= 0x20 && bytes[i] < 0x7f) name += String.fromCharCode(bytes[i]);
		}
		return name.trim();
	}
	return "";
}

function hexToBytes(text) {
	var clean = text.replace(/\s+/g, "");
	var out = new Uint8Array(clean.length >> 1);
	for (var i = 0; i < out.length; i++) out[i] = parseInt(clean.substr(i * 2, 2), 16);
	return out;
}

function base64ToBytes(text) {
	try {
		var raw = atob(text);
		var out = new Uint8Array(raw.length);
		for (var i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
		return out;
	} catch (e) { return null; }
}

// Works out what a file is: a session or snapshot (JSON), a raw EDID
// written as hexadecimal or Base64 text, or raw bytes (sent as Base64).
// Pictures, archives, programs and other text are named and not sent.
// `bytes` is the EDID as it will be decoded, for the checks after import.
function classify(data, name) {
	if (data.length === 0) return { error: t("import.empty", { name: name }) };
	if (hasEdidHeader(data)) return { encoding: "base64", content: bytesToBase64(data), bytes: data };
	var kind = fileKind(data);
	if (kind) return { error: t("import.notEdid", { name: name, kind: t("filekind." + kind) }) };
	var text = null;
	try { text = new TextDecoder("utf-8", { fatal: true }).decode(data); } catch (e) { text = null; }
	if (text !== null && !/[\x00-\x08\x0e-\x1f\x7f]/.test(text)) {
		var trimmed = text.replace(/^\uFEFF/, "").trim();
		if (trimmed[0] === "{" || trimmed[0] === "[") return { encoding: "json", content: trimmed };
		if (trimmed.length && /^[0-9a-fA-F\s]+$/.test(trimmed)) return { encoding: "hex", content: trimmed, bytes: hexToBytes(trimmed) };
		// Base64 text is sent without its line breaks, which the core refuses.
		var packed = trimmed.replace(/\s+/g, "");
		if (packed.length % 4 === 0 && /^[A-Za-z0-9+/]+={0,2}$/.test(packed)) {
			var decoded = base64ToBytes(packed);
			if (decoded && hasEdidHeader(decoded)) return { encoding: "base64", content: packed, bytes: decoded };
		}
		return { error: t("import.unknownText", { name: name }) };
	}
	return { encoding: "base64", content: bytesToBase64(data), bytes: data };
}

function importFile(file) {
	if (!file || app.busy) return;
	if (file.size > MAX_BODY) { notify("alert", t("import.tooLarge", { name: file.name })); return; }
	app.busy = "import";
	updateHeader();
	announce(t("import.pending", { name: file.name }));
	file.arrayBuffer().then(function (buffer) {
		var kind = classify(new Uint8Array(buffer), file.name);
		if (kind.error) throw new ApiError(-1, kind.error);
		var body = { encoding: kind.encoding, content: kind.content };
		var monitor = kind.bytes ? monitorName(kind.bytes) : "";
		// The core names the imported display after `filename`: the monitor's
		// own name when the EDID carries one, with the file it came from.
		if (kind.encoding !== "json") body.filename = monitor ? monitor + " (" + file.name + ")" : file.name;
		return postJson("/api/import", body).then(function () {
			if (kind.encoding === "json") return showImportedSession(kind.content, file.name);
			var key = "import.doneEdid";
			var tone = "calm";
			if (kind.bytes && !hasEdidHeader(kind.bytes)) { key = "import.noHeader"; tone = "warn"; }
			notify(tone, t(key, { name: file.name }));
			announce(t(key, { name: file.name }));
		});
	}).catch(function (error) {
		if (error.status === -1) { notify("alert", error.message); announce(error.message); }
		else if (error.status !== 403 && error.status !== 503) notify("alert", t("import.refused", { name: file.name }), error.message);
	}).then(function () {
		app.busy = null;
		updateHeader();
	});
}

// The rows of an imported session, in the order the core replays them: a
// bare snapshot is a session of one.
function sessionRows(content) {
	var doc = null;
	try { doc = JSON.parse(content); } catch (e) { return []; }
	if (!isObj(doc)) return [];
	return "displays" in doc ? [doc] : arr(doc.snapshots);
}

// The core starts an imported replay at its first row; a reader wants the
// latest evidence, so the page moves the replay to the newest row with the
// ordinary replay action, then says what the file held.
function showImportedSession(content, name) {
	var rows = sessionRows(content);
	var times = rows.map(function (r) { return isObj(r) ? Date.parse(r.captured_at) : NaN; });
	var newest = -1, oldest = -1;
	times.forEach(function (tm, i) {
		if (!isFinite(tm)) return;
		if (newest < 0 || tm >= times[newest]) newest = i;
		if (oldest < 0 || tm < times[oldest]) oldest = i;
	});
	var st = app.state;
	var total = st && isObj(st.replay) ? st.replay.total | 0 : 0;
	// Rows the page could not read leave the newest unknown: the last row then.
	if (total !== rows.length || newest < 0) newest = total - 1;
	var move = total > 1 && st.replay.index !== newest ?
		postJson("/api/action", { action: "replay", index: newest }).catch(function () { return null; }) : Promise.resolve();
	return move.then(function () {
		// The saved list names these rows after the file.
		arr(app.state.history).slice(0, total).forEach(function (r) { if (r.source === "import") Page.files[r.id] = name; });
		var sim = isSimulated(app.state);
		var n = Math.max(total, 1);
		var stamp = function (i) { return i >= 0 && rows[i] ? when(rows[i].captured_at) : t("value.none"); };
		var text = (n > 1 ? t("import.doneMany", { name: name, n: I.number(n), from: stamp(oldest), to: stamp(newest) }) :
			t("import.doneOne", { name: name, time: stamp(newest < 0 ? 0 : newest) })) + (sim ? " " + t("import.simulated") : "");
		notify("calm", text);
		announce(text);
	});
}

// == header

function updateHeader() {
	var st = app.state;
	var mode = st ? st.mode : null;
	var busy = !!app.busy || app.blocked === "auth";
	document.querySelectorAll(".mode-button").forEach(function (b) {
		b.setAttribute("aria-pressed", String(b.getAttribute("data-mode") === mode));
		b.setAttribute("aria-disabled", String(busy || !st));
	});
	var live = mode === "live";
	var sim = isSimulated(st);
	var chip = document.getElementById("monitoring-chip");
	var chipKey = !st ? null : live ? (st.monitoring ? "monitor.on" : "monitor.paused") :
		(mode === "demo" ? "monitor.demo" : sim ? "monitor.importSimulated" : "monitor.import");
	chip.hidden = !chipKey;
	if (chipKey) {
		chip.textContent = t(chipKey);
		chip.setAttribute("data-tone", live ? (st.monitoring ? "calm" : "warn") : sim ? "sim" : "neutral");
	}
	var capture = document.getElementById("btn-capture");
	capture.hidden = !live;
	var monitor = document.getElementById("btn-monitor");
	monitor.hidden = !live;
	monitor.textContent = t(st && st.monitoring ? "action.pause" : "action.resume");
	// Collecting reads this computer: in demo and import mode there is nothing
	// to collect, and the button says why instead of pretending.
	var collectReason = st && !live ? t("action.collect.liveOnly") : "";
	var collect = document.getElementById("btn-collect");
	document.getElementById("collect-reason").textContent = collectReason;
	if (collectReason) { collect.setAttribute("aria-describedby", "collect-reason"); collect.title = collectReason; }
	else { collect.removeAttribute("aria-describedby"); collect.removeAttribute("title"); }
	["btn-collect", "btn-capture", "btn-monitor", "btn-baseline", "btn-export", "btn-share", "btn-import"].forEach(function (id) {
		var b = document.getElementById(id);
		b.setAttribute("aria-disabled", String(busy || (!st && id !== "btn-import") || (id === "btn-collect" && !!collectReason)));
		b.classList.toggle("is-busy", app.busy !== null && b.getAttribute("data-busy-key") === app.busy);
	});
	document.getElementById("main").setAttribute("aria-busy", String(!!app.busy));
	renderReplay();
}

function renderReplay() {
	var st = app.state;
	var bar = document.getElementById("replay-bar");
	var replay = st && isObj(st.replay) ? st.replay : null;
	bar.hidden = !replay;
	if (!replay) return;
	var range = document.getElementById("replay-range");
	var total = Math.max(1, replay.total | 0);
	range.max = String(total - 1);
	// A state that arrives while a replay step is under way must not pull the
	// slider back from where the reader has moved it.
	if (app.busy !== "replay" && (app.pendingReplay == null)) range.value = String(replay.index);
	var captured = st.snapshot ? st.snapshot.captured_at : null;
	var text = t("replay.position", { index: I.number(replay.index + 1), total: I.number(total) }) +
		(captured ? " · " + t("replay.captured", { time: when(captured) }) : "");
	document.getElementById("replay-text").textContent = text;
	range.setAttribute("aria-valuetext", text);
	var busy = !!app.busy;
	document.getElementById("replay-prev").setAttribute("aria-disabled", String(busy || replay.index <= 0));
	document.getElementById("replay-next").setAttribute("aria-disabled", String(busy || replay.index >= total - 1));
}

function renderBanner() {
	var st = app.state;
	var el = document.getElementById("mode-banner");
	var mode = st.mode;
	var sim = isSimulated(st);
	el.setAttribute("data-mode", mode);
	el.setAttribute("data-simulated", String(sim));
	var extra = null;
	if (mode === "live" && st.snapshot && st.snapshot.display_inventory_complete === false) extra = t("banner.incomplete");
	var key = mode !== "import" ? "banner." + mode : sim ? "banner.importSimulated" : isRawImport(st.snapshot) ? "banner.importEdid" : "banner.import";
	el.replaceChildren(frag(
		h("span", { class: "mode-tag" }, labelOr("mode.", mode)),
		sim && mode !== "demo" ? h("span", { class: "mode-tag sim-tag" }, t("sim.tag")) : null,
		h("p", null, t(key), extra ? [" ", h("strong", null, extra)] : null)));
}

// == rendering

var RENDER = {};

function renderAll() {
	if (!app.state) return;
	updateHeader();
	renderBanner();
	VIEWS.forEach(function (v) { app.dirty[v] = true; });
	renderView(app.view);
}
// The capture monitor's lines, once their texts are in.
I.onTexts(renderAll);

// Re-drawing a view keeps what the reader had open and focused.
function renderView(name) {
	if (!app.state) return;
	var body = document.querySelector("#view-" + name + " .view-body");
	var open = {};
	body.querySelectorAll("details[data-key]").forEach(function (d) { open[d.getAttribute("data-key")] = d.open; });
	var active = document.activeElement;
	var focusKey = active && body.contains(active) ? active.getAttribute("data-fkey") : null;
	body.replaceChildren(RENDER[name](app.state));
	labelCells(body);
	body.querySelectorAll("input[data-search]").forEach(function (q) { q.dispatchEvent(new Event("input")); });
	body.querySelectorAll("details[data-key]").forEach(function (d) {
		var key = d.getAttribute("data-key");
		if (key in open) d.open = open[key];
	});
	if (focusKey) {
		var again = body.querySelector("[data-fkey='" + CSS.escape(focusKey) + "']");
		if (again) again.focus();
	}
	app.dirty[name] = false;
}

// Narrow screens lay each table row out as a small block of its own; every
// cell then carries the name of its column.
function labelCells(root) {
	root.querySelectorAll(".table-wrap > table").forEach(function (table) {
		var heads = [];
		table.querySelectorAll("thead th").forEach(function (th) {
			var hidden = th.firstElementChild && th.firstElementChild.classList.contains("visually-hidden");
			for (var i = 0; i < th.colSpan; i++) heads.push(hidden ? "" : th.textContent.trim());
		});
		table.querySelectorAll("tbody tr, tfoot tr").forEach(function (tr) {
			var col = 0;
			Array.prototype.forEach.call(tr.children, function (cell) {
				if (cell.tagName === "TD" && heads[col]) cell.setAttribute("data-label", heads[col]);
				col += cell.colSpan || 1;
			});
		});
	});
}

function route() {
	var raw = location.hash.replace(/^#/, "");
	var slash = raw.indexOf("/");
	var view = slash < 0 ? raw : raw.slice(0, slash);
	var target = slash < 0 ? null : decodeURIComponent(raw.slice(slash + 1));
	return { view: VIEWS.indexOf(view) >= 0 ? view : "overview", target: target };
}

function showView(moveFocus) {
	var r = route();
	app.view = r.view;
	VIEWS.forEach(function (v) {
		document.getElementById("view-" + v).hidden = v !== r.view;
	});
	document.querySelectorAll(".views-nav a").forEach(function (a) {
		if (a.getAttribute("data-view") === r.view) a.setAttribute("aria-current", "page");
		else a.removeAttribute("aria-current");
	});
	document.title = t("view." + r.view) + " · Corvane";
	document.getElementById("nav-current").textContent = t("nav.current", { view: t("view." + r.view) });
	if (app.state && app.dirty[r.view] !== false) renderView(r.view);
	var focus = null;
	if (r.target) {
		focus = document.querySelector("#view-" + r.view + " [data-anchor='" + CSS.escape(r.target) + "']");
	}
	if (!focus && moveFocus) focus = document.getElementById("h-" + r.view);
	if (focus) {
		focus.focus({ preventScroll: true });
		revealBelowHeader(focus, !!r.target);
	}
}

// Scrolls only as far as needed to show an element below the sticky header:
// a section chosen from the tabs keeps the header, tabs and replay in view
// and the page does not jump when the heading is already visible.
function revealBelowHeader(el, toTop) {
	var bar = document.getElementById("topbar").getBoundingClientRect();
	var top = Math.max(0, bar.bottom);
	var box = el.getBoundingClientRect();
	if (toTop || box.top < top || box.top > window.innerHeight - 40) window.scrollBy(0, box.top - top - 12);
}

// The narrow-screen menus (sections and actions) are disclosure lists.
function setMenu(toggleId, open) {
	var b = document.getElementById(toggleId);
	b.setAttribute("aria-expanded", String(open));
	document.getElementById(b.getAttribute("aria-controls")).classList.toggle("is-open", open);
}

function closeMenus() {
	setMenu("actions-toggle", false);
	setMenu("nav-toggle", false);
}

function translateStatic() {
	document.querySelectorAll("[data-i18n]").forEach(function (el) {
		el.textContent = t(el.getAttribute("data-i18n"));
	});
	document.querySelectorAll("[data-i18n-aria-label]").forEach(function (el) {
		el.setAttribute("aria-label", t(el.getAttribute("data-i18n-aria-label")));
	});
	document.querySelectorAll("[data-i18n-title]").forEach(function (el) {
		el.title = t(el.getAttribute("data-i18n-title"));
	});
	document.title = t("view." + app.view) + " · Corvane";
	document.getElementById("nav-current").textContent = t("nav.current", { view: t("view." + app.view) });
	setConnection(app.conn);
	if (app.blocked) block(app.blocked, app.blockedMessage);
	var glossary = document.getElementById("glossary");
	if (glossary.open) buildGlossary(null);
}

// == Vigilux gauge

var LEVEL_TONE = { unknown: "neutral", quiet: "calm", review: "warn", attention: "alert",
	demo: "sim", historical: "hist", paused: "neutral", stale: "neutral" };

function arcPoint(cx, cy, r, fraction) {
	var angle = Math.PI * (1 - fraction);
	return [cx + r * Math.cos(angle), cy - r * Math.sin(angle)];
}

function arcPath(cx, cy, r, from, to) {
	var a = arcPoint(cx, cy, r, from);
	var b = arcPoint(cx, cy, r, to);
	return "M" + a[0].toFixed(2) + " " + a[1].toFixed(2) + " A" + r + " " + r + " 0 0 1 " + b[0].toFixed(2) + " " + b[1].toFixed(2);
}

function gaugeSvg(r, sim) {
	var score = typeof r.score === "number" ? Math.max(0, Math.min(100, r.score)) : null;
	var threshold = r.methodology && typeof r.methodology.attention_threshold === "number" ? r.methodology.attention_threshold : null;
	var tone = LEVEL_TONE[r.signal_level] || "neutral";
	var rtl = I.dir() === "rtl";
	var titleId = newId("gauge");
	var scoreText = score === null ? "–" : I.number(score);
	var desc = t("gauge.title") + " (" + t("gauge.subtitle") + "): " + (score === null ? t("gauge.notScored") : scoreText + " " + t("gauge.outOf100"));
	var arcs = s("g", { transform: rtl ? "translate(240 0) scale(-1 1)" : null },
		s("path", { d: arcPath(120, 122, 96, 0, 1), class: "gauge-track" }));
	if (score !== null && score > 0) {
		arcs.append(s("path", {
			d: arcPath(120, 122, 96, 0, score / 100),
			class: "gauge-value tone-" + tone + (r.simulated || sim ? " is-simulated" : r.historical ? " is-historical" : "")
		}));
	}
	if (threshold !== null) {
		var inner = arcPoint(120, 122, 80, threshold / 100);
		var outer = arcPoint(120, 122, 112, threshold / 100);
		arcs.append(s("line", { x1: inner[0], y1: inner[1], x2: outer[0], y2: outer[1], class: "gauge-threshold" }));
	}
	var x0 = rtl ? 216 : 24;
	var x1 = rtl ? 24 : 216;
	return s("svg", { viewBox: "0 0 240 150", class: "gauge", role: "img", "aria-labelledby": titleId },
		s("title", { id: titleId }, desc),
		arcs,
		s("text", { x: x0, y: 142, class: "gauge-end", "text-anchor": "middle" }, I.number(0)),
		s("text", { x: x1, y: 142, class: "gauge-end", "text-anchor": "middle" }, I.number(100)),
		s("text", { x: 120, y: 108, class: "gauge-score", "text-anchor": "middle" }, scoreText),
		s("text", { x: 120, y: 134, class: "gauge-unit", "text-anchor": "middle" },
			score === null ? t("gauge.notScored") : t("gauge.outOf100")));
}

// The level's name is translated; its summary is the core's own sentence.
function levelText(r) {
	return {
		label: I.has("level." + r.level) ? t("level." + r.level) : str(r.label),
		summary: str(r.summary)
	};
}

// sim: the evidence is synthetic although the core scores it as saved
// evidence (a demo session exported and imported again).
function gaugeBlock(r, full, sim) {
	var lv = levelText(r);
	var simOnly = sim && !r.simulated;
	var cov = isObj(r.coverage) ? r.coverage : {};
	var threshold = r.methodology ? r.methodology.attention_threshold : null;
	var features = arr(cov.features).map(function (f) {
		return h("li", { class: "feature-row" },
			h("span", { class: "feature-name" }, labelOr("feature.", f.kind, str(f.label))),
			statusBadge(f.status),
			f.partial ? badge(t("feature.partial"), "neutral", "◑") : null);
	});
	return h("div", { class: "gauge-block" },
		h("div", { class: "gauge-figure" },
			gaugeSvg(r, sim),
			h("div", { class: "gauge-text" },
				simOnly ? h("p", { class: "sim-mark" }, h("span", { class: "mode-tag sim-tag" }, t("sim.tag")), " ", t("gauge.simImported")) : null,
				h("p", { class: "level-label", "data-tone": LEVEL_TONE[r.level] || "neutral", elementtiming: full ? null : "corvane-gauge" }, lv.label),
				coreLine("p", lv.summary, "level-summary"),
				r.simulated || sim || r.historical ? muted(true, t(r.simulated || sim ? "gauge.dashed" : "gauge.dotted")) : null,
				typeof threshold === "number" ? h("p", { class: "muted small" },
					h("span", { class: "threshold-key", "aria-hidden": "true" }), t("gauge.threshold", { n: I.number(threshold) })) : null)),
		h("p", { class: "meaning" }, h("strong", null, t("gauge.meaningTitle")), " ", t("gauge.meaning")),
		h("p", { class: "coverage-line" }, t("gauge.coverage", {
			checked: count(cov.checked), total: count(cov.total), partial: count(cov.partial)
		}), " ", term("indicator")),
		h("ul", { class: "feature-list", "aria-label": t("gauge.features") }, features),
		full ? null : h("p", null, viewLink("vigilux", null, t("gauge.more"))));
}

// == overview

RENDER.overview = function (st) {
	var r = isObj(st.readiness) ? st.readiness : {};
	var gauge = card(t("gauge.title"), "gauge-card", gaugeBlock(r, false, isSimulated(st)), "h2",
		h("span", { class: "card-sub" }, t("gauge.subtitle")));
	return frag(
		nextSteps(st),
		h("div", { class: "overview-top" }, gauge, glanceCard(st)),
		card(t("displays.title"), "displays-card", displayCards(st)),
		layoutCard(st));
};

// A first collection on this computer (or nothing pinned to compare with):
// what the reader can do next, named by the buttons that do it.
function nextSteps(st) {
	var live = arr(st.history).filter(function (r) { return r.source === "live"; }).length;
	if (st.baseline && !(st.mode === "live" && live <= 1)) return null;
	return card(t("start.title"), "next-steps", h("ol", null,
		h("li", null, st.baseline ? t("start.first") : t("start.noBaseline", { action: t("action.baseline") })),
		h("li", null, t("start.change", { action: t("action.collect") })),
		h("li", null, t("start.try", { demo: t("mode.demo"), import: t("action.import") }))));
}

function glanceCard(st) {
	var snap = st.snapshot || {};
	var displays = arr(snap.displays);
	var connected = displays.filter(function (d) { return d.status === "connected" && d.provenance !== "cached"; }).length;
	var sum = st.comparison && st.comparison.summary ? st.comparison.summary : {};
	var findings = arr(st.findings);
	var warnings = findings.filter(function (f) { return f.severity === "warning"; }).length;
	var errors = arr(snap.errors).length;
	var rows = [
		[t("glance.snapshot"), h("span", null, timeEl(snap.captured_at), " ", h("span", { class: "muted" }, ageText(snap.captured_at)))],
		[t("glance.platform"), h("span", null, str(snap.platform) || t("value.notReported"),
			isSimulated(st) ? [" ", badge(t("sim.tag"), "sim", "◇")] : null)],
		[t("glance.displays"), t("glance.displaysValue", { n: I.number(displays.length), connected: I.number(connected) })],
		[t("glance.inventory"), inventoryBadge(snap)],
		[t("glance.baseline"), st.baseline ? h("span", null, timeEl(st.baseline.captured_at)) : t("glance.noBaseline")],
		st.baseline ? [t("glance.changes"), viewLink("changes", null, t("glance.changesValue", {
			added: count(sum.added), removed: count(sum.removed), changed: count(sum.changed)
		}))] : null,
		[t("glance.findings"), viewLink("findings", null, findings.length ?
			t("glance.findingsValue", { n: I.number(findings.length), warnings: I.number(warnings) }) : t("glance.noFindings"))],
		[t("glance.events"), viewLink("timeline", null, I.number(arr(st.events).length))],
		errors ? [t("glance.errors"), viewLink("monitoring", null, t("glance.errorsValue", { n: I.number(errors) }))] : null
	];
	return card(t("glance.title"), "glance-card", dl(rows));
}

// A single imported EDID has no display list to be complete: say what it is.
function inventoryBadge(snap) {
	if (isRawImport(snap)) return badge(t("glance.inventoryOneEdid"), "neutral", "1");
	return snap.display_inventory_complete === false ?
		badge(t("glance.inventoryIncomplete"), "warn", "!") : badge(t("glance.inventoryComplete"), "calm", "✓");
}

function ageText(iso) {
	var ms = Date.parse(iso);
	if (!isFinite(ms)) return "";
	return "(" + I.relative((ms - Date.now()) / 1000) + ")";
}

// == display cards

function settingsText(settings) {
	var st = isObj(settings) ? settings : {};
	if (typeof st.width !== "number" || typeof st.height !== "number") return t("display.noMode");
	var text = plain(st.width) + " × " + plain(st.height);
	if (typeof st.refresh_hz === "number") text += " · " + t("display.hz", { n: plain(st.refresh_hz) });
	return text;
}

function flagBadges(d) {
	var out = [];
	if (d.primary === true) out.push(badge(t("display.primary"), "info", "★"));
	if (d.virtual === true) out.push(badge(t("display.virtual"), "warn", "◇"));
	if (typeof d.mirrors === "string" && d.mirrors) out.push(badge(t("display.mirrors", { name: displayName(d.mirrors) }), "warn", "⇄"));
	if (d.provenance === "cached") out.push(badge(t("display.cachedBadge"), "neutral", "◌"));
	return out;
}

// An imported record keeps where it first came from ("imported, originally
// demo"), so re-imported synthetic evidence still reads as synthetic.
function provenanceText(value, original) {
	var text = labelOr("prov.", value);
	if (value === "imported" && typeof original === "string" && original && original !== "imported") {
		text = t("prov.importedFrom", { value: labelOr("prov.", original) });
	}
	return text;
}

function provenanceTone(value, original) {
	if (value === "cached") return "warn";
	return value === "demo" || original === "demo" ? "sim" : "neutral";
}

function provenanceBadges(d) {
	var m = isObj(d.metadata) ? d.metadata : {};
	var edidState = d.edid_hex == null ? badge(t("display.edidNone"), "neutral", "–") :
		(d.edid && d.edid.valid === true ? badge(t("display.edidValid"), "calm", "✓") : badge(t("display.edidInvalid"), "alert", "✗"));
	return [
		badge(t("display.recordFrom", { value: provenanceText(d.provenance, m.original_provenance) }), provenanceTone(d.provenance, m.original_provenance)),
		d.edid_provenance ? badge(t("display.edidFrom", { value: provenanceText(d.edid_provenance, m.original_edid_provenance) }),
			provenanceTone(d.edid_provenance, m.original_edid_provenance)) : null,
		edidState,
		term("provenance")
	];
}

// The card and the drawing name the same two sizes: the active mode, and
// the area the display covers in the desktop layout.
function areaText(b) {
	return t("display.areaValue", { w: plain(b.width), h: plain(b.height), x: plain(b.x), y: plain(b.y) });
}

function displayCards(st) {
	var snap = st.snapshot || {};
	var displays = arr(snap.displays);
	if (!displays.length) {
		return h("div", null, empty(t("displays.none"),
			snap.display_inventory_complete === false ? t("displays.noneIncomplete") : t("displays.noneComplete")),
			arr(snap.errors).length ? errorList(snap.errors) : null);
	}
	return h("ul", { class: "display-cards" }, displays.map(function (d) {
		var settings = isObj(d.settings) ? d.settings : {};
		var id = newId("dc");
		var cls = "display-card" + (d.provenance === "cached" ? " is-cached" : "") + (d.status === "disconnected" ? " is-off" : "");
		return h("li", { class: cls, "aria-labelledby": id },
			h("div", { class: "dc-head" },
				h("h3", { id: id, class: "dc-name", elementtiming: "corvane-card" }, str(d.name) || str(d.id)),
				h("span", { class: "dc-status", "data-status": d.status },
					h("span", { class: "glyph", "aria-hidden": "true" }, d.status === "connected" ? "●" : d.status === "disconnected" ? "○" : "?"),
					labelOr("dstatus.", d.status))),
			h("p", { class: "dc-conn" }, str(d.connection), h("span", { class: "muted" }, " · ", h("code", null, str(d.id)))),
			h("p", { class: "dc-mode" }, settingsText(settings)),
			dl([
				typeof settings.scale === "number" ? [t("display.scale"), plain(settings.scale)] : null,
				typeof settings.rotation === "number" ? [t("display.rotation"), t("display.degrees", { n: plain(settings.rotation) })] : null,
				[t("display.area"), isObj(d.bounds) ? areaText(d.bounds) : t("display.noPosition")]
			], "kv compact"),
			h("div", { class: "badges" }, flagBadges(d)),
			h("div", { class: "badges" }, provenanceBadges(d)),
			d.provenance === "cached" ? h("p", { class: "note" }, t("display.cachedNote"), " ", term("cached")) : null,
			h("p", { class: "dc-link" }, viewLink("displays", d.id, t("display.details"))));
	}));
}

function errorList(errors) {
	return h("div", { class: "error-list" }, h("h3", null, t("errors.title")),
		h("ul", null, arr(errors).map(function (e) { return h("li", { class: "core-text" }, str(e)); })));
}

// == layout drawing

function layoutCard(st) {
	return card(t("layout.title"), "layout-card", layoutFigure(st));
}

function hasArea(b) {
	return isObj(b) && ["x", "y", "width", "height"].every(function (k) { return typeof b[k] === "number" && isFinite(b[k]); }) &&
		b.width > 0 && b.height > 0;
}

function overlaps(a, b) {
	return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The size a display card leads with: the active mode, or the layout area
// when no mode was reported.
function modeSize(d) {
	var st = isObj(d.settings) ? d.settings : {};
	var w = typeof st.width === "number" ? st.width : d.bounds.width;
	var hh = typeof st.height === "number" ? st.height : d.bounds.height;
	return plain(w) + " × " + plain(hh);
}

// Mirror sets: a display that mirrors another one whose area it overlaps
// shares that area. Drawn over each other, one would hide the other, so
// the shared area is split into one slot per member, source first, and
// the mirrors are hatched.
function layoutSlots(drawn) {
	var byId = {};
	drawn.forEach(function (d) { byId[str(d.id)] = d; });
	var root = function (d) {
		var seen = {}, cur = d;
		while (typeof cur.mirrors === "string" && byId[cur.mirrors] && byId[cur.mirrors] !== cur && !seen[cur.id]) {
			seen[cur.id] = true;
			var next = byId[cur.mirrors];
			if (!overlaps(next.bounds, cur.bounds)) break;
			cur = next;
		}
		return cur;
	};
	var members = {};
	drawn.forEach(function (d) {
		var r = root(d);
		(members[r.id] = members[r.id] || [r]);
		if (r !== d) members[r.id].push(d);
	});
	var slots = [];
	drawn.forEach(function (d) {
		var set = members[d.id];
		if (!set) return;
		var b = d.bounds;
		set.forEach(function (m, i) {
			slots.push({ d: m, set: set.length > 1 ? set : null, x: b.x + b.width * i / set.length, y: b.y, w: b.width / set.length, h: b.height });
		});
	});
	return slots;
}

function layoutFigure(st) {
	var displays = arr(st.snapshot && st.snapshot.displays);
	var drawn = displays.filter(function (d) { return hasArea(d.bounds); });
	var skipped = displays.filter(function (d) { return drawn.indexOf(d) < 0; });
	if (!drawn.length) {
		return h("div", null, empty(t("layout.none"), displays.length ? t("layout.noneBounds") : null),
			skipped.length ? skippedList(skipped) : null);
	}
	var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
	drawn.forEach(function (d) {
		var b = d.bounds;
		minX = Math.min(minX, b.x); minY = Math.min(minY, b.y);
		maxX = Math.max(maxX, b.x + b.width); maxY = Math.max(maxY, b.y + b.height);
	});
	var w = maxX - minX, hgt = maxY - minY;
	var scale = Math.min(1000 / w, 420 / hgt);
	var pad = 12;
	var vw = w * scale + pad * 2, vh = hgt * scale + pad * 2;
	var hatchId = newId("hatch");
	var titleId = newId("layout");
	var svg = s("svg", { viewBox: "0 0 " + vw.toFixed(1) + " " + vh.toFixed(1), class: "layout", role: "img",
		"aria-labelledby": titleId, style: "max-height:" + Math.max(140, Math.min(440, vh)).toFixed(0) + "px" },
		s("title", { id: titleId }, t("layout.title") + ": " + drawn.map(function (d) {
			return (str(d.name) || str(d.id)) + (d.mirrors ? " (" + t("display.mirrors", { name: displayName(d.mirrors) }) + ")" : "");
		}).join(", ")),
		s("defs", null, s("pattern", { id: hatchId, width: 10, height: 10, patternUnits: "userSpaceOnUse", patternTransform: "rotate(45)" },
			s("rect", { width: 10, height: 10, class: "hatch-bg" }),
			s("line", { x1: 0, y1: 0, x2: 0, y2: 10, class: "hatch-line" }))));
	var px = function (v) { return (v - minX) * scale + pad; };
	var py = function (v) { return (v - minY) * scale + pad; };
	var outlined = {};
	layoutSlots(drawn).forEach(function (slot) {
		var d = slot.d;
		var x = px(slot.x), y = py(slot.y);
		var rw = Math.max(2, slot.w * scale), rh = Math.max(2, slot.h * scale);
		if (slot.set && !outlined[slot.set[0].id]) {
			// One outline around the whole shared area marks the set.
			outlined[slot.set[0].id] = true;
			var a = slot.set[0].bounds;
			svg.append(s("rect", { x: px(a.x) - 3, y: py(a.y) - 3, width: a.width * scale + 6, height: a.height * scale + 6, rx: 8, class: "mirror-set" }));
		}
		var mirror = typeof d.mirrors === "string" && !!d.mirrors;
		var cls = "screen" + (d.primary === true ? " is-primary" : "") + (d.virtual === true ? " is-virtual" : "") +
			(d.provenance === "cached" ? " is-cached" : "") + (d.status === "disconnected" ? " is-off" : "") + (mirror ? " is-mirror" : "");
		var g = s("g", { class: cls, "data-display": str(d.id) });
		g.append(s("rect", { x: x + 1.5, y: y + 1.5, width: Math.max(1, rw - 3), height: Math.max(1, rh - 3), rx: 6, class: "screen-box" }));
		// The hatching is the pattern's own fill, set inline so that no theme
		// rule for screens can paint over it.
		if (mirror) g.append(s("rect", { x: x + 4, y: y + 4, width: Math.max(1, rw - 8), height: Math.max(1, rh - 8), rx: 4,
			class: "hatch", style: "fill:url(#" + hatchId + ")" }));
		var fontSize = Math.max(11, Math.min(18, rw / 12));
		var maxChars = Math.max(4, Math.floor((rw - 16) / (fontSize * 0.58)));
		var lines = [str(d.name) || str(d.id), modeSize(d)];
		var tags = [];
		if (d.primary === true) tags.push(t("display.primary"));
		if (d.virtual === true) tags.push(t("display.virtual"));
		if (mirror) tags.push(t("display.mirrors", { name: displayName(d.mirrors) }));
		if (d.provenance === "cached") tags.push(t("prov.cached"));
		if (d.status === "disconnected") tags.push(t("dstatus.disconnected"));
		lines = lines.concat(tags);
		lines.forEach(function (line, i) {
			var ty = y + 8 + fontSize + i * fontSize * 1.3;
			if (ty > y + rh - 4) return;
			var text = line.length > maxChars ? line.slice(0, maxChars - 1) + "…" : line;
			g.append(s("text", { x: x + 10, y: ty, "font-size": fontSize.toFixed(1), class: i === 0 ? "screen-name" : "screen-info" }, text));
		});
		svg.append(g);
	});
	var legend = h("ul", { class: "layout-legend" }, drawn.map(function (d) {
		return h("li", null, h("strong", null, str(d.name) || str(d.id)), ": ", modeSize(d), " · ", areaText(d.bounds),
			flagBadges(d).length ? [" ", flagBadges(d)] : null);
	}));
	return h("div", { class: "layout-wrap" },
		h("div", { class: "layout-canvas", dir: "ltr" }, svg),
		muted(true, t("layout.note")),
		h("div", { class: "layout-key" },
			h("span", null, h("span", { class: "key-swatch is-primary", "aria-hidden": "true" }), t("display.primary")),
			h("span", null, h("span", { class: "key-swatch is-virtual", "aria-hidden": "true" }), t("display.virtual")),
			h("span", null, h("span", { class: "key-swatch is-mirror", "aria-hidden": "true" }), t("layout.mirrorKey"), " ", term("mirrorSet")),
			h("span", null, h("span", { class: "key-swatch is-cached", "aria-hidden": "true" }), t("prov.cached"))),
		legend,
		skipped.length ? skippedList(skipped) : null);
}

function skippedList(list) {
	return h("div", { class: "note" }, h("p", null, t("layout.skipped")),
		h("ul", null, list.map(function (d) {
			return h("li", null, str(d.name) || str(d.id), " — ", labelOr("dstatus.", d.status), ", ", labelOr("prov.", d.provenance));
		})));
}

// == displays

RENDER.displays = function (st) {
	var displays = arr(st.snapshot && st.snapshot.displays);
	var jump = displays.length > 1 ? h("nav", { class: "jump", "aria-label": t("displays.jump") }, h("span", null, t("displays.jump")),
		h("ul", null, displays.map(function (d) { return h("li", null, viewLink("displays", d.id, str(d.name) || str(d.id))); }))) : null;
	return frag(
		jump,
		layoutCard(st),
		displays.length ? displays.map(displayDetail) : card(t("displays.title"), "", displayCards(st)));
};

function displayDetail(d) {
	var settings = isObj(d.settings) ? d.settings : {};
	var headingId = newId("dd");
	var reported = dl([
		[t("f.id"), h("code", null, str(d.id))],
		[t("f.connection"), str(d.connection)],
		[t("f.status"), labelOr("dstatus.", d.status)],
		[t("f.provenance"), provenanceText(d.provenance, (d.metadata || {}).original_provenance)],
		[t("f.source"), str(d.source)],
		[t("f.primary"), yesNo(d.primary)],
		[t("f.virtual"), d.virtual === null ? t("display.virtualUnknown") : yesNo(d.virtual)],
		[t("f.mirrors"), d.mirrors ? displayName(d.mirrors) + " (" + d.mirrors + ")" : t("value.none")],
		[t("f.settings.width"), num(settings.width)],
		[t("f.settings.height"), num(settings.height)],
		[t("f.settings.refresh_hz"), num(settings.refresh_hz)],
		[t("f.settings.scale"), num(settings.scale)],
		[t("f.settings.rotation"), num(settings.rotation)],
		[t("f.bounds"), isObj(d.bounds) ? t("layout.item", { x: plain(d.bounds.x), y: plain(d.bounds.y), w: plain(d.bounds.width), h: plain(d.bounds.height) }) : t("display.noPosition")]
	]);
	var meta = isObj(d.metadata) ? d.metadata : {};
	var metaKeys = Object.keys(meta);
	return h("article", { class: "card display-detail", "aria-labelledby": headingId },
		h("div", { class: "card-head" },
			h("h2", { id: headingId, tabindex: "-1", "data-anchor": str(d.id) }, str(d.name) || str(d.id)),
			h("div", { class: "badges" }, flagBadges(d), provenanceBadges(d))),
		d.provenance === "cached" ? h("p", { class: "note" }, t("display.cachedNote"), " ", term("cached")) : null,
		h("section", { class: "detail-col" }, h("h3", null, t("display.reported")), reported,
			metaKeys.length ? h("details", { "data-key": "meta-" + d.id },
				h("summary", null, t("display.metadata", { n: I.number(metaKeys.length) })),
				dl(metaKeys.map(function (k) { return [h("code", null, k), h("span", { class: "core-text" }, jsonText(meta[k]))]; }))) : null),
		// The EDID part takes the card's full width: its report is long.
		h("section", { class: "detail-edid" }, h("div", { class: "heading-row" }, h("h3", null, t("edid.title")), term("edid")), edidSection(d)),
		h("section", { class: "detail-edid" }, h("h3", null, t("trends.display")),
			Page.views.displayHistory ? Page.views.displayHistory(app.state, d) : later("trends", "displays")));
}

// The EDID, compare and settings views are page files of their own, fetched
// the first time one is drawn, so that a first visit does not carry them.
function edidSection(d) {
	return Page.views.edid ? Page.views.edid(d) : later("edid", "displays");
}

RENDER.compare = function (st) {
	return Page.views.compare ? Page.views.compare(st) : later("compare", "compare");
};

RENDER.report = function (st) {
	return Page.views.report ? Page.views.report(st) : later("report", "report");
};

// Asks for a page file once (a script element: the policy runs the origin's
// files only), redraws the views that wait for it when it is in, and stands
// in for it meanwhile.
var fetched = {};

function later(file, view) {
	var el = fetched[file];
	if (!el) {
		el = fetched[file] = document.createElement("script");
		el.views = [];
		el.src = file + ".js";
		el.onload = function () {
			el.views.forEach(function (v) {
				app.dirty[v] = true;
				if (app.view === v) renderView(v);
			});
		};
		el.onerror = function () {
			el.remove();
			delete fetched[file];
			notify("alert", t("error.load"), file);
		};
		document.head.append(el);
	}
	if (el.views.indexOf(view) < 0) el.views.push(view);
	return h("p", { class: "muted later" }, t("loading"));
}

// == hex view

function hexBytes(hex) {
	var text = str(hex);
	var out = [];
	for (var i = 0; i + 1 < text.length && out.length < 32768; i += 2) {
		var v = parseInt(text.substr(i, 2), 16);
		if (isNaN(v)) break;
		out.push(v);
	}
	return out;
}

var HEX = [];
for (var hx = 0; hx < 256; hx++) HEX.push((hx < 16 ? "0" : "") + hx.toString(16));

// The fields of the 128-byte base block: first offset past the field, name.
var BASE_FIELDS = [[8, "header"], [10, "vendor"], [12, "product"], [16, "serial"], [17, "week"], [18, "year"],
	[20, "version"], [21, "input"], [23, "size"], [24, "gamma"], [25, "features"], [35, "chroma"],
	[38, "established"], [54, "standard"], [72, "descriptor", 1], [90, "descriptor", 2], [108, "descriptor", 3],
	[126, "descriptor", 4], [127, "extensions"], [128, "checksum"]];

// Names the EDID field that a byte offset falls in. Extension blocks name
// their tag, revision and checksum, and the parts of a CTA-861 block (its
// third byte says where the detailed timings start).
function edidField(offset, bytes) {
	var block = offset >> 7, rel = offset & 127, name;
	if (block === 0) {
		for (var i = 0; i < BASE_FIELDS.length; i++) {
			if (rel < BASE_FIELDS[i][0]) { name = t("edidf." + BASE_FIELDS[i][1], { n: I.number(BASE_FIELDS[i][2] || 0) }); break; }
		}
		return name;
	}
	var key;
	if (rel === 0) key = "extTag";
	else if (rel === 1) key = "extRevision";
	else if (rel === 127) key = "checksum";
	else if (bytes[block * 128] === 2) {
		var start = bytes[block * 128 + 2];
		key = rel === 2 ? "ctaStart" : rel === 3 ? "ctaFlags" : !start ? "extBody" : rel < start ? "ctaBlocks" : "ctaTimings";
	} else key = "extBody";
	return t("edidf.inBlock", { field: t("edidf." + key), n: I.number(block) });
}

// Rows of 16 bytes in two halves of 8 (narrow screens put the halves on two
// lines). Changed bytes are marked (not only by colour: <mark> is bold and
// underlined) and carry their offset, field and old value. With `names`
// (per byte: [text, field offset, field length] of each field reading it)
// and a focus key, bytes name their fields when pointed at or focused; the
// view is one tab stop and the arrow keys move between bytes.
function hexView(bytes, changes, names, key) {
	var changed = {};
	arr(changes).forEach(function (c) { changed[c.offset] = c; });
	var rowCount = Math.ceil(bytes.length / 16);
	var rows = [];
	var limit = 64;
	var cells = [];
	var first = true;
	for (var r = 0; r < rowCount; r++) {
		var hasChange = false;
		for (var k = r * 16; k < r * 16 + 16; k++) if (changed[k]) { hasChange = true; break; }
		if (rowCount > limit && changes && !hasChange) continue;
		if (rows.length >= limit) break;
		var halves = [[], []];
		for (var i = r * 16; i < Math.min(bytes.length, r * 16 + 16); i++) {
			var c = changed[i];
			var half = halves[i - r * 16 < 8 ? 0 : 1];
			if (half.length) half.push(" ");
			var nm = names && names[i];
			half.push(c ? h("mark", { title: t("hex.was", { offset: offsetText(i), field: edidField(i, bytes), before: c.before === null ? "–" : HEX[c.before] }) }, HEX[bytes[i]]) :
				nm ? cells[i] = h("span", { class: "hb", tabindex: first ? "0" : "-1", "data-o": i, "data-fkey": key + "-" + i, title: nm.map(function (x) { return x[0]; }).join("\n") }, HEX[bytes[i]]) : HEX[bytes[i]]);
			if (nm) first = false;
		}
		rows.push(h("div", { class: "hex-row" },
			h("span", { class: "hex-offset" }, offsetText(r * 16)), h("span", { class: "hex-bytes" }, halves[0]),
			halves[1].length ? [h("span", { class: "hex-offset hex-half", "aria-hidden": "true" }, offsetText(r * 16 + 8)), h("span", { class: "hex-bytes" }, halves[1])] : null));
	}
	var note = rowCount > rows.length ? muted(true, t("hex.partial", { shown: I.number(rows.length * 16), total: I.number(bytes.length) })) : null;
	if (!bytes.length) return muted(false, t("hex.empty"));
	var grid = h("div", { class: "hex", dir: "ltr", role: "group", "aria-label": t("hex.label") }, rows);
	if (!names) return h("div", null, grid, note);
	var info = h("p", { class: "hex-info" }, t("hex.hint"));
	var show = function (e) {
		var b = e.target.closest(".hb");
		if (!b) return;
		var o = +b.getAttribute("data-o");
		var f = names[o][0];
		// The byte last focused (by keys, click or a redraw) is the tab stop.
		if (e.type === "focusin") {
			grid.querySelectorAll(".hb[tabindex='0']").forEach(function (x) { x.tabIndex = -1; });
			b.tabIndex = 0;
		}
		grid.querySelectorAll(".hb-on").forEach(function (x) { x.classList.remove("hb-on"); });
		for (var k = f[1]; k < f[1] + f[2]; k++) if (cells[k]) cells[k].classList.add("hb-on");
		info.replaceChildren(t("hex.byte", { offset: offsetText(o) }), " ", h("span", { lang: "en", dir: "ltr" }, names[o].map(function (x) { return x[0]; }).join("; ")));
	};
	grid.addEventListener("mouseover", show);
	grid.addEventListener("focusin", show);
	grid.addEventListener("keydown", function (e) {
		var b = e.target.closest(".hb");
		var o = b ? +b.getAttribute("data-o") : 0;
		var next = cells[o + ({ ArrowRight: 1, ArrowLeft: -1, ArrowDown: 16, ArrowUp: -16 }[e.key] || NaN)] ||
			(e.key === "Home" ? cells[o & ~15] : e.key === "End" ? cells[Math.min(cells.length - 1, o | 15)] : null);
		if (!b || !next) return;
		e.preventDefault();
		next.focus();
	});
	return h("div", null, info, grid, note);
}

// == changes

// Rows about whether and how a display is attached come first, geometry last.
var FIELD_RANK = { status: 0, connection: 0, provenance: 0, edid_provenance: 0, name: 1, primary: 1, mirrors: 1, virtual: 1,
	source: 1, identity: 2, capabilities: 3, settings: 4, bounds: 5 };

function fieldRank(path) {
	var top = str(path).split(".")[0];
	return Object.prototype.hasOwnProperty.call(FIELD_RANK, top) ? FIELD_RANK[top] : 3;
}

function byRank(list, rank) {
	return list.map(function (x, i) { return [rank(x), i, x]; })
		.sort(function (a, b) { return a[0] - b[0] || a[1] - b[1]; })
		.map(function (x) { return x[2]; });
}

// Displays that went or came first, then those whose connection changed.
function comparisonRank(c) {
	if (c.status === "removed") return 0;
	if (c.status === "added") return 1;
	return arr(c.fields).some(function (f) { return fieldRank(f.path) === 0; }) ? 2 : 3;
}

RENDER.changes = function (st) {
	var cmp = isObj(st.comparison) ? st.comparison : {};
	var sum = isObj(cmp.summary) ? cmp.summary : {};
	var displays = arr(cmp.displays);
	var differing = byRank(displays.filter(function (d) { return d.status !== "unchanged"; }), comparisonRank);
	var same = displays.filter(function (d) { return d.status === "unchanged"; });
	// An added or removed display counts once, as a display: its bytes are
	// all new or all gone, and are not byte changes of a display that stayed.
	var bytesChanged = 0, bytesWhole = 0;
	displays.forEach(function (d) {
		if (d.status === "changed") bytesChanged += arr(d.bytes).length;
		else bytesWhole += arr(d.bytes).length;
	});
	var counts = { added: sum.added | 0, removed: sum.removed | 0, changed: sum.changed | 0, byte_changes: bytesChanged };
	var pin = h("button", { type: "button", class: "secondary", "data-fkey": "pin-baseline", onclick: pinBaseline }, t("action.baselineLong"));
	var base = st.baseline ?
		h("p", null, t("changes.baseline"), " ", timeEl(st.baseline.captured_at), " · ", labelOr("mode.", st.baseline.source),
			" · ", h("code", null, str(st.baseline.id))) :
		h("p", null, t("changes.noBaseline"));
	var tiles = h("ul", { class: "tiles" }, ["removed", "added", "changed", "byte_changes"].map(function (k) {
		return h("li", { class: "tile", "data-kind": k }, h("span", { class: "tile-value" }, I.number(counts[k])), h("span", { class: "tile-label" }, t("changes.count." + k)));
	}));
	// The same sentences as a timeline step, for the baseline and now.
	var events = arr(cmp.events);
	var pair = st.baseline && st.snapshot ? pairOf(str(st.baseline.id), str(st.snapshot.id), "changes") : null;
	var told = storyItems(events, pairFits(pair, events) ? pair : null);
	var quiet = told.filter(function (x) { return x.quiet; });
	var words = told.length ? card(t("story.inWords"), "story-card", h("div", null,
		h("ol", { class: "event-list" }, told.filter(function (x) { return !x.quiet; }).map(storyItem)),
		quiet.length ? muted(true, quietLine(quiet)) : null)) : null;
	return frag(
		card(t("changes.against"), "baseline-card", h("div", null, base, muted(false, t("changes.explain")), h("p", null, pin)), "h2"),
		card(t("changes.summary"), "", h("div", null, tiles, bytesWhole ? muted(true, t("changes.wholeBytes", { n: I.number(bytesWhole) })) : null)),
		words,
		differing.length ? differing.map(function (c) { return comparisonBlock(c); }) : card(t("changes.details"), "", empty(t("changes.none"), st.baseline ? t("changes.noneHint") : null)),
		same.length ? muted(false, t("changes.unchanged", { list: same.map(function (d) { return str(d.name) || str(d.id); }).join(", ") })) : null);
};

function baselineRef(st) {
	return st && isObj(st.baseline) ? { id: str(st.baseline.id), captured_at: st.baseline.captured_at } : null;
}

function snapshotText(ref) {
	return t("snapshot.ref", { id: ref.id, time: when(ref.captured_at) });
}

function pinBaseline() {
	var st = app.state;
	if (!st || !st.snapshot) return;
	var before = baselineRef(st);
	if (before && before.id === st.snapshot.id) {
		notify("neutral", t("baseline.already", { snapshot: snapshotText(before) }));
		return;
	}
	act({ action: "baseline" }, "action.baseline.pending", null).then(function (ok) {
		if (ok) baselineChanged("baseline.pinned", before);
	});
}

// Says which snapshot became the baseline, and offers to pin the one it
// replaced again.
function baselineChanged(key, before) {
	var now = baselineRef(app.state);
	if (!now) return;
	var text = t(key, { snapshot: snapshotText(now) }) + (before ? " " + t("baseline.before", { snapshot: snapshotText(before) }) : "");
	announce(text);
	notify("calm", text, null, before && before.id !== now.id ? {
		label: t("baseline.undo"),
		run: function () {
			act({ action: "baseline", snapshot_id: before.id }, null, null).then(function (ok) {
				if (!ok) return;
				var back = t("baseline.restored", { snapshot: snapshotText(before) });
				notify("calm", back);
				announce(back);
			});
		}
	} : null);
}

function fieldLabel(path) {
	return I.has("f." + path) ? t("f." + path) : null;
}

// `displays`: those of the later snapshot, whose bytes the hex view shows
// (the current snapshot's by default); without them a changed display lists
// its changed bytes only. `heads` names the two sides (baseline and now).
function comparisonBlock(c, displays, heads) {
	var id = newId("cmp");
	var snapDisplay = null;
	arr(displays === undefined ? app.state.snapshot && app.state.snapshot.displays : displays).forEach(function (d) { if (d.id === c.id) snapDisplay = d; });
	var fields = byRank(arr(c.fields), function (f) { return fieldRank(f.path); });
	var bytes = arr(c.bytes);
	var whole = c.status === "added" || c.status === "removed";
	var table = fields.length ? h("div", { class: "table-wrap" }, h("table", { class: "changes-table" },
		h("caption", { class: "visually-hidden" }, t("changes.fieldsCaption", { name: str(c.name) })),
		h("thead", null, h("tr", null, th(t("changes.field")), th(heads ? heads[0] : t("changes.before")), th(heads ? heads[1] : t("changes.after")))),
		h("tbody", null, fields.map(function (f) {
			var label = fieldLabel(f.path);
			return h("tr", { "data-path": str(f.path) },
				rowTh(label ? [label, h("br"), h("code", { class: "muted" }, str(f.path))] : h("code", null, str(f.path))),
				h("td", { class: "val-before" }, valueWords(f.before, f.path)),
				h("td", { class: "val-after" }, valueWords(f.after, f.path)));
		})))) : muted(false, t("changes.noFields"));
	var current = snapDisplay ? hexBytes(snapDisplay.edid_hex) : [];
	// A removed display has no current bytes: rebuild the old ones from the change list.
	if (!current.length && bytes.length && c.status !== "changed") {
		current = [];
		bytes.forEach(function (b) { if (b.before !== null) current[b.offset] = b.before; });
	}
	var hex = null;
	if (whole) {
		// Every byte of an added or removed profile differs; the display counts
		// once, and its bytes are there to read, not as a list of changes.
		hex = bytes.length ? h("details", { "data-key": "hexall-" + c.id }, h("summary", null, t("changes.wholeHex", { n: I.number(bytes.length) })), hexView(current, null)) : null;
	} else if (bytes.length) {
		hex = h("div", null,
			h("h3", null, t("changes.bytes", { n: I.number(bytes.length) })),
			current.length ? [muted(true, t("changes.bytesHint")), hexView(current, bytes)] : null,
			h("details", { "data-key": "bytelist-" + c.id, open: bytes.length <= 16 }, h("summary", null, t("changes.byteList")),
				h("ul", { class: "byte-list" }, bytes.slice(0, 300).map(function (b) {
					return h("li", null, h("code", { dir: "ltr" }, offsetText(b.offset)), " ", edidField(b.offset, current), ": ",
						h("code", { dir: "ltr" }, (b.before === null ? "–" : HEX[b.before]) + " → " + (b.after === null ? "–" : HEX[b.after])));
				}))));
	}
	return h("article", { class: "card comparison", "aria-labelledby": id, "data-status": c.status, "data-display": str(c.id) },
		h("div", { class: "card-head" }, h("h2", { id: id }, str(c.name) || str(c.id)),
			badge(labelOr("cmp.", c.status), c.status === "changed" ? "warn" : c.status === "unchanged" ? "calm" : "info",
				{ added: "+", removed: "−", changed: "Δ", unchanged: "=" }[c.status])),
		muted(true, h("code", null, str(c.id))),
		whole ? h("p", null, t(c.status === "added" ? "changes.wholeAdded" : "changes.wholeRemoved")) : null,
		whole && fields.length ? h("details", { "data-key": "fields-" + c.id }, h("summary", null, t("changes.fieldsTitle", { n: I.number(fields.length) })), table) :
			[h("h3", null, t("changes.fieldsTitle", { n: I.number(fields.length) })), table],
		hex);
}

// == findings

// Findings are read in the order of what they weigh in the Vigilux gauge,
// then confirmed observations before indicators, warnings and notes, and
// sit together under the displays they are about, so that everything said
// about one display (or one mirror set) is read in one place. The filter
// still picks one kind.
var TIERS = ["warning", "confirmed", "indicator", "note"];
var TIER_RANK = { confirmed: 0, indicator: 1, warning: 2, note: 3 };
var SIGNAL_FEATURES = { screenshot_artifact: "screenshot", screenshot_process: "screenshot", clipboard_image: "screenshot",
	recording_process: "recording", sharing_process: "screen_sharing", remote_process: "remote_session" };

// The observation rule titles its findings "<Kind>: confirmed" or
// "<Kind>: indicator", the kind capitalised with spaces for "_".
function observedKind(f) {
	var m = /^(.*): (confirmed|indicator)$/.exec(str(f.title));
	return f.rule === "observation" && m ? { kind: m[1].toLowerCase().replace(/ /g, "_"), status: m[2] } : null;
}

function findingTier(f) {
	if (f.severity === "warning") return "warning";
	var obs = observedKind(f);
	if (f.rule === "observation") return obs && obs.status === "confirmed" ? "confirmed" : "indicator";
	return "note";
}

// Each finding with its tier, the displays it is about, its weight (the
// gauge's weight of its signal) and what it adds to the score: only the
// strongest signal of a feature counts. A mirroring observation is about
// the snapshot's mirror set, which the observation itself does not list.
function rankFindings(st) {
	var signals = arr(st.readiness && st.readiness.signals);
	var displays = arr(st.snapshot && st.snapshot.displays);
	var mirrorSet = [];
	displays.forEach(function (d) {
		if (!d || d.mirrors == null || d.mirrors === "") return;
		[str(d.id), str(d.mirrors)].forEach(function (id) { if (mirrorSet.indexOf(id) < 0) mirrorSet.push(id); });
	});
	var at = function (id) { for (var i = 0; i < displays.length; i++) if (displays[i] && str(displays[i].id) === id) return i; return 1e5; };
	mirrorSet = byRank(mirrorSet, at);
	var counted = {};
	var items = arr(st.findings).map(function (f, i) {
		var obs = observedKind(f);
		var kind = obs ? obs.kind : null;
		var feature = kind ? SIGNAL_FEATURES[kind] || (FEATURES.indexOf(kind) >= 0 ? kind : null) : null;
		var weight = 0;
		signals.forEach(function (s) { if (kind && s.kind === kind && (s.weight | 0) > weight) weight = s.weight | 0; });
		var ids = arr(f.display_ids).map(str);
		if (kind === "mirroring" && !ids.length) ids = mirrorSet.slice();
		return { f: f, i: i, tier: findingTier(f), ids: ids, kind: kind, feature: feature, weight: weight, adds: 0 };
	});
	// The largest weight of each feature is what the gauge adds.
	byRank(items, function (x) { return -x.weight; }).forEach(function (x) {
		if (x.feature && x.weight > 0 && !counted[x.feature]) { counted[x.feature] = x; x.adds = x.weight; }
	});
	items.forEach(function (x) { x.countedBy = x.feature && !x.adds ? counted[x.feature] || null : null; });
	return items;
}

function groupFindings(items, order) {
	var groups = [], byKey = {}, reach = {};
	byRank(items, function (x) { return x.adds * -100 + TIER_RANK[x.tier]; }).forEach(function (x) {
		var key = x.ids.slice().sort().join("\n");
		if (!byKey[key]) groups.push(byKey[key] = { ids: x.ids, items: [], adds: 0 });
		var g = byKey[key];
		g.items.push(x);
		g.adds = Math.max(g.adds, x.adds);
		g.ids.forEach(function (id) { reach[id] = Math.max(reach[id] || 0, g.adds); });
	});
	// A display's own group follows the strongest group it belongs to, so
	// that a display added beside a mirror set is read right after it.
	var pos = function (id) { return id in order ? order[id] : 1e5; };
	return byRank(groups, function (g) {
		var lifted = g.ids.reduce(function (m, id) { return Math.max(m, reach[id]); }, g.adds);
		var first = g.ids.length ? Math.min.apply(null, g.ids.map(pos)) : 1e6;
		return -lifted * 1e10 - g.adds * 1e8 + TIER_RANK[g.items[0].tier] * 1e7 + first;
	});
}

RENDER.findings = function (st) {
	var findings = arr(st.findings);
	var disabled = arr(st.config && st.config.disabled_rules);
	var order = {};
	arr(st.snapshot && st.snapshot.displays).forEach(function (d, i) { order[str(d.id)] = i; });
	var items = rankFindings(st);
	var tiers = {};
	TIERS.forEach(function (k) { tiers[k] = []; });
	items.forEach(function (x) { tiers[x.tier].push(x); });
	var filter = TIERS.indexOf(app.findingsFilter) >= 0 && tiers[app.findingsFilter].length ? app.findingsFilter : "all";
	var intro = h("div", { class: "card intro" },
		h("p", null, findings.length ? t("findings.summary", { n: I.number(findings.length), warnings: I.number(tiers.warning.length),
			confirmed: I.number(tiers.confirmed.length), indicators: I.number(tiers.indicator.length), notes: I.number(tiers.note.length) }) : ""),
		findings.length ? muted(false, t("findings.order")) : null,
		muted(false, t("findings.explain"), " ", term("indicator")),
		disabled.length ? muted(false, t("findings.disabled", { list: disabled.join(", ") }), " ", viewLink("settings", "cfg-disabled_rules", t("findings.manage"))) : null,
		findings.length ? findingsFilter(tiers, filter) : null,
		findings.length ? searchBox("findings", ".finding", ".finding-group") : null);
	if (!findings.length) return frag(h("div", { class: "card" }, empty(t("findings.none"), t("findings.noneHint"))), disabled.length ? intro : null);
	var shown = items.filter(function (x) { return filter === "all" || x.tier === filter; });
	var said = {};
	return frag(intro, groupFindings(shown, order).map(function (g) { return findingGroup(g, said); }));
};

function findingsFilter(tiers, filter) {
	var legendId = newId("lg");
	return h("fieldset", { class: "radio-group findings-filter" }, h("legend", { id: legendId }, t("findings.filter")),
		h("div", { class: "radio-row" }, ["all"].concat(TIERS).map(function (k) {
			var n = k === "all" ? TIERS.reduce(function (a, x) { return a + tiers[x].length; }, 0) : tiers[k].length;
			var id = newId("ff");
			var input = h("input", { type: "radio", name: "findings-filter", id: id, value: k, checked: filter === k, disabled: n === 0,
				"data-fkey": "findings-filter-" + k });
			input.addEventListener("change", function () {
				if (!input.checked) return;
				app.findingsFilter = k;
				renderView("findings");
			});
			return h("label", { for: id, class: "radio" + (n ? "" : " is-empty") }, input,
				h("span", null, t("findings.tier." + k), " ", h("span", { class: "count" }, "(" + I.number(n) + ")")));
		})));
}

// A text box that hides the items of the view that do not hold its words
// (as shown, in the page's language) and the groups left empty; the list is
// filtered in place, so typing never redraws the box. Escape empties it.
function searchBox(view, item, group) {
	var id = newId("q");
	var status = h("p", { class: "muted small", role: "status" });
	var input = h("input", { type: "search", id: id, value: app.query[view] || "", "data-search": view, "data-fkey": "q-" + view,
		autocomplete: "off", spellcheck: "false", "aria-describedby": id + "-hint" });
	input.addEventListener("input", function () {
		app.query[view] = input.value;
		var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
		var body = input.closest(".view-body");
		if (!body) return;
		var items = body.querySelectorAll(item), shown = 0;
		items.forEach(function (el) {
			var text = el.textContent.toLowerCase();
			el.hidden = !words.every(function (w) { return text.indexOf(w) >= 0; });
			if (!el.hidden) shown++;
		});
		var left = item.replace(/(,|$)/g, ":not([hidden])$1");
		body.querySelectorAll(group).forEach(function (g) { g.hidden = words.length > 0 && !g.querySelector(left); });
		status.textContent = words.length ? t("search.count", { n: I.number(shown), total: I.number(items.length) }) : "";
	});
	input.addEventListener("keydown", function (e) {
		if (e.key !== "Escape" || !input.value) return;
		e.stopPropagation();
		input.value = "";
		input.dispatchEvent(new Event("input"));
	});
	return h("div", { class: "search-box" }, h("label", { for: id }, t("search." + view)), input,
		h("p", { id: id + "-hint", class: "muted small" }, t("search.hint")), status);
}

function displayLinks(ids) {
	return ids.map(function (d, i) { return [i ? ", " : "", viewLink("displays", d, displayName(d))]; });
}

// One display, one mirror set, or the capture clues that are about no display.
function findingGroup(g, said) {
	var headId = newId("fg");
	var mirror = g.items.some(function (x) { return x.kind === "mirroring"; }) && g.ids.length > 1;
	var title = !g.ids.length ? t("findings.noDisplay") :
		mirror ? [t("findings.mirrorSet"), " ", displayLinks(g.ids), " ", term("mirrorSet")] : displayLinks(g.ids);
	return h("section", { class: "finding-group", "data-display": g.ids.join(" "), "data-adds": String(g.adds), "aria-labelledby": headId },
		h("h2", { id: headId, class: "group-title" }, title),
		h("ul", { class: "finding-list" }, g.items.map(function (x) { return findingItem(x, said); })));
}

// What this finding weighs, in words of its own. The rule's explanation is
// the same for every finding of a rule, so it is written out once and
// later cards point back to the first.
function findingWhy(x) {
	if (!x.kind) return t("findings.why.display", { rule: labelOr("rule.", x.f.rule), displays: x.ids.map(displayName).join(", ") || t("value.none") });
	var what = kindLabel(x.kind);
	var feature = x.feature ? t("feature." + x.feature) : what;
	if (x.adds) return t(x.kind === x.feature ? "findings.why.own" : "findings.why.adds", { what: what, feature: feature, n: I.number(x.adds) });
	if (x.countedBy) return t("findings.why.counted", { what: what, feature: feature, title: findingTitle(x.countedBy.f) });
	return t("findings.why.none", { what: what });
}

// A finding's title: an observation's is its kind and status in the page's
// words (in English as the core wrote it), the others by their templates.
function findingTitle(f) {
	var obs = observedKind(f);
	if (!obs || I.language() === "en") return I.sys(f.title).text;
	return t("story.observed", { what: kindLabel(obs.kind), status: labelOr("obs.status.", obs.status) });
}

function findingTitleEl(tag, f, id) {
	var english = !observedKind(f) && I.sys(f.title).english;
	return h(tag, { id: id || null, class: "core-text finding-title", lang: english ? "en" : null }, findingTitle(f));
}

function findingItem(x, said) {
	var f = x.f;
	var id = newId("fd");
	var tier = x.tier;
	var tone = { warning: "warn", confirmed: "alert", indicator: "warn", note: "info" }[tier];
	var glyph = { warning: "▲", confirmed: "●", indicator: "◐", note: "i" }[tier];
	var detail = str(f.detail);
	var first = said[detail];
	if (!first) said[detail] = f;
	return h("li", { class: "card finding", "data-severity": f.severity, "data-tier": tier, "data-adds": String(x.adds), "aria-labelledby": id },
		h("div", { class: "card-head" },
			findingTitleEl("h3", f, id),
			h("div", { class: "badges" },
				x.adds ? h("span", { class: "badge points", "data-tone": "neutral" }, t("findings.points", { n: I.number(x.adds) })) : null,
				badge(tier === "warning" || tier === "note" ? labelOr("severity.", f.severity) : t("obs.status." + tier), tone, glyph),
				badge(t("findings.confidence", { value: labelOr("confidence.", f.confidence) }), "neutral"))),
		h("p", { class: "finding-why" }, findingWhy(x)),
		first ? h("details", { class: "finding-detail", "data-key": "detail-" + f.id },
			h("summary", null, t("findings.sameDetail", { title: findingTitle(first) })),
			coreLine("p", detail)) :
			coreLine("p", detail, "finding-detail"),
		h("h4", { class: "small-heading" }, t("findings.evidence")),
		h("ul", { class: "evidence" }, arr(f.evidence).map(function (e) { return coreLine("li", e); })),
		muted(true, t("findings.rule"), " ", labelOr("rule.", f.rule), " (", h("code", null, str(f.rule)), ")"));
}

// == timeline

// One step per snapshot, newest first, told in sentences, strongest first;
// capture checks back to seeing nothing close the step, folded, so they never
// push a real change down. The core's own lines stay one click away.
RENDER.timeline = function (st) {
	var events = arr(st.events);
	var steps = timelineSteps(st, events);
	var shown = [], used = 0;
	steps.forEach(function (s) { if (used < app.shown.events) { shown.push(s); used += s.events.length; } });
	var more = shown.length < steps.length ? h("button", { type: "button", class: "secondary", "data-fkey": "more-events",
		onclick: function () { app.shown.events += LIST_STEP * 2; renderView("timeline"); } }, t("list.more", { n: I.number(events.length - used) })) : null;
	var body = steps.length ? h("div", null, shown.map(function (s) { return stepBlock(st, s); }), more) :
		empty(t("timeline.none"), t("timeline.noneHint"));
	return frag(
		Page.views.trends ? Page.views.trends(st) : later("trends", "timeline"),
		card(t("timeline.events", { n: I.number(events.length) }), "", h("div", null, muted(false, t("timeline.order")),
			steps.length ? searchBox("timeline", ".event, .finding-change", ".step") : null, body)),
		Page.views.history ? Page.views.history(st, arr(st.history)) : null);
};

// Each snapshot's events, with the snapshot before it of the same source
// (which its events compare with) when the history still lists it.
function timelineSteps(st, events) {
	var steps = [], byId = {};
	events.forEach(function (ev) {
		var id = str(ev.snapshot_id);
		if (!byId[id]) steps.push(byId[id] = { id: id, at: ev.created_at, source: str(ev.source), events: [] });
		byId[id].events.push(ev);
	});
	var history = arr(st.history);
	steps.forEach(function (s) {
		for (var i = 0; i < history.length; i++) {
			if (str(history[i].id) !== s.id) continue;
			for (var j = i + 1; j < history.length; j++) {
				if (str(history[j].source) === str(history[i].source)) { s.prev = str(history[j].id); break; }
			}
			break;
		}
	});
	return steps;
}

// The core's comparison of two stored snapshots, for what events alone do
// not say (EDID fields, findings that appeared or cleared); asked once per
// pair and configuration, the view redrawn when it comes.
var pairs = {}, pairCount = 0;

function pairOf(from, to, view) {
	if (!from || !to) return null;
	var key = from + "\n" + to + "\n" + JSON.stringify(app.state && app.state.config || {});
	var entry = pairs[key];
	if (entry) return entry.data;
	// A long live session meets many pairs; the oldest answers are let go.
	if (++pairCount > 300) { pairs = {}; pairCount = 1; }
	entry = pairs[key] = { data: null };
	request("/api/compare?from=" + encodeURIComponent(from) + "&to=" + encodeURIComponent(to))
		.then(function (r) { return r.json(); })
		.then(function (data) {
			entry.data = data;
			if (app.view === view) renderView(view);
			else app.dirty[view] = true;
		}, function () { /* the steps keep their event sentences */ });
	return null;
}

// It explains a step only when it makes exactly the step's events.
function pairFits(pair, events) {
	if (!pair || !isObj(pair.comparison)) return false;
	var titles = function (list) { return list.map(function (e) { return str(e.kind) + "|" + str(e.title); }).sort().join("\n"); };
	return titles(arr(pair.comparison.events)) === titles(events);
}

function stepBlock(st, s) {
	var headId = newId("step");
	var pair = pairOf(s.prev, s.id, "timeline");
	var items = storyItems(s.events, pairFits(pair, s.events) ? pair : null);
	var loud = items.filter(function (x) { return !x.quiet; });
	var quiet = items.filter(function (x) { return x.quiet; });
	var current = st.snapshot && st.snapshot.id === s.id;
	return h("section", { class: "step", "data-snapshot": s.id, "aria-labelledby": headId },
		h("h3", { id: headId, class: "step-title" }, timeEl(s.at), " · ", t("timeline.snapshot"), " ", h("code", null, s.id),
			current ? [" ", badge(t("history.current"), "info", "▸")] : null),
		h("ol", { class: "event-list" }, loud.map(storyItem),
			quiet.length ? h("li", { class: "quiet-group" }, h("details", { "data-key": "quiet-" + s.id },
				h("summary", null, quietLine(quiet)),
				h("ul", { class: "event-list" }, quiet.map(storyItem)))) : null));
}

// Strength of a change within one step: lower comes first.
var EVENT_RANK = { disconnection: 0, connection: 0, profile_removed: 0, profile_added: 0, virtual_display: 3, profile_update: 3,
	topology_change: 5, settings_change: 5, collector_error: 5 };
var OBSERVED_RANK = { confirmed: 2, indicator: 4 };

function observedStatus(ev) {
	var m = /: (\w+)$/.exec(str(ev.title));
	return m ? m[1] : "unavailable";
}

// Events and findings that appeared or cleared, by strength, then store order.
function storyItems(events, pair) {
	var items = events.map(function (ev) {
		var kind = str(ev.kind);
		var status = kind === "observation" ? observedStatus(ev) : null;
		var quiet = kind === "observation" && !(status in OBSERVED_RANK);
		var rank = kind === "observation" ? (quiet ? 9 : OBSERVED_RANK[status]) : kind in EVENT_RANK ? EVENT_RANK[kind] : 7;
		return { ev: ev, kind: kind, rank: rank, quiet: quiet, what: quiet ? observedWhat(ev) : null, pair: pair };
	});
	if (pair && isObj(pair.findings)) findingChanges(pair).forEach(function (x) { items.push(x); });
	return byRank(items, function (x) { return x.rank; });
}

function quietLine(quiet) {
	return t("story.quiet", { n: I.number(quiet.length), list: quiet.map(function (x) { return x.what; }).join(", ") });
}

function observedWhat(ev) {
	var m = /^(.*): \w+$/.exec(str(ev.title));
	var kind = m ? m[1].toLowerCase().replace(/ /g, "_") : "";
	return kindLabel(kind);
}

// Matched by rule, displays and title (changed evidence is the same
// finding); capture clues are left to their events.
function findingChanges(pair) {
	var key = function (f) { return [str(f.rule), arr(f.display_ids).join(" "), str(f.title)].join("\n"); };
	var keys = function (list) { var out = {}; list.forEach(function (f) { out[key(f)] = f; }); return out; };
	var before = keys(arr(pair.findings.from)), after = keys(arr(pair.findings.to));
	var out = [];
	var add = function (f, appeared) {
		if (f.rule === "observation") return;
		out.push({ kind: appeared ? "finding_appeared" : "finding_cleared", finding: f, rank: f.severity === "warning" ? 1 : 6, quiet: false });
	};
	Object.keys(before).forEach(function (k) { if (!(k in after)) add(before[k], false); });
	Object.keys(after).forEach(function (k) { if (!(k in before)) add(after[k], true); });
	return out;
}

function coreLine(tag, text, cls) {
	var r = I.sys(text);
	return h(tag, { class: "core-text" + (cls ? " " + cls : ""), lang: r.english ? "en" : null }, r.text);
}

function storyItem(x) {
	if (x.finding) {
		var f = x.finding;
		var tier = f.severity === "warning" ? "warning" : "note";
		return h("li", { class: "event finding-change", "data-kind": x.kind, "data-rule": str(f.rule) },
			h("p", { class: "event-title" }, badge(t("story." + x.kind + "." + tier), x.kind === "finding_cleared" ? "calm" : tier === "warning" ? "warn" : "info",
				x.kind === "finding_cleared" ? "✓" : tier === "warning" ? "▲" : "i"), " ", findingTitleEl("span", f)),
			f.display_ids && f.display_ids.length ? muted(true, t("timeline.display"), " ", displayLinks(arr(f.display_ids).map(str))) : null);
	}
	var ev = x.ev;
	var said = storyLines(ev, x.pair);
	return h("li", { class: "event" + (x.quiet ? " quiet" : ""), "data-kind": x.kind, "data-snapshot": str(ev.snapshot_id) },
		h("div", { class: "event-meta" }, badge(labelOr("event.", x.kind), "neutral")),
		h("p", { class: "event-title" }, x.kind === "observation" ? observedTitle(ev) : coreLine("span", ev.title)),
		said.length ? h("ul", { class: "story" }, said.map(function (line) { return h("li", null, line); })) : null,
		h("details", { class: "event-why", "data-key": "why-" + str(ev.id || ev.snapshot_id + ev.title) },
			h("summary", null, t("story.why")),
			coreLine("p", ev.detail, "muted"),
			arr(ev.evidence).length ? h("ul", { class: "evidence" }, ev.evidence.map(function (e) { return coreLine("li", e); })) : null),
		ev.display_id ? muted(true, t("timeline.display"), " ", viewLink("displays", ev.display_id, displayName(ev.display_id))) : null);
}

function observedTitle(ev) {
	return t("story.observed", { what: observedWhat(ev), status: labelOr("obs.status.", observedStatus(ev)) });
}

var iso = I.isolate;

// "a → b" of an evidence line, or null.
function arrowParts(line, prefix) {
	line = str(line);
	if (line.indexOf(prefix) !== 0) return null;
	var parts = line.slice(prefix.length).split(" → ");
	return parts.length === 2 ? parts : null;
}

function wordOf(v) {
	if (v === "None" || v === "null" || v == null) return t("value.none");
	if (v === "True" || v === true) return t("value.yes");
	if (v === "False" || v === false) return t("value.no");
	if (v === "absent") return t("value.notReported");
	if (I.has("dstatus." + v)) return t("dstatus." + v);
	return displayName(str(v));
}

function pathLabel(path) {
	return fieldLabel(path) || labelOr("story.path.", path, path);
}

function change(path, before, after) {
	return t("story.change", { field: pathLabel(path), before: iso(before), after: iso(after) });
}

// What an event means, from its lines and the compared fields.
function storyLines(ev, pair) {
	var lines = [];
	var evidence = arr(ev.evidence);
	var kind = str(ev.kind);
	var cmp = pair && arr(pair.comparison.displays).filter(function (d) { return d.id === ev.display_id; })[0];
	if (kind === "connection" || kind === "disconnection") {
		evidence.forEach(function (e) {
			var p = arrowParts(e, "status: ");
			if (p) lines.push(t("story.status", { before: iso(wordOf(p[0])), after: iso(wordOf(p[1])) }));
		});
	} else if (kind === "settings_change") {
		evidence.forEach(function (e) {
			var p = arrowParts(e, "settings: ");
			if (!p) return;
			var a, b;
			try { a = JSON.parse(p[0]); b = JSON.parse(p[1]); } catch (err) { return; }
			a = isObj(a) ? a : {};
			b = isObj(b) ? b : {};
			Object.keys(Object.assign({}, a, b)).sort().forEach(function (k) {
				if (JSON.stringify(a[k]) === JSON.stringify(b[k])) return;
				lines.push(change("settings." + k, valueWords(a[k]), valueWords(b[k])));
			});
		});
	} else if (kind === "topology_change") {
		var rows = evidence.map(function (e) { return /^([\w.]+): (.*) → (.*)$/.exec(str(e)); }).filter(Boolean);
		// A whole position that appears or goes is one sentence, not four.
		var bounds = rows.filter(function (m) { return m[1].indexOf("bounds") === 0; });
		var whole = bounds.length && (bounds.every(function (m) { return m[3] === "None"; }) ? "story.noPosition" :
			bounds.every(function (m) { return m[2] === "None"; }) ? "story.position" : null);
		if (whole) lines.push(t(whole));
		rows.forEach(function (m) {
			var path = m[1];
			if (whole && path.indexOf("bounds") === 0) return;
			if (path === "mirrors") {
				lines.push(m[3] === "None" ? t("story.mirrorEnds", { name: iso(wordOf(m[2])) }) : t("story.mirrorStarts", { name: iso(wordOf(m[3])) }));
			} else {
				lines.push(change(path, wordOf(m[2]), wordOf(m[3])));
			}
		});
	} else if (kind === "virtual_display") {
		lines.push(t("story.nowVirtual"));
	} else if (kind === "profile_update") {
		lines.push.apply(lines, profileLines(ev, cmp, pair));
	} else if (kind === "profile_added" || kind === "profile_removed") {
		lines.push(t("story." + kind));
	} else if (kind === "observation") {
		if (evidence.length) lines.push(coreLine("span", evidence[0]));
	}
	return lines;
}

// A changed EDID: its readable fields, and whether it now fails or passes
// its checks; without the comparison, the count of changed bytes.
function profileLines(ev, cmp, pair) {
	var lines = [];
	if (cmp) {
		arr(cmp.fields).forEach(function (f) {
			var top = str(f.path).split(".")[0];
			if (top !== "identity" && top !== "capabilities") return;
			lines.push(f.path === "identity.name" ?
				t("story.nameAltered", { before: iso(valueWords(f.before)), after: iso(valueWords(f.after)) }) :
				change(f.path, valueWords(f.before), valueWords(f.after)));
		});
		var broken = function (list) {
			return arr(list).filter(function (f) { return f.rule === "malformed_edid" && arr(f.display_ids).indexOf(ev.display_id) >= 0; })[0];
		};
		var was = broken(pair.findings.from), now = broken(pair.findings.to);
		var checksum = function (f) { return arr(f && f.evidence).some(function (e) { return /checksum/i.test(str(e)); }); };
		if (now && !was) lines.push(t(checksum(now) ? "story.checksumBroken" : "story.nowInvalid"));
		else if (was && !now) lines.push(t(checksum(was) ? "story.checksumFixed" : "story.nowValid"));
		if (!lines.length) {
			var fields = [];
			arr(cmp.bytes).forEach(function (b) {
				var name = edidField(b.offset, []);
				if (fields.indexOf(name) < 0) fields.push(name);
			});
			if (fields.length) lines.push(t("story.bytesIn", { list: fields.join(", ") }));
		}
	}
	if (!lines.length) {
		var m = /^(\d+) differing byte offsets$/.exec(str(arr(ev.evidence)[0]));
		if (m) lines.push(t("story.bytes", { n: I.number(Number(m[1])) }));
	}
	return lines;
}

// A value in words; objects as their members' labels and values.
function valueWords(v, parent) {
	if (v == null) return t("value.none");
	if (typeof v === "boolean") return yesNo(v);
	if (typeof v === "number") return plain(v);
	if (typeof v === "string") return I.has("dstatus." + v) ? t("dstatus." + v) : v;
	if (Array.isArray(v)) return v.map(function (x) { return valueWords(x); }).join(", ");
	var keys = Object.keys(v);
	if (!keys.length) return t("value.none");
	return keys.map(function (k) { return pathLabel((parent ? parent + "." : "") + k) + " " + valueWords(v[k]); }).join(", ");
}

// == Vigilux view

RENDER.vigilux = function (st) {
	var r = isObj(st.readiness) ? st.readiness : {};
	var cov = isObj(r.coverage) ? r.coverage : {};
	var m = isObj(r.methodology) ? r.methodology : {};
	var signals = arr(r.signals);
	var weights = isObj(m.weights) ? m.weights : {};
	var featureRows = arr(cov.features).map(function (f) {
		return h("tr", null,
			rowTh(labelOr("feature.", f.kind, str(f.label))),
			h("td", null, statusBadge(f.status)),
			h("td", null, yesNo(f.available), f.partial ? [" · ", t("feature.partial")] : null),
			h("td", null, h("ul", { class: "obs-list" }, arr(f.observations).map(function (o) {
				return h("li", null, h("span", { class: "obs-kind" }, kindLabel(o.kind)), " ", statusBadge(o.status),
					o.stale ? [" ", badge(t("vigilux.staleRow", { status: labelOr("obs.status.", o.original_status) }), "neutral", "◌")] : null,
					h("br"), coreLine("span", o.evidence, "small"),
					h("br"), h("span", { class: "muted small" }, t("vigilux.source", { source: str(o.source), confidence: labelOr("confidence.", o.confidence) })));
			}))));
	});
	return frag(
		card(t("gauge.title"), "gauge-card wide", gaugeBlock(r, true, isSimulated(st)), "h2", h("span", { class: "card-sub" }, t("gauge.subtitle"))),
		card(t("vigilux.how"), "", h("div", null,
			h("p", null, t("vigilux.howText")),
			h("p", null, h("strong", null, t("vigilux.meaning")), " ", coreLine("span", m.meaning)),
			h("p", null, h("strong", null, t("vigilux.aggregation")), " ", coreLine("span", m.aggregation)),
			weightsTable(weights, signals, m.attention_threshold))),
		card(t("vigilux.signals", { n: I.number(signals.length) }), "", signals.length ? h("ul", { class: "signal-list" }, signals.map(function (g) {
			return h("li", null,
				h("p", null, h("strong", null, kindLabel(g.kind)), " → ", labelOr("feature.", g.feature), " ", statusBadge(g.status), " ",
					badge(t("vigilux.weight", { n: count(g.weight) }), "neutral")),
				coreLine("p", g.evidence),
				muted(true, t("vigilux.source", { source: str(g.source), confidence: labelOr("confidence.", g.confidence) })));
		})) : empty(t("vigilux.noSignals"), t("vigilux.noSignalsHint"))),
		card(t("vigilux.features"), "", h("div", { class: "table-wrap" }, h("table", { class: "features-table" },
			h("thead", null, h("tr", null, th(t("vigilux.feature")), th(t("vigilux.status")),
				th(t("vigilux.checked")), th(t("vigilux.observations")))),
			h("tbody", null, featureRows)))),
		card(t("vigilux.coverage"), "", dl([
			[t("vigilux.checkedCount"), t("vigilux.ofTotal", { n: count(cov.checked), total: count(cov.total) })],
			[t("vigilux.partialCount"), count(cov.partial)],
			[t("vigilux.unavailableCount"), count(cov.unavailable)],
			[t("vigilux.complete"), yesNo(cov.complete)],
			[t("vigilux.age"), r.age_seconds == null ? t("value.unknown") : I.duration(r.age_seconds)],
			[t("vigilux.maxAge"), I.duration(r.max_age_seconds)],
			[t("vigilux.displayAge"), r.display_age_seconds == null ? t("value.unknown") : I.duration(r.display_age_seconds)],
			[t("vigilux.displayStale"), yesNo(r.display_stale)],
			[t("vigilux.current"), yesNo(r.current)]
		])),
		card(t("vigilux.limitations"), "limitations", h("ul", null, arr(r.limitations).map(function (l) { return coreLine("li", l); }))));
};

function weightsTable(weights, signals, threshold) {
	var used = {};
	signals.forEach(function (g) {
		if (!used[g.feature] || used[g.feature] < g.weight) used[g.feature] = g.weight;
	});
	var total = 0;
	FEATURES.forEach(function (f) { total += used[f] || 0; });
	return h("div", { class: "table-wrap" }, h("table", null,
		h("caption", null, t("vigilux.weightsCaption")),
		h("thead", null, h("tr", null, th(t("vigilux.feature")), th(t("obs.status.confirmed")),
			th(t("obs.status.indicator")), th(t("vigilux.contributes")))),
		h("tbody", null, FEATURES.map(function (f) {
			var w = isObj(weights[f]) ? weights[f] : {};
			return h("tr", null, rowTh(t("feature." + f)), h("td", null, num(w.confirmed)), h("td", null, num(w.indicator)),
				h("td", null, I.number(used[f] || 0)));
		})),
		h("tfoot", null, h("tr", null, h("th", { scope: "row", colspan: "3" }, t("vigilux.total", { n: I.number(threshold) })),
			h("td", null, I.number(Math.min(100, total)))))));
}

// == capture & system

RENDER.monitoring = function (st) {
	var cap = isObj(st.capture) ? st.capture : {};
	var res = isObj(cap.resources) ? cap.resources : {};
	var rs = isObj(st.resources) ? st.resources : {};
	var snap = st.snapshot || {};
	var w = isObj(st.watcher) ? st.watcher : {};
	return frag(
		h("div", { class: "two-col" },
			card(t("watcher.title"), "", h("div", null,
				h("p", null, w.active ? badge(t("watcher.active"), "calm", "●") : badge(t("watcher.inactive"), "neutral", "○")),
				h("p", { class: "core-text" }, str(w.detail)))),
			card(t("capture.title"), "", h("div", null,
				h("p", null, cap.running ? badge(t("capture.running"), "calm", "●") : badge(t("capture.notRunning"), "neutral", "○"), " ",
					cap.enabled ? badge(t("capture.enabled"), "neutral") : badge(t("capture.disabled"), "warn", "!")),
				dl([
					[t("capture.last"), cap.last_sample_at ? timeEl(cap.last_sample_at) : t("capture.never")],
					[t("capture.every"), I.duration(cap.poll_seconds)],
					[t("capture.folders"), count(cap.directory_count)],
					[t("capture.checks"), count(cap.sampled_checks)],
					[t("capture.samples"), count(res.samples)],
					[t("capture.sampleMs"), t("unit.ms", { n: num(res.sample_ms, { maximumFractionDigits: 3 }) })],
					[t("capture.entries"), count(res.scanned_entries)],
					[t("capture.processComplete"), yesNo(res.process_names_complete)],
					[t("capture.unreadable"), res.unreadable_process_entries == null ? t("value.notReported") : I.number(res.unreadable_process_entries)]
				]),
				h("p", { class: "core-text muted" }, str(cap.detail))))),
		h("p", null, viewLink("vigilux", null, t("vigilux.features"))),
		card(t("coverage.title"), "", h("div", null,
			h("p", null, inventoryBadge(snap)),
			arr(snap.coverage).length ? h("div", { class: "table-wrap" }, h("table", null,
				h("thead", null, h("tr", null, th(t("coverage.feature")), th(t("vigilux.status")), th(t("coverage.detail")))),
				h("tbody", null, snap.coverage.map(function (c) {
					return h("tr", null, h("th", { scope: "row", class: "core-text" }, str(c.feature)), h("td", { class: "core-text" }, str(c.status)), h("td", { class: "core-text" }, str(c.detail)));
				})))) : muted(false, t("coverage.none")),
			arr(snap.errors).length ? errorList(snap.errors) : muted(false, t("errors.none")))),
		card(t("resources.title"), "", h("div", null, dl([
			[t("resources.snapshots"), count(rs.snapshots)],
			[t("resources.blobs"), count(rs.edid_blobs)],
			[t("resources.storage"), I.bytes(rs.storage_bytes)],
			[t("resources.cpu"), h("span", null, typeof rs.cpu_percent === "number" ? I.number(rs.cpu_percent, { maximumFractionDigits: 2 }) + " %" : t("value.unknown"),
				h("br"), h("span", { class: "muted small core-text" }, str(rs.cpu_scope)))],
			[t("resources.memory"), h("span", null, rs.rss_mb == null ? t("value.unknown") : t("unit.mib", { n: I.number(rs.rss_mb, { maximumFractionDigits: 2 }) }),
				" ", h("span", { class: "muted small core-text" }, "(" + str(rs.rss_kind) + ")"))],
			[t("resources.collection"), t("unit.ms", { n: num(rs.collection_ms, { maximumFractionDigits: 2 }) })],
			[t("resources.deduplicated"), count(rs.deduplicated)],
			[t("resources.uptime"), I.duration(rs.uptime_seconds)]
		]), muted(true, t("resources.note")))));
};

// == settings

RENDER.settings = function (st) {
	return Page.views.settings ? Page.views.settings(st) : later("settings", "settings");
};

// == wiring

function wire() {
	document.querySelectorAll(".mode-button").forEach(function (b) {
		b.addEventListener("click", function () {
			if (b.getAttribute("aria-disabled") === "true") return;
			var mode = b.getAttribute("data-mode");
			if (mode === "import") { document.getElementById("import-file").click(); return; }
			if (app.state && app.state.mode === mode) return;
			act({ action: "mode", mode: mode }, "mode.pending." + mode, "mode.done." + mode);
		});
	});
	var buttons = {
		"btn-collect": function () { act({ action: "collect" }, "action.collect.pending", "action.collect.done"); },
		"btn-capture": function () { act({ action: "capture_refresh" }, "action.capture.pending", "action.capture.done"); },
		"btn-monitor": function () {
			var on = app.state && app.state.monitoring;
			act({ action: on ? "pause" : "resume" }, null, on ? "action.pause.done" : "action.resume.done");
		},
		"btn-baseline": pinBaseline,
		"btn-export": function () { download("/api/export", "corvane-session.json"); },
		"btn-share": function () { download("/api/export?redact=1", "corvane-session-redacted.json"); },
		"btn-import": function () { document.getElementById("import-file").click(); }
	};
	var busyKeys = { "btn-collect": "collect", "btn-capture": "capture_refresh", "btn-baseline": "baseline", "btn-import": "import" };
	Object.keys(buttons).forEach(function (id) {
		var b = document.getElementById(id);
		if (busyKeys[id]) b.setAttribute("data-busy-key", busyKeys[id]);
		b.addEventListener("click", function () {
			if (b.getAttribute("aria-disabled") === "true") {
				var reason = id === "btn-collect" ? document.getElementById("collect-reason").textContent : "";
				if (reason && !app.busy) notify("neutral", reason);
				return;
			}
			closeMenus();
			buttons[id]();
		});
	});
	var input = document.getElementById("import-file");
	input.addEventListener("change", function () {
		var file = input.files && input.files[0];
		input.value = "";
		importFile(file);
	});

	var range = document.getElementById("replay-range");
	range.addEventListener("change", function () { replayTo(Number(range.value)); });
	document.getElementById("replay-prev").addEventListener("click", function () { step(-1); });
	document.getElementById("replay-next").addEventListener("click", function () { step(1); });

	window.addEventListener("hashchange", function () { closeMenus(); showView(true); });
	// Choosing the tab of the section already shown still moves focus to it.
	document.getElementById("views-list").addEventListener("click", function (e) {
		var a = e.target.closest("a[data-view]");
		if (a && a.getAttribute("href") === location.hash) { e.preventDefault(); closeMenus(); showView(true); }
	});
	["actions-toggle", "nav-toggle"].forEach(function (id) {
		document.getElementById(id).addEventListener("click", function () {
			var open = this.getAttribute("aria-expanded") !== "true";
			closeMenus();
			setMenu(id, open);
		});
	});
	document.addEventListener("keydown", function (e) {
		if (e.key !== "Escape") return;
		["actions-toggle", "nav-toggle"].forEach(function (id) {
			var b = document.getElementById(id);
			if (b.getAttribute("aria-expanded") !== "true") return;
			setMenu(id, false);
			b.focus();
		});
	});
	document.addEventListener("click", function (e) {
		if (!e.target.closest("#topbar")) closeMenus();
	});
	document.getElementById("glossary-open").addEventListener("click", function (e) { openGlossary(null, e.currentTarget); });
	document.getElementById("glossary").addEventListener("close", function () {
		var back = glossaryOpener && glossaryOpener.isConnected ? glossaryOpener : document.getElementById("h-" + app.view);
		glossaryOpener = null;
		if (back) back.focus({ preventScroll: true });
	});
	// The sticky header's height, for anchors scrolled into view below it.
	// Set as the root's own scroll padding, not as an inherited custom
	// property: that would restyle the whole page each time the header's
	// height changes, the first render included.
	if (window.ResizeObserver) {
		new ResizeObserver(function (entries) {
			document.documentElement.style.scrollPaddingTop = "calc(" + Math.round(entries[0].contentRect.height) + "px + 0.75rem)";
		}).observe(document.getElementById("topbar"));
	}

	// Dropping a file anywhere imports it.
	var overlay = document.getElementById("drop-overlay");
	var depth = 0;
	var hasFiles = function (e) { return e.dataTransfer && Array.prototype.indexOf.call(e.dataTransfer.types || [], "Files") >= 0; };
	window.addEventListener("dragenter", function (e) { if (!hasFiles(e)) return; depth += 1; overlay.hidden = false; e.preventDefault(); });
	window.addEventListener("dragover", function (e) { if (!hasFiles(e)) return; e.preventDefault(); e.dataTransfer.dropEffect = "copy"; });
	window.addEventListener("dragleave", function () { depth = Math.max(0, depth - 1); if (!depth) overlay.hidden = true; });
	window.addEventListener("drop", function (e) {
		depth = 0;
		overlay.hidden = true;
		if (!e.dataTransfer || !e.dataTransfer.files || !e.dataTransfer.files.length) return;
		e.preventDefault();
		importFile(e.dataTransfer.files[0]);
	});

	Prefs.onChange(function (resolved) {
		if (resolved.language !== app.language) {
			useLanguage(resolved.language).then(function (applied) { if (applied) renderAll(); });
		}
		renderAll();
	});
}

// Shows the page in a language once its texts are in. A language whose
// file cannot be loaded leaves the page in English, and says so. When
// choices overlap, only the latest is applied (resolves false for others).
function useLanguage(wanted) {
	app.language = wanted;
	return I.prepare(wanted).then(function (shown) {
		if (app.language !== wanted) return false;
		I.setLanguage(shown);
		Prefs.showLanguage(I.language());
		translateStatic();
		if (I.language() !== wanted) notify("alert", t("prefs.languageFailed", { language: languageName(wanted) }));
		return true;
	});
}

// A language's name in the language shown ("Japanese" in English).
function languageName(code) {
	try {
		var name = new Intl.DisplayNames([I.language()], { type: "language" }).of(code);
		if (name && name !== code) return name;
	} catch (e) { /* the native name below */ }
	var entry = I.LANGUAGES.filter(function (l) { return l.code === code; })[0];
	return entry ? entry.name : code;
}

function step(delta) {
	var replay = app.state && app.state.replay;
	if (!replay) return;
	var from = app.pendingReplay != null ? app.pendingReplay : replay.index;
	var next = from + delta;
	if (next < 0 || next >= replay.total) return;
	replayTo(next);
}

// While one replay step is under way, later requests keep only the last
// position, which is sent once the first answer is in.
function replayTo(index) {
	var replay = app.state && app.state.replay;
	if (!replay) return;
	if (app.busy) { app.pendingReplay = index; return; }
	app.pendingReplay = null;
	if (index === replay.index) return;
	act({ action: "replay", index: index }, null, null).then(function (ok) {
		if (ok) announce(document.getElementById("replay-text").textContent);
		if (app.pendingReplay != null) replayTo(app.pendingReplay);
	});
}

// What the page files fetched later (edid.js, compare.js, settings.js) use of this one;
// they add their renderers to `views`.
var Page = window.CorvanePage = { views: {}, app: app, files: {}, h: h, s: s, card: card, badge: badge, muted: muted, empty: empty, dl: dl,
	th: th, rowTh: rowTh, str: str, arr: arr, isObj: isObj, plain: plain, yesNo: yesNo, count: count, labelOr: labelOr, when: when,
	timeEl: timeEl, term: term, provenanceText: provenanceText, newId: newId, request: request, download: download, renderView: renderView, labelCells: labelCells,
	announce: announce, hexView: hexView, hexBytes: hexBytes, offsetText: offsetText, comparisonBlock: comparisonBlock,
	frag: frag, postJson: postJson, updateHeader: updateHeader, RULES: RULES, FEATURES: FEATURES,
	comparisonRank: comparisonRank, byRank: byRank, coreLine: coreLine, storyItems: storyItems, storyItem: storyItem, quietLine: quietLine,
	gaugeSvg: gaugeSvg, levelText: levelText, LEVEL_TONE: LEVEL_TONE, isSimulated: isSimulated, statusBadge: statusBadge, rankFindings: rankFindings,
	groupFindings: groupFindings, findingTitle: findingTitle, displayName: displayName, settingsText: settingsText,
	act: act, baselineRef: baselineRef, baselineChanged: baselineChanged, LIST_STEP: LIST_STEP };

// == start

// preferences.js starts this request from the page head, so the state view
// is on its way while the rest of the page loads.
var firstState = window.CorvaneFirstState || fetch("/api/state", { cache: "no-store", credentials: "same-origin" });

// The navigation links and one section per view, each with its heading.
function buildViews() {
	var list = document.getElementById("views-list");
	var main = document.getElementById("main");
	VIEWS.forEach(function (v, i) {
		list.append(h("li", null, h("a", { href: "#" + v, "data-view": v, "data-i18n": "view." + v })));
		main.append(h("section", { id: "view-" + v, class: "view", "aria-labelledby": "h-" + v, hidden: i > 0 },
			h("h1", { id: "h-" + v, class: "view-title", tabindex: "-1", "data-i18n": "view." + v }),
			h("div", { class: "view-body" }, i ? null : h("p", { class: "loading", "data-i18n": "loading" }))));
	});
}

function start() {
	buildViews();
	wire();
	// The language file was asked for from the page head, with the state
	// view; both are usually in by now. The state's body is read at once,
	// not after the language: when both are in, the header's texts and the
	// first view are then drawn in one go, with one layout, instead of the
	// header first and the view after another frame.
	var answer = firstState.then(function (response) {
		return response.text().then(function (text) { return { response: response, text: text }; });
	});
	answer.catch(function () { /* reported below */ });
	useLanguage(Prefs.resolved().language).then(function () {
		showView(false);
		updateHeader();
		return answer;
	}).then(function (got) {
		var response = got.response;
		if (response.ok) return receive(got.text);
		var message = "";
		try { message = JSON.parse(got.text).error || ""; } catch (e) { /* keep empty */ }
		if (response.status === 403) block("auth", message);
		else if (response.status === 503) block("stopping", message);
		else notify("alert", t("error.load"), message || ("HTTP " + response.status));
	}, function () {
		setConnection("offline");
		notify("alert", t("error.network"));
	}).then(function () {
		showView(false);
		connect();
	});
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
})();
