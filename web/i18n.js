// Interface text in seven languages, and number and date formatting.
// English is the master table (key → text). Each other language is a block
// of lines in the master's key order: one line per key, with a "## name"
// marker line wherever the key's first segment changes, so that a line
// missing or added shows up at the next marker (the tests check this).
// Placeholders in braces ({name}) are filled in by t().
"use strict";
(function () {
  var LANGUAGES = [
    { code: "en", name: "English", dir: "ltr" },
    { code: "fa", name: "فارسی", dir: "rtl" },
    { code: "es", name: "Español", dir: "ltr" },
    { code: "fr", name: "Français", dir: "ltr" },
    { code: "he", name: "עברית", dir: "rtl" },
    { code: "zh-Hans", name: "简体中文", dir: "ltr" },
    { code: "ja", name: "日本語", dir: "ltr" }
  ];

  var EN = {
    "skip": "Skip to content",
    "loading": "Loading the current evidence…",
    "app.tagline": "What this computer reports about its displays",
    "footer.privacy": "Corvane reads display metadata and a few capture-related clues. It never reads screen contents, clipboard contents, file names or window titles, and it sends nothing off this computer.",
    "nav.label": "Sections",
    "toolbar.label": "Actions",
    "view.overview": "Overview",
    "view.vigilux": "Vigilux gauge",
    "view.displays": "Displays",
    "view.changes": "Changes",
    "view.findings": "Findings",
    "view.timeline": "Timeline and history",
    "view.monitoring": "Capture and system",
    "view.settings": "Settings",
    "mode.label": "Evidence source",
    "mode.demo": "Demo",
    "mode.live": "Live",
    "mode.import": "Import",
    "mode.pending.demo": "Switching to the demo session…",
    "mode.pending.live": "Switching to live mode and reading this computer…",
    "mode.done.demo": "Now showing the simulated demo session.",
    "mode.done.live": "Now showing this computer (live).",
    "banner.demo": "You are looking at a simulated session. Nothing here describes this computer.",
    "banner.live": "You are looking at this computer, as its operating system reports it.",
    "banner.import": "You are looking at saved evidence. It describes the moment it was recorded, not this computer now.",
    "banner.incomplete": "The display list is incomplete: some displays may not be visible to Corvane.",
    "monitor.on": "Monitoring on",
    "monitor.paused": "Monitoring paused",
    "monitor.demo": "No OS monitoring in demo",
    "monitor.import": "No OS monitoring for saved evidence",
    "conn.connecting": "Connecting…",
    "conn.open": "Live updates on",
    "conn.reconnecting": "Reconnecting…",
    "conn.offline": "Core unreachable",
    "conn.stopped": "Updates stopped",
    "action.collect": "Collect now",
    "action.collect.pending": "Collecting…",
    "action.collect.done": "Collection finished.",
    "action.captureRefresh": "Refresh capture clues",
    "action.capture.pending": "Refreshing capture clues…",
    "action.capture.done": "Capture clues refreshed.",
    "action.pause": "Pause monitoring",
    "action.resume": "Resume monitoring",
    "action.pause.done": "Monitoring paused.",
    "action.resume.done": "Monitoring resumed.",
    "action.baseline": "Pin as baseline",
    "action.baselineLong": "Pin the snapshot shown now as the baseline",
    "action.baseline.pending": "Pinning the baseline…",
    "action.baseline.done": "Baseline pinned: later changes are compared with this snapshot.",
    "action.export": "Export session",
    "action.import": "Import file…",
    "action.dismiss": "Dismiss",
    "import.hint": "A session file (JSON) or a raw EDID (hexadecimal text or binary). You can also drop a file anywhere on this page.",
    "import.pending": "Importing {name}…",
    "import.doneSession": "Imported {name}. You are now looking at saved evidence.",
    "import.doneEdid": "Imported the EDID in {name} as one display.",
    "import.refused": "Corvane could not import {name}.",
    "import.empty": "The file is empty.",
    "import.tooLarge": "The file is larger than 16 MiB, the most Corvane accepts.",
    "import.unknownText": "This text file is neither a Corvane session (JSON) nor an EDID written in hexadecimal.",
    "drop.title": "Drop the file to import it",
    "download.done": "Downloaded {name}.",
    "replay.label": "Replay position",
    "replay.prev": "Previous snapshot",
    "replay.next": "Next snapshot",
    "replay.position": "Snapshot {index} of {total}",
    "replay.captured": "recorded {time}",
    "error.auth.title": "This page is no longer connected to Corvane",
    "error.auth.body": "Corvane makes a new access key each time it starts, and this page does not have the current one. Open the 127.0.0.1 address that Corvane printed when it started, or reload this page if Corvane still runs at the same address.",
    "error.stopping.title": "The Corvane core is stopping",
    "error.stopping.body": "It no longer answers. Reload this page once Corvane has started again.",
    "error.reload": "Reload page",
    "error.coreSaid": "Corvane said:",
    "error.network": "Cannot reach the local Corvane core. Is it still running?",
    "error.refused": "Corvane refused this request:",
    "error.download": "The download failed:",
    "error.load": "The dashboard could not load the current state:",
    "value.none": "None",
    "value.null": "(empty)",
    "value.true": "true",
    "value.false": "false",
    "value.yes": "Yes",
    "value.no": "No",
    "value.notReported": "Not reported",
    "value.unknown": "Unknown",
    "unit.ms": "{n} ms",
    "unit.mib": "{n} MiB",
    "list.more": "Show more ({n} hidden)",
    "gauge.title": "Vigilux",
    "gauge.subtitle": "observed-concern score",
    "gauge.outOf100": "out of 100",
    "gauge.notScored": "not scored",
    "gauge.scoreA11y": "Vigilux observed-concern score: {score} out of 100",
    "gauge.noScoreA11y": "Vigilux: no score, because no capture-related check could run",
    "gauge.threshold": "Marker: review threshold at {n}",
    "gauge.meaningTitle": "What this number means:",
    "gauge.meaning": "how much capture-related concern the available checks observed. It is not a probability, not a clearance and not a verdict about anyone. Checks that could not run count as unknown, never as “nothing happening”.",
    "gauge.dashed": "The dashed arc marks simulated evidence.",
    "gauge.dotted": "The dotted arc marks saved evidence.",
    "gauge.coverage": "{checked} of {total} features could be checked; {partial} only in part.",
    "gauge.features": "The five features",
    "gauge.more": "How this score is worked out",
    "level.unknown": "Coverage incomplete",
    "level.unknown.summary": "No capture-related signals were seen by the checks that could run. What could not be checked stays unknown.",
    "level.quiet": "No signals observed",
    "level.quiet.summary": "The available checks were quiet when sampled. Capture can still be missed.",
    "level.review": "Review suggested",
    "level.review.summary": "Indirect capture-related clues were observed. Look at where they come from and at their limits.",
    "level.attention": "Signals need review",
    "level.attention.summary": "Capture-related observations need a look. They do not show intent or misconduct.",
    "level.demo": "Simulated signals",
    "level.demo.summary": "These signals are simulated. They do not describe this computer.",
    "level.historical": "Historical evidence",
    "level.historical.summary": "This gauge describes saved evidence, not the computer as it is now.",
    "level.paused": "Monitoring paused",
    "level.paused.summary": "Monitoring is paused. Resume it to update the capture-related signals.",
    "level.stale": "Sample is out of date",
    "level.stale.summary": "The sample is too old or its time cannot be checked. Refresh before relying on it.",
    "feature.screenshot": "Screenshots",
    "feature.recording": "Screen recording",
    "feature.screen_sharing": "Screen sharing",
    "feature.mirroring": "Mirroring",
    "feature.remote_session": "Remote session",
    "feature.partial": "partly checked",
    "obs.status.confirmed": "Confirmed",
    "obs.status.indicator": "Indicator",
    "obs.status.not_observed": "Not observed",
    "obs.status.unavailable": "Unknown",
    "obs.status.confirmed.hint": "Seen directly by a collector; applies only to that one observation.",
    "obs.status.indicator.hint": "An indirect clue, not proof of capture.",
    "obs.status.not_observed.hint": "The check ran and saw nothing at that moment.",
    "obs.status.unavailable.hint": "No information: the check could not run. This never means absent.",
    "obs.kind.screenshot": "Screenshots",
    "obs.kind.recording": "Screen recording",
    "obs.kind.screen_sharing": "Screen sharing",
    "obs.kind.mirroring": "Mirroring",
    "obs.kind.remote_session": "Remote session",
    "obs.kind.screenshot_artifact": "New screenshot-like image files",
    "obs.kind.screenshot_process": "Screenshot tools by name",
    "obs.kind.recording_process": "Recording-capable apps by name",
    "obs.kind.sharing_process": "Sharing-capable apps by name",
    "obs.kind.remote_process": "Remote-access apps by name",
    "obs.kind.clipboard_image": "Image formats on the clipboard",
    "confidence.low": "low",
    "confidence.medium": "medium",
    "confidence.high": "high",
    "severity.warning": "Warning",
    "severity.info": "Note",
    "prov.demo": "synthetic (demo)",
    "prov.live": "read live",
    "prov.cached": "cached copy",
    "prov.imported": "imported",
    "source.demo": "Demo",
    "source.live": "Live",
    "source.import": "Imported",
    "dstatus.connected": "Connected",
    "dstatus.disconnected": "Disconnected",
    "dstatus.unknown": "Status unknown",
    "cmp.added": "Added",
    "cmp.removed": "Removed",
    "cmp.changed": "Changed",
    "cmp.unchanged": "Unchanged",
    "event.connection": "Connected",
    "event.disconnection": "Disconnected",
    "event.profile_added": "Profile added",
    "event.profile_removed": "Profile removed",
    "event.profile_update": "EDID changed",
    "event.settings_change": "Settings changed",
    "event.topology_change": "Layout changed",
    "event.virtual_display": "Virtual display",
    "event.observation": "Observation",
    "event.session_start": "Session started",
    "event.collector_error": "Collector problem",
    "event.session_import": "Imported",
    "rule.malformed_edid": "EDID fails its checks",
    "rule.duplicate_identity": "Displays share one identity",
    "rule.virtual_display": "Virtual display reported",
    "rule.preferred_mode_mismatch": "Active mode differs from the preferred one",
    "rule.live_vs_cache_mismatch": "Live and cached EDID differ",
    "rule.baseline_change": "Differs from the baseline",
    "rule.observation": "Capture-related observation",
    "glance.title": "At a glance",
    "glance.snapshot": "Snapshot recorded",
    "glance.platform": "Platform",
    "glance.displays": "Displays",
    "glance.displaysValue": "{n} reported, {connected} connected",
    "glance.inventory": "Display list",
    "glance.inventoryComplete": "complete",
    "glance.inventoryIncomplete": "incomplete: displays may be missing",
    "glance.baseline": "Baseline",
    "glance.noBaseline": "None pinned yet",
    "glance.changes": "Since the baseline",
    "glance.changesValue": "{added} added, {removed} removed, {changed} changed",
    "glance.findings": "Findings",
    "glance.findingsValue": "{n} in total, {warnings} warnings",
    "glance.noFindings": "None",
    "glance.events": "Timeline events",
    "glance.errors": "Collection problems",
    "glance.errorsValue": "{n} reported",
    "displays.title": "Displays in this snapshot",
    "displays.none": "No displays were reported in this snapshot.",
    "displays.noneIncomplete": "The display list is incomplete, so there may be displays that the system did not show to Corvane. This does not mean there are none.",
    "displays.noneComplete": "The system reported a complete list with no displays in it.",
    "displays.jump": "Go to display:",
    "display.primary": "Primary",
    "display.virtual": "Virtual",
    "display.mirrors": "Mirrors {name}",
    "display.cachedBadge": "Last known copy",
    "display.cachedNote": "This record is a cached copy: the last thing known about this display, not a current reading.",
    "display.noMode": "No active mode reported",
    "display.hz": "{n} Hz",
    "display.scale": "Scale",
    "display.rotation": "Rotation",
    "display.degrees": "{n}°",
    "display.position": "Position",
    "display.positionValue": "x {x}, y {y}",
    "display.noPosition": "No position reported",
    "display.recordFrom": "Record: {value}",
    "display.edidFrom": "EDID: {value}",
    "display.edidValid": "EDID passes its checks",
    "display.edidInvalid": "EDID fails its checks",
    "display.edidNone": "No EDID",
    "display.details": "Details and EDID",
    "display.reported": "What the system reports",
    "display.virtualUnknown": "No hint either way",
    "display.metadata": "Collector details ({n})",
    "f.id": "Identifier",
    "f.name": "Name",
    "f.connection": "Connection",
    "f.status": "Connection status",
    "f.provenance": "Record comes from",
    "f.edid_provenance": "EDID comes from",
    "f.source": "Reported by",
    "f.primary": "Primary display",
    "f.virtual": "Virtual display",
    "f.mirrors": "Mirrors",
    "f.settings": "Active settings",
    "f.settings.width": "Width (pixels)",
    "f.settings.height": "Height (pixels)",
    "f.settings.refresh_hz": "Refresh rate (Hz)",
    "f.settings.scale": "Scale",
    "f.settings.rotation": "Rotation (degrees)",
    "f.bounds": "Position and size",
    "f.bounds.x": "Left edge (x)",
    "f.bounds.y": "Top edge (y)",
    "f.bounds.width": "Width on the desktop",
    "f.bounds.height": "Height on the desktop",
    "f.identity": "EDID identity",
    "f.identity.manufacturer": "Manufacturer code",
    "f.identity.product_code": "Product code",
    "f.identity.serial": "Serial number (number)",
    "f.identity.serial_text": "Serial number (text)",
    "f.identity.name": "Name in the EDID",
    "f.identity.manufacture_week": "Week of manufacture",
    "f.identity.manufacture_year": "Year",
    "f.capabilities": "EDID capabilities",
    "f.capabilities.edid_version": "EDID version",
    "f.capabilities.digital": "Input",
    "f.capabilities.width_cm": "Screen width (cm)",
    "f.capabilities.height_cm": "Screen height (cm)",
    "f.capabilities.gamma": "Gamma",
    "f.capabilities.aspect_ratio": "Aspect ratio",
    "f.capabilities.bits_per_channel": "Colour depth (bits per channel)",
    "f.capabilities.interface": "Interface",
    "f.capabilities.range_limits": "Supported ranges",
    "f.capabilities.preferred_timing": "Preferred timing",
    "f.capabilities.preferred_timing.refresh_hz": "Preferred refresh rate (Hz)",
    "f.capabilities.detailed_timings": "Detailed timings",
    "f.capabilities.standard_timings": "Standard timings",
    "f.capabilities.extensions": "Extension blocks",
    "edid.title": "EDID profile",
    "edid.none": "No raw EDID was reported for this display.",
    "edid.noneHint": "That does not mean the display has none: the system may not expose it.",
    "edid.valid": "Passes its checks",
    "edid.invalid": "Fails its checks",
    "edid.validMeaning": "Only the structural checks Corvane makes; not a certificate and not proof of real hardware.",
    "edid.size": "Size",
    "edid.sizeValue": "{bytes} bytes in {blocks} blocks",
    "edid.declared": "Extension blocks announced",
    "edid.sha": "SHA-256",
    "edid.download": "Download raw EDID",
    "edid.errors": "Problems ({n})",
    "edid.warnings": "Warnings ({n})",
    "edid.identity": "Identity",
    "edid.made": "Made",
    "edid.week": "week {n}",
    "edid.yearType.model": "model year",
    "edid.yearType.manufacture": "year of manufacture",
    "edid.capabilities": "Capabilities",
    "edid.digital": "Digital",
    "edid.analog": "Analogue",
    "edid.screenSize": "Screen size",
    "edid.cm": "{w} × {h} cm",
    "edid.range": "vertical {vmin}–{vmax} Hz, horizontal {hmin}–{hmax} kHz, up to {clock} MHz",
    "edid.timings": "Timings",
    "edid.timingNote": "Timings are what the display says it can do; the active mode above is what the system uses now.",
    "edid.timingKind": "Kind",
    "edid.resolution": "Resolution",
    "edid.refresh": "Refresh (Hz)",
    "edid.clock": "Pixel clock (MHz)",
    "edid.preferred": "Preferred",
    "edid.detailed": "Detailed",
    "edid.standard": "Standard",
    "edid.ctaTiming": "Extension {n}",
    "edid.interlaced": "(interlaced)",
    "edid.noTimings": "No timings in this profile.",
    "edid.checksums": "Checksums",
    "edid.block": "Block {n}",
    "edid.checksumOk": "correct",
    "edid.checksumBad": "wrong (sum {sum})",
    "edid.extensions": "Extension blocks",
    "edid.noExtensions": "No extension blocks.",
    "edid.extMeta": "tag {tag}, revision {rev}",
    "edid.cta": "Basic audio: {audio} · YCbCr 4:4:4: {y444} · YCbCr 4:2:2: {y422}",
    "edid.hdr": "HDR transfer functions: {list}",
    "edid.notDecoded": "Kept as it is; Corvane does not decode this kind of block.",
    "edid.dataBlock": "Data block",
    "edid.length": "Length",
    "edid.content": "Content",
    "edid.vics": "Video codes: {list} (* native)",
    "edid.rawHex": "Raw bytes (hexadecimal)",
    "hex.label": "EDID bytes in hexadecimal, 16 per row",
    "hex.was": "Byte {offset}, was {before}",
    "hex.partial": "Showing {shown} of {total} bytes: only the rows with changes.",
    "hex.empty": "No bytes.",
    "layout.title": "Desktop layout",
    "layout.a11y": "Drawing of the desktop layout with {n} displays, to scale",
    "layout.none": "Nothing to draw.",
    "layout.noneBounds": "No display in this snapshot reported a position on the desktop.",
    "layout.note": "Drawn to scale from the positions the system reports, in desktop coordinates. They may differ from where the screens physically stand.",
    "layout.item": "at x {x}, y {y}, {w} × {h}",
    "layout.mirrorKey": "Mirror (hatched)",
    "layout.skipped": "Not drawn because no position was reported:",
    "changes.against": "Compared with the baseline",
    "changes.baseline": "Baseline recorded",
    "changes.noBaseline": "No baseline is pinned, so there is nothing to compare with yet.",
    "changes.explain": "The baseline is the snapshot everything is compared with. Pin a new one when the current state is the one you want to keep as the reference.",
    "changes.summary": "Summary",
    "changes.count.added": "displays added",
    "changes.count.removed": "displays removed",
    "changes.count.changed": "displays changed",
    "changes.count.byte_changes": "EDID bytes differ",
    "changes.details": "Differences",
    "changes.none": "No differences from the baseline.",
    "changes.noneHint": "Every display reads the same as in the baseline.",
    "changes.unchanged": "Unchanged: {list}",
    "changes.fieldsTitle": "Changed fields ({n})",
    "changes.fieldsCaption": "Changed fields of {name}",
    "changes.field": "Field",
    "changes.before": "Baseline",
    "changes.after": "Now",
    "changes.noFields": "No readable field changed; only raw bytes differ.",
    "changes.bytes": "Raw EDID bytes that differ ({n})",
    "changes.bytesHint": "Marked bytes differ from the baseline; point at one to see its old value.",
    "changes.bytesAdded": "The display is new, so every byte counts as a change.",
    "changes.bytesRemoved": "The display is gone; these are its bytes in the baseline.",
    "changes.byteList": "List of differing bytes",
    "changes.byteLine": "byte {offset}: {before} → {after}",
    "changes.wholeAdded": "This display is not in the baseline: everything about it is new.",
    "changes.wholeRemoved": "This display was in the baseline and is not reported now.",
    "findings.summary": "{n} findings: {warnings} warnings and {notes} notes.",
    "findings.explain": "Findings are explainable patterns in the metadata. Each one names the rule behind it and the evidence; none of them says anything about anyone's intent.",
    "findings.none": "No findings for this snapshot.",
    "findings.noneHint": "Findings only describe patterns in the metadata. Having none is not a guarantee of anything.",
    "findings.disabled": "Rules switched off: {list}.",
    "findings.manage": "Change in Settings",
    "findings.confidence": "Confidence: {value}",
    "findings.evidence": "Evidence",
    "findings.rule": "Rule:",
    "findings.displays": "Displays:",
    "timeline.chart": "Events over time",
    "timeline.chartNone": "No events to chart.",
    "timeline.chartA11y": "Bar chart: {n} events between {from} and {to}; at most {peak} in one interval",
    "timeline.chartNote": "From {from} to {to}.",
    "timeline.events": "Timeline ({n} events)",
    "timeline.order": "Newest first.",
    "timeline.none": "No events yet.",
    "timeline.noneHint": "Events appear when a snapshot differs from the one before it.",
    "timeline.display": "Display:",
    "timeline.snapshot": "Snapshot:",
    "history.title": "Saved snapshots ({n})",
    "history.none": "No saved snapshots.",
    "history.explain": "Loading a saved snapshot switches to Import mode and shows it as both the current snapshot and the baseline.",
    "history.captured": "Recorded",
    "history.source": "Source",
    "history.displays": "Displays",
    "history.snapshot": "Snapshot",
    "history.action": "Action",
    "history.current": "shown now",
    "history.baseline": "baseline",
    "history.load": "Load snapshot",
    "history.loadA11y": "(recorded {time})",
    "history.loading": "Loading the snapshot…",
    "history.loaded": "Snapshot loaded as saved evidence.",
    "vigilux.how": "How the score is worked out",
    "vigilux.howText": "Each of the five features adds the weight of its strongest positive observation; the sum is capped at 100. A feature without a positive observation adds 0, whether it was checked or not, so always read the score together with its coverage.",
    "vigilux.meaning": "Meaning:",
    "vigilux.aggregation": "Aggregation:",
    "vigilux.weightsCaption": "Weights in use",
    "vigilux.feature": "Feature",
    "vigilux.contributes": "Adds now",
    "vigilux.total": "Score (capped at 100); review threshold {n}",
    "vigilux.signals": "Signals ({n})",
    "vigilux.noSignals": "No positive signals.",
    "vigilux.noSignalsHint": "Only the checks that could run saw nothing; checks that could not run stay unknown.",
    "vigilux.weight": "weight {n}",
    "vigilux.source": "Source: {source} · confidence {confidence}",
    "vigilux.features": "Features and their observations",
    "vigilux.status": "Status",
    "vigilux.checked": "Checked",
    "vigilux.observations": "Observations",
    "vigilux.staleRow": "out of date, was {status}",
    "vigilux.coverage": "Coverage and age",
    "vigilux.checkedCount": "Features checked",
    "vigilux.ofTotal": "{n} of {total}",
    "vigilux.partialCount": "Checked only in part",
    "vigilux.unavailableCount": "Could not be checked",
    "vigilux.complete": "Coverage complete",
    "vigilux.age": "Age of the sample",
    "vigilux.maxAge": "Out of date after",
    "vigilux.displayAge": "Age of the display list",
    "vigilux.displayStale": "Display list out of date",
    "vigilux.current": "Current live sample",
    "vigilux.limitations": "Limitations",
    "watcher.title": "Display event watcher",
    "watcher.active": "Watching for display events",
    "watcher.inactive": "Not watching",
    "capture.title": "Capture clue monitor",
    "capture.running": "Sampling",
    "capture.notRunning": "Not sampling",
    "capture.enabled": "Switched on",
    "capture.disabled": "Switched off",
    "capture.last": "Last sample",
    "capture.never": "No sample yet",
    "capture.every": "Sampling interval",
    "capture.folders": "Folders watched",
    "capture.checks": "Checks in the last sample",
    "capture.samples": "Samples taken",
    "capture.sampleMs": "Last sample took",
    "capture.entries": "Folder entries read",
    "capture.processComplete": "App list complete",
    "capture.unreadable": "Unreadable app entries",
    "observations.title": "Observations in this snapshot ({n})",
    "observations.kind": "Check",
    "observations.evidence": "Evidence",
    "observations.source": "Source",
    "observations.confidence": "confidence {value}",
    "observations.none": "No observations.",
    "coverage.title": "Coverage and collection problems",
    "coverage.feature": "Area",
    "coverage.detail": "Detail",
    "coverage.none": "The collector reported no coverage rows.",
    "errors.title": "Problems while collecting",
    "errors.none": "No collection problems were reported.",
    "resources.title": "Resources used by Corvane",
    "resources.snapshots": "Snapshots stored",
    "resources.blobs": "Distinct EDID profiles stored",
    "resources.storage": "Database size",
    "resources.cpu": "Processor use",
    "resources.memory": "Memory",
    "resources.collection": "Last full collection took",
    "resources.deduplicated": "Identical readings not stored again",
    "resources.uptime": "Running for",
    "resources.note": "Figures of the Corvane program itself; this browser is not included.",
    "prefs.title": "Interface",
    "prefs.explain": "These choices apply at once and are saved with Corvane's settings.",
    "prefs.language": "Language",
    "prefs.theme": "Theme",
    "prefs.contrast": "Contrast",
    "prefs.textScale": "Text size",
    "prefs.motion": "Reduce motion",
    "prefs.system": "As the system",
    "prefs.light": "Light",
    "prefs.dark": "Dark",
    "prefs.normal": "Normal",
    "prefs.high": "High",
    "prefs.motionOn": "Yes",
    "prefs.motionOff": "No",
    "prefs.underline": "Underline all links",
    "prefs.saved": "Interface choices saved.",
    "cfg.title": "Configuration",
    "cfg.explain": "These settings steer collection, history, the findings rules and the Vigilux gauge. Only the values you change are sent; Corvane checks each one and explains any it refuses.",
    "cfg.group.collection": "Collection and history",
    "cfg.group.rules": "Findings rules",
    "cfg.group.capture": "Capture clues",
    "cfg.group.readiness": "Vigilux gauge",
    "cfg.poll_seconds": "Full collection interval (seconds)",
    "cfg.poll_seconds.hint": "How often all displays are read when no display event arrives. {min} to {max}.",
    "cfg.retention_days": "Keep history for (days)",
    "cfg.retention_days.hint": "Older snapshots and events are deleted. {min} to {max}.",
    "cfg.max_snapshots": "Most snapshots kept",
    "cfg.max_snapshots.hint": "{min} to {max}.",
    "cfg.max_events": "Most events kept",
    "cfg.max_events.hint": "{min} to {max}.",
    "cfg.disabled_rules": "Rules switched off",
    "cfg.disabled_rules.hint": "Findings of a ticked rule are not shown.",
    "cfg.disabled_rules.extra": "Also switched off (not known to this page): {list}",
    "cfg.refresh_tolerance_hz": "Refresh-rate tolerance (Hz)",
    "cfg.refresh_tolerance_hz.hint": "Differences up to this much do not count as a mode mismatch. {min} to {max}, fractions allowed.",
    "cfg.preferred_mode_tolerance_px": "Size tolerance (pixels)",
    "cfg.preferred_mode_tolerance_px.hint": "Differences up to this much do not count as a mode mismatch. {min} to {max}.",
    "cfg.capture_enabled": "Look for capture clues at all",
    "cfg.capture_enabled.hint": "When off, every capture-related check is reported as unknown.",
    "cfg.capture_watch_files": "Watch for new screenshot-like files",
    "cfg.capture_watch_files.hint": "Only counts files; names and contents are never kept.",
    "cfg.capture_processes": "Look for known capture and sharing apps",
    "cfg.capture_processes.hint": "Compares running program names with fixed lists.",
    "cfg.capture_clipboard": "Watch the clipboard for image formats",
    "cfg.capture_clipboard.hint": "Only whether an image format appears; the content is never read.",
    "cfg.capture_poll_seconds": "Capture sampling interval (seconds)",
    "cfg.capture_poll_seconds.hint": "{min} to {max}.",
    "cfg.capture_recent_seconds": "Clues stay visible for (seconds)",
    "cfg.capture_recent_seconds.hint": "{min} to {max}.",
    "cfg.capture_directories": "Screenshot folders to watch",
    "cfg.capture_directories.hint": "One folder per line, absolute or starting with ~/. At most eight. Empty means the system's usual screenshot folders.",
    "cfg.readiness_attention_threshold": "Review threshold",
    "cfg.readiness_attention_threshold.hint": "Scores from this value up read “Signals need review”. Whole number, {min} to {max}.",
    "cfg.readiness_stale_seconds": "Sample out of date after (seconds)",
    "cfg.readiness_stale_seconds.hint": "Whole number, {min} to {max}.",
    "cfg.readiness_weights": "Weights",
    "cfg.readiness_weights.hint": "What the strongest observation of each feature adds to the score. Whole numbers from 1 to 100.",
    "cfg.save": "Save configuration",
    "cfg.revert": "Undo my edits",
    "cfg.saved": "Configuration saved.",
    "cfg.nothing": "Nothing changed, so nothing was sent.",
    "cfg.failed": "Nothing was saved.",
    "cfg.refused": "Corvane refused this value:"
  };

  var PACKED = {};
/*PACKED*/

  var KEYS = Object.keys(EN);
  var tables = { en: EN };
  var current = "en";
  var formatters = {};

  function group(key) { return key.split(".")[0]; }

  // Unpacks one language block against the master key order. A block whose
  // markers do not line up is not trusted past the first mismatch: the rest
  // falls back to English rather than showing text under the wrong key.
  function unpack(code) {
    var table = {};
    var lines = PACKED[code].split("\n");
    var k = 0;
    var previous = null;
    for (var i = 0; i < lines.length && k < KEYS.length; i++) {
      var line = lines[i];
      if (line === "") continue;
      if (line.slice(0, 3) === "## ") {
        previous = line.slice(3);
        if (previous !== group(KEYS[k])) break;
        continue;
      }
      if (previous !== group(KEYS[k])) break;
      table[KEYS[k]] = line;
      k += 1;
      if (k < KEYS.length && group(KEYS[k]) !== previous) previous = null;
    }
    return table;
  }

  function table(code) {
    if (!tables[code]) tables[code] = PACKED[code] ? unpack(code) : {};
    return tables[code];
  }

  function t(key, params) {
    var text = table(current)[key];
    if (text === undefined) text = EN[key];
    if (text === undefined) return key;
    if (!params) return text;
    return text.replace(/\{(\w+)\}/g, function (all, name) {
      return Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : all;
    });
  }

  function locale() { return current; }

  function formatter(kind, options) {
    var id = current + "|" + kind + "|" + JSON.stringify(options || {});
    if (!formatters[id]) {
      formatters[id] = kind === "date" ? new Intl.DateTimeFormat(locale(), options) :
        kind === "relative" ? new Intl.RelativeTimeFormat(locale(), options) :
        new Intl.NumberFormat(locale(), options);
    }
    return formatters[id];
  }

  function number(value, options) {
    if (typeof value !== "number" || !isFinite(value)) return String(value);
    return formatter("number", options || { maximumFractionDigits: 3 }).format(value);
  }

  function dateTime(iso) {
    var ms = Date.parse(iso);
    if (!isFinite(ms)) return String(iso);
    return formatter("date", { dateStyle: "medium", timeStyle: "medium" }).format(new Date(ms));
  }

  function time(iso) {
    var ms = Date.parse(iso);
    if (!isFinite(ms)) return String(iso);
    return formatter("date", { hour: "2-digit", minute: "2-digit", second: "2-digit" }).format(new Date(ms));
  }

  function relative(seconds) {
    var abs = Math.abs(seconds);
    var units = [[60, "second", 1], [3600, "minute", 60], [86400, "hour", 3600], [Infinity, "day", 86400]];
    for (var i = 0; i < units.length; i++) {
      if (abs < units[i][0] || i === units.length - 1) {
        return formatter("relative", { numeric: "auto" }).format(Math.round(seconds / units[i][2]), units[i][1]);
      }
    }
    return "";
  }

  function duration(seconds) {
    if (typeof seconds !== "number" || !isFinite(seconds)) return String(seconds);
    var units = [[90, "second", 1], [5400, "minute", 60], [172800, "hour", 3600], [Infinity, "day", 86400]];
    for (var i = 0; i < units.length; i++) {
      if (seconds < units[i][0]) {
        return formatter("number", { style: "unit", unit: units[i][1], unitDisplay: "long", maximumFractionDigits: 1 })
          .format(seconds / units[i][2]);
      }
    }
    return "";
  }

  function bytes(value) {
    if (typeof value !== "number" || !isFinite(value)) return String(value);
    var unit = value < 1000 ? ["byte", 1] : value < 1e6 ? ["kilobyte", 1e3] : ["megabyte", 1e6];
    return formatter("number", { style: "unit", unit: unit[0], maximumFractionDigits: 1 }).format(value / unit[1]);
  }

  function setLanguage(code) {
    var known = LANGUAGES.some(function (l) { return l.code === code; });
    current = known ? code : "en";
  }

  function dir() {
    for (var i = 0; i < LANGUAGES.length; i++) if (LANGUAGES[i].code === current) return LANGUAGES[i].dir;
    return "ltr";
  }

  window.CorvaneI18n = {
    LANGUAGES: LANGUAGES,
    KEYS: KEYS,
    t: t,
    has: function (key) { return Object.prototype.hasOwnProperty.call(EN, key); },
    missing: function (code) {
      var tab = table(code);
      return KEYS.filter(function (k) { return tab[k] === undefined; });
    },
    setLanguage: setLanguage,
    language: function () { return current; },
    dir: dir,
    number: number,
    dateTime: dateTime,
    time: time,
    relative: relative,
    duration: duration,
    bytes: bytes
  };
})();
