// English: the live capture monitor's lines, as the core writes them, and the
// source of their translations. The page fetches a language's file the first
// time it is to show one of these lines in that language (i18n.js).
"use strict";
window.CorvaneI18n.addTexts("en", {
// The lines with variable parts, as in English, to find those parts.
templates: [
"{count} new or changed screenshot-like image artifact(s) in the recent window; {marked} carry an optional screenshot metadata marker. Last observed: {time}. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
"Executable-name metadata is unavailable ({failure}). A failed probe cannot establish that recording, sharing or remote access is absent.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
"Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
"No allowlisted {kind} executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
"Clipboard format/sequence metadata is unavailable ({failure}). No clipboard data is read. Clipboard-only captures remain unknown.",
"{count} clipboard image-format change(s) in the recent window. Last observed: {time}. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read."
],
sys: {
"19zvrop": "Capture-related metadata monitoring is disabled. No absence of capture can be inferred.",
xg9tko: "{count} new or changed screenshot-like image artifact(s) in the recent window; {marked} carry an optional screenshot metadata marker. Last observed: {time}. Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. Names, paths and image contents are not retained.",
"1kb9wef": "Executable-name metadata is unavailable ({failure}). A failed probe cannot establish that recording, sharing or remote access is absent.",
vji4dh: "Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained.",
"7otim5": "Known {kind} executable name(s) observed: {names}. An application being open does not prove capture, sharing or an active remote session. No arguments, usernames or window titles are retained. The process-name inventory is partial; protected entries remain unknown.",
"928hk0": "No allowlisted {kind} executable name was observed. Renamed applications, browser capture, background components and unlisted tools can be missed; this is not a global negative observation.",
"1g64ptp": "Clipboard format/sequence metadata is unavailable ({failure}). No clipboard data is read. Clipboard-only captures remain unknown.",
hkxk61: "{count} clipboard image-format change(s) in the recent window. Last observed: {time}. An ordinary copied image has the same signal; this does not establish a screenshot. Clipboard contents are never read.",
"1jhq8fd": "Screenshot-folder metadata monitoring is disabled.",
"1fiayoc": "Executable-name metadata monitoring is disabled.",
tac83b: "Clipboard metadata monitoring is off by default. Enable it explicitly to observe only sequence and image-format metadata, never clipboard contents.",
"1qy11yf": "No monitored screenshot folder could be inspected. A folder may not exist yet, access may be denied, or its location may be unavailable. Capture cannot be ruled out.",
"1wban73": "Folder metadata coverage is incomplete or the bounded directory scan reached its limit. Choose a smaller accessible folder. Unread entries and other save locations remain unknown.",
"1ob0y0d": "No new screenshot-like artifact was observed in the monitored folders since the initial baseline during the recent window. Other folders, clipboard-only captures, deleted files and applications without matching names/metadata are outside coverage.",
"9bxb56": "Some executable-name metadata is protected or inaccessible. No allowlisted match was seen among readable names, but the incomplete inventory cannot establish absence. No arguments or window titles are read.",
"11htb4e": "No clipboard change to an image format was observed after the initial baseline in the recent window. Text-only and unsupported formats are outside coverage. No clipboard contents are read."
},
sysw: {
screenshot: "screenshot",
"recording-capable": "recording-capable",
"sharing-capable": "sharing-capable",
"remote-access-capable": "remote-access-capable"
}
});
