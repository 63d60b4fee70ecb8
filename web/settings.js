// The settings view: the interface preferences and the core's configuration
// with its checks. Fetched by app.js the first time the view is drawn.
"use strict";
(function () {
// The body of this function is not indented and nested code is indented by
// tabs, as in app.js.
var P = window.CorvanePage;
var I = window.CorvaneI18n;
var Prefs = window.CorvanePreferences;
var t = I.t;
var h = P.h, card = P.card, muted = P.muted, th = P.th, rowTh = P.rowTh, arr = P.arr, isObj = P.isObj, newId = P.newId;
var frag = P.frag, app = P.app, announce = P.announce, renderView = P.renderView, postJson = P.postJson, updateHeader = P.updateHeader;
var RULES = P.RULES, FEATURES = P.FEATURES;

var CONFIG_GROUPS = [
	["cfg.group.collection", [
		["poll_seconds", "int", 10, 3600], ["retention_days", "int", 1, 3650],
		["max_snapshots", "int", 2, 10000], ["max_events", "int", 10, 50000]]],
	["cfg.group.rules", [
		["disabled_rules", "rules"], ["refresh_tolerance_hz", "real", 0, 30], ["preferred_mode_tolerance_px", "int", 0, 10000]]],
	["cfg.group.capture", [
		["capture_enabled", "bool"], ["capture_watch_files", "bool"], ["capture_processes", "bool"], ["capture_clipboard", "bool"],
		["capture_poll_seconds", "int", 2, 300], ["capture_recent_seconds", "int", 30, 3600], ["capture_directories", "paths"]]],
	["cfg.group.readiness", [
		["readiness_attention_threshold", "int", 1, 100], ["readiness_stale_seconds", "int", 10, 86400], ["readiness_weights", "weights"]]]
];

P.views.settings = function (st) {
	return frag(preferencesCard(), configCard(st));
};

function radioGroup(name, options, value, labelKey) {
	var legendId = newId("lg");
	return h("fieldset", { class: "radio-group" }, h("legend", { id: legendId }, t(labelKey)),
		h("div", { class: "radio-row" }, options.map(function (opt) {
			var id = newId("rb");
			var input = h("input", { type: "radio", name: name, id: id, value: String(opt[0]), checked: value === opt[0], "data-fkey": "pref-" + name + "-" + opt[0] });
			input.addEventListener("change", function () { if (input.checked) savePreference(name, opt[0]); });
			return h("label", { for: id, class: "radio" }, input, h("span", null, opt[1]));
		})));
}

function preferencesCard() {
	var p = Prefs.get();
	var r = Prefs.resolved();
	var langId = newId("lang");
	var select = h("select", { id: langId, "data-fkey": "pref-language" }, I.LANGUAGES.map(function (l) {
		return h("option", { value: l.code, lang: l.code, dir: l.dir, selected: r.language === l.code }, l.name);
	}));
	select.addEventListener("change", function () { savePreference("language", select.value); });
	var underline = h("input", { type: "checkbox", id: newId("ul"), checked: p.underlineLinks === true, "data-fkey": "pref-underline" });
	underline.addEventListener("change", function () { savePreference("underlineLinks", underline.checked); });
	return card(t("prefs.title"), "prefs-card", h("div", null,
		muted(false, t("prefs.explain")),
		h("div", { class: "prefs-grid" },
		h("div", { class: "field" }, h("label", { for: langId }, t("prefs.language")), select),
		radioGroup("theme", [["system", t("prefs.system")], ["light", t("prefs.light")], ["dark", t("prefs.dark")]], p.theme || "system", "prefs.theme"),
		radioGroup("contrast", [["system", t("prefs.system")], ["normal", t("prefs.normal")], ["high", t("prefs.high")]], p.contrast || "system", "prefs.contrast"),
		radioGroup("textScale", [[1, "100 %"], [1.15, "115 %"], [1.3, "130 %"]], typeof p.textScale === "number" ? p.textScale : 1, "prefs.textScale"),
		radioGroup("reduceMotion", [["system", t("prefs.system")], ["on", t("value.yes")], ["off", t("value.no")]], p.reduceMotion || "system", "prefs.motion"),
		h("div", { class: "field check" }, underline, h("label", { for: underline.id }, t("prefs.underline")))),
		h("p", { id: "prefs-status", class: "muted small", role: "status" })));
}

function savePreference(key, value) {
	var update = {};
	update[key] = value;
	Prefs.apply(update, { merge: true });
	if (app.blocked === "auth") return;
	app.prefsPending += 1;
	var status = document.getElementById("prefs-status");
	postJson("/api/action", { action: "interface_preferences", preferences: update }).then(function () {
		var el = document.getElementById("prefs-status");
		if (el) el.textContent = t("prefs.saved");
	}, function (error) {
		var el = document.getElementById("prefs-status") || status;
		if (el && error.status !== 403 && error.status !== 503) el.textContent = t("error.refused") + " " + error.message;
	}).then(function () { app.prefsPending -= 1; });
}

function fieldValue(key, st) {
	if (Object.prototype.hasOwnProperty.call(app.configDraft, key)) return app.configDraft[key];
	return st.config ? st.config[key] : undefined;
}

function configField(field, st) {
	var key = field[0], type = field[1];
	var id = "cfg-" + key;
	var hintId = id + "-hint", errId = id + "-error";
	var error = app.configErrors[key];
	var described = hintId + (error ? " " + errId : "");
	var value = fieldValue(key, st);
	var label = t("cfg." + key);
	// Fields without a sentence of their own just give their range.
	var hint = t(I.has("cfg." + key + ".hint") ? "cfg." + key + ".hint" : "cfg.range",
		{ min: field[2] !== undefined ? I.number(field[2]) : "", max: field[3] !== undefined ? I.number(field[3]) : "" });
	var control;
	var note = function (el) {
		el.addEventListener("input", function () { app.configDraft[key] = readField(key, type); });
		el.addEventListener("change", function () { app.configDraft[key] = readField(key, type); });
		return el;
	};
	if (type === "bool") {
		control = note(h("input", { type: "checkbox", id: id, checked: value === true, "aria-describedby": described, "aria-invalid": error ? "true" : null, "data-fkey": id }));
		return h("div", { class: "field check" + (error ? " has-error" : ""), "data-field": key }, control,
			h("div", null, h("label", { for: id }, label), h("p", { id: hintId, class: "hint" }, hint), errorText(errId, error)));
	}
	if (type === "rules") {
		var names = arr(value);
		var extra = names.filter(function (n) { return RULES.indexOf(n) < 0; });
		return h("fieldset", { class: "field rules" + (error ? " has-error" : ""), "data-field": key, id: id, "data-anchor": id, tabindex: "-1",
			"aria-describedby": described, "aria-invalid": error ? "true" : null },
			h("legend", null, label), h("p", { id: hintId, class: "hint" }, hint),
			h("div", { class: "rule-grid" }, RULES.map(function (rule) {
				var rid = id + "-" + rule;
				var box = note(h("input", { type: "checkbox", id: rid, value: rule, checked: names.indexOf(rule) >= 0, "data-fkey": rid }));
				return h("label", { for: rid, class: "check-label" }, box, h("span", null, t("rule." + rule), " ", h("code", { class: "muted small" }, rule)));
			})),
			extra.length ? h("p", { class: "muted small", "data-extra": JSON.stringify(extra) }, t("cfg.disabled_rules.extra", { list: extra.join(", ") })) : null,
			errorText(errId, error));
	}
	if (type === "weights") {
		var weights = isObj(value) ? value : {};
		return h("fieldset", { class: "field" + (error ? " has-error" : ""), "data-field": key, id: id, tabindex: "-1", "aria-describedby": described },
			h("legend", null, label), h("p", { id: hintId, class: "hint" }, hint),
			h("div", { class: "table-wrap" }, h("table", { class: "weights-input" },
				h("thead", null, h("tr", null, th(t("vigilux.feature")), th(t("obs.status.confirmed")), th(t("obs.status.indicator")))),
				h("tbody", null, FEATURES.map(function (f) {
					var w = isObj(weights[f]) ? weights[f] : {};
					return h("tr", null, rowTh(t("feature." + f)), ["confirmed", "indicator"].map(function (k) {
						var wid = id + "-" + f + "-" + k;
						return h("td", null, note(h("input", { type: "number", id: wid, min: 1, max: 100, step: 1, inputmode: "numeric", value: w[k] === undefined ? "" : String(w[k]),
							"aria-label": t("feature." + f) + ", " + t("obs.status." + k), "aria-invalid": error ? "true" : null, "data-fkey": wid, class: "weight-input",
							"data-feature": f, "data-status": k })));
					}));
				})))),
			errorText(errId, error));
	}
	if (type === "paths") {
		control = note(h("textarea", { id: id, rows: 3, "aria-describedby": described, "aria-invalid": error ? "true" : null, "data-fkey": id, spellcheck: "false", dir: "ltr" },
			arr(value).join("\n")));
	} else {
		control = note(h("input", { type: "number", id: id, value: value === undefined || value === null ? "" : String(value), min: field[2], max: field[3],
			step: type === "real" ? "any" : "1", inputmode: type === "real" ? "decimal" : "numeric",
			"aria-describedby": described, "aria-invalid": error ? "true" : null, "data-fkey": id }));
	}
	return h("div", { class: "field" + (error ? " has-error" : ""), "data-field": key },
		h("label", { for: id }, label), control, h("p", { id: hintId, class: "hint" }, hint), errorText(errId, error));
}

function errorText(id, error) {
	if (!error) return null;
	return h("p", { id: id, class: "field-error" }, h("span", { class: "glyph", "aria-hidden": "true" }, "✗ "),
		t("cfg.refused"), " ", h("span", { class: "core-text" }, error));
}

// Reads one field from the form as the value the core expects; text that
// is not a number goes as text, so the core's own message explains it.
function readField(key, type) {
	var id = "cfg-" + key;
	if (type === "bool") return document.getElementById(id).checked;
	if (type === "rules") {
		var chosen = [];
		document.querySelectorAll("#" + id + " input[type=checkbox]").forEach(function (b) { if (b.checked) chosen.push(b.value); });
		var extraEl = document.querySelector("#" + id + " [data-extra]");
		var extra = extraEl ? JSON.parse(extraEl.getAttribute("data-extra")) : [];
		return chosen.concat(extra);
	}
	if (type === "weights") {
		var out = {};
		document.querySelectorAll("#" + id + " .weight-input").forEach(function (input) {
			var f = input.getAttribute("data-feature");
			out[f] = out[f] || {};
			out[f][input.getAttribute("data-status")] = numberOrText(input);
		});
		return out;
	}
	var el = document.getElementById(id);
	if (type === "paths") return el.value.split("\n").map(function (x) { return x.trim(); }).filter(Boolean);
	return numberOrText(el);
}

function numberOrText(input) {
	var raw = input.value.trim();
	if (raw === "") return input.validity && input.validity.badInput ? "?" : null;
	var n = Number(raw);
	return isFinite(n) ? n : raw;
}

function sameJson(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

function configCard(st) {
	var save = h("button", { type: "button", "data-fkey": "cfg-save", onclick: saveConfig }, t("cfg.save"));
	var revert = h("button", { type: "button", class: "secondary", "data-fkey": "cfg-revert", onclick: function () {
		app.configDraft = {};
		app.configErrors = {};
		app.configNotice = null;
		renderView("settings");
	} }, t("cfg.revert"));
	var notice = app.configNotice;
	return card(t("cfg.title"), "config-card", h("div", null,
		muted(false, t("cfg.explain")),
		CONFIG_GROUPS.map(function (group) {
			return h("fieldset", { class: "config-group" }, h("legend", null, t(group[0])),
				h("div", { class: "field-grid" }, group[1].map(function (field) { return configField(field, st); })));
		}),
		h("div", { class: "form-actions" }, save, revert,
			h("p", { id: "cfg-status", class: "form-status", role: "status", "data-tone": notice ? notice.tone : null }, notice ? notice.text : ""))));
}

function saveConfig() {
	var st = app.state;
	if (!st || app.busy) return;
	var update = {};
	CONFIG_GROUPS.forEach(function (group) {
		group[1].forEach(function (field) {
			var v = readField(field[0], field[1]);
			if (!sameJson(v, st.config[field[0]])) update[field[0]] = v;
		});
	});
	app.configErrors = {};
	if (!Object.keys(update).length) {
		app.configNotice = { tone: "neutral", text: t("cfg.nothing") };
		renderView("settings");
		return;
	}
	app.busy = "config";
	updateHeader();
	postJson("/api/action", { action: "config", config: update }).then(function () {
		app.configDraft = {};
		app.configNotice = { tone: "calm", text: t("cfg.saved") };
		renderView("settings");
		announce(t("cfg.saved"));
	}, function (error) {
		if (error.status === 403 || error.status === 503) return;
		var key = fieldForMessage(error.message, update);
		app.configErrors = {};
		if (key) app.configErrors[key] = error.message;
		app.configNotice = { tone: "alert", text: t("cfg.failed") + (key ? "" : " " + error.message) };
		renderView("settings");
		var target = key ? document.querySelector("[data-field='" + key + "'] input, [data-field='" + key + "'] textarea, #cfg-" + key) : null;
		if (target) target.focus();
		announce(t("cfg.failed") + " " + error.message);
	}).then(function () {
		app.busy = null;
		updateHeader();
	});
}

// The core names the field at the start of its message ("poll_seconds must
// be between 10 and 3600"); the readiness messages name their family.
function fieldForMessage(message, update) {
	var keys = Object.keys(update);
	for (var i = 0; i < keys.length; i++) {
		if (message.indexOf(keys[i] + " ") === 0) return keys[i];
	}
	if (/^Readiness weights/.test(message) && "readiness_weights" in update) return "readiness_weights";
	if (/^Unknown configuration/.test(message)) return null;
	return keys.length === 1 ? keys[0] : null;
}

})();
