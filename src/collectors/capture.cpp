/*
 * Samples metadata that hints at screen capture: changed files in screenshot folders, names of
 * running programs and the clipboard's sequence number. sample decides whether a run is due, drops
 * state that changed settings made stale, runs the enabled probes and stores their rows; apply
 * merges those rows into a snapshot and state reports the counters. File and clipboard findings
 * become timed events in the shared recent_ list, and their rows are counted from it, while
 * process rows describe the current sample alone. The first look at a folder or the clipboard is
 * normally a baseline and raises no event.
 */
#include "collectors/capture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>

#include "collectors/base.h"
#include "util/path_text.h"
#include "util/text.h"
#include "util/timestamp.h"
#include "util/unicode.h"
#include "util/value_text.h"

namespace corvane {

namespace {

// Limits how often the folder list is resolved again. Changed directory settings do not wait for
// it, because reset_files forgets the last refresh.
constexpr double DIRECTORY_REFRESH_SECONDS = 60.0;
// After this time a folder is listed again even with unchanged stamps: rewriting an existing file
// changes that file's own times but need not touch those of its folder.
constexpr double FOLDER_RESCAN_SECONDS = 60.0;

constexpr const char* UNAVAILABLE_SOURCE = "Corvane metadata monitor";
constexpr const char* PROCESS_SOURCE = "Allowlisted executable basenames only";
constexpr const char* CLIPBOARD_SOURCE = "Clipboard change sequence and image-format availability only";

constexpr const char* DISABLED_EVIDENCE =
    "Capture-related metadata monitoring is disabled. No absence of capture can be inferred.";
constexpr const char* FILES_OFF_EVIDENCE = "Screenshot-folder metadata monitoring is disabled.";
constexpr const char* PROCESSES_OFF_EVIDENCE = "Executable-name metadata monitoring is disabled.";
constexpr const char* CLIPBOARD_OFF_EVIDENCE =
    "Clipboard metadata monitoring is off by default. Enable it explicitly to observe only sequence and "
    "image-format metadata, never clipboard contents.";
constexpr const char* NO_FOLDER_EVIDENCE =
    "No monitored screenshot folder could be inspected. A folder may not exist yet, access may be denied, or its "
    "location may be unavailable. Capture cannot be ruled out.";
constexpr const char* INCOMPLETE_FOLDER_EVIDENCE =
    "Folder metadata coverage is incomplete or the bounded directory scan reached its limit. Choose a smaller "
    "accessible folder. Unread entries and other save locations remain unknown.";
constexpr const char* NO_ARTIFACT_EVIDENCE =
    "No new screenshot-like artifact was observed in the monitored folders since the initial baseline during the "
    "recent window. Other folders, clipboard-only captures, deleted files and applications without matching "
    "names/metadata are outside coverage.";
constexpr const char* PARTIAL_PROCESS_EVIDENCE =
    "Some executable-name metadata is protected or inaccessible. No allowlisted match was seen among readable "
    "names, but the incomplete inventory cannot establish absence. No arguments or window titles are read.";
constexpr const char* STATE_DETAIL =
    "Metadata-only checks. Known app presence and file/clipboard signals are indirect; missing signals cannot "
    "certify a clean proctored environment.";

// Replaces the id that observation takes from the kind. apply recognises this monitor's old rows
// by the "activity:" prefix, so a row without it would pile up with every merge.
Json activity_row(std::string_view kind, std::string_view status, std::string_view evidence, std::string_view source,
                  std::string_view confidence = "low") {
    Json row = observation(kind, status, evidence, source, confidence);
    set_member(row, "id", "activity:" + std::string(kind));
    return row;
}

Json unavailable_row(std::string_view kind, std::string_view evidence) {
    return activity_row(kind, "unavailable", evidence, UNAVAILABLE_SOURCE, "low");
}

// The short name of a failure's kind, as evidence texts name it; never its message.
std::string failure_kind(std::exception_ptr failure) {
    // Rethrowing lets the handlers sort the failure by type. The specific ones must come before
    // std::exception, which would otherwise catch system_error and bad_alloc too; a
    // filesystem_error is a system_error and so reads "OSError". The pointer must not be null,
    // which holds for callers inside a catch block.
    try {
        std::rethrow_exception(failure);
    } catch (const TelemetryUnavailable&) {
        return "TelemetryUnavailable";
    } catch (const ValueError&) {
        return "ValueError";
    } catch (const std::system_error&) {
        return "OSError";
    } catch (const std::bad_alloc&) {
        return "MemoryError";
    } catch (const std::exception&) {
        return "RuntimeError";
    } catch (...) {
        return "Exception";
    }
}

bool is_ascii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

const Regex& screenshot_name() {
    static const Regex pattern(SCREENSHOT_NAME_PATTERN, /*caseless=*/true);
    return pattern;
}

bool has_image_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // Rejects names without a real extension: "shot" has no dot, ".png" is a bare hidden name and
    // "shot." ends in the dot. For "a.b.PNG" the last dot counts and the folded extension is
    // ".png", dot included, which is the form the list must hold.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const std::string_view extension = name.substr(dot);
    // Case folding of ASCII is lower-casing; only other text needs the full fold.
    const std::string folded = is_ascii(extension) ? ascii_lower(extension) : casefold(extension);
    return std::find(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end(), folded) != IMAGE_EXTENSIONS.end();
}

// The names must be lower-case ASCII, since they are compared with case-folded names and cut by
// bytes. Matching is on whole names, hence separate entries such as "zoom" and "zoom.exe". The
// order of the kinds fixes the order of the process rows.
const std::vector<ProcessKind>& process_kinds() {
    static const std::vector<ProcessKind> kinds = {
        {"screenshot_process",
         "screenshot",
         {"grim", "maim", "ksnip", "scrot", "flameshot", "spectacle", "screenshot", "screencapture",
          "screencaptureui", "sharex.exe", "snipaste.exe", "gnome-screenshot", "snippingtool.exe",
          "screenclippinghost.exe"}},
        {"recording_process",
         "recording-capable",
         {"obs", "kazam", "kooha", "vokoscreenng", "recordmydesktop", "simplescreenrecorder", "obs32.exe",
          "obs64.exe", "obs-studio", "wf-recorder", "wl-screenrec", "screenrec.exe", "screentogif.exe",
          "quicktime player"}},
        {"sharing_process",
         "sharing-capable",
         {"zoom", "slack", "teams", "webex", "discord", "msteams", "zoom.us", "zoom.exe", "slack.exe", "teams.exe",
          "webex.exe", "discord.exe", "msteams.exe", "ms-teams.exe", "microsoft teams"}},
        {"remote_process",
         "remote-access-capable",
         {"anydesk", "remmina", "rustdesk", "xfreerdp", "teamviewer", "mstsc.exe", "anydesk.exe", "rustdesk.exe",
          "screen sharing", "teamviewer.exe"}},
    };
    return kinds;
}

std::vector<std::pair<std::string, std::vector<std::string>>> matched_processes(const std::set<std::string>& names,
                                                                                std::size_t name_cut) {
    std::set<std::string> normal;
    // Names that may have been cut short by their source, normalised.
    std::set<std::string> cut;
    for (const std::string& name : names) {
        std::string text = name;
        // Both separators are handled on every platform: "C:\Tools\OBS64.EXE" becomes "obs64.exe"
        // after the cut at the last slash and the folding.
        std::replace(text.begin(), text.end(), '\\', '/');
        const std::size_t slash = text.rfind('/');
        if (slash != std::string::npos) text.erase(0, slash + 1);
        text = casefold(text);
        // Measures the name as the source gave it, before the path was removed, because that is
        // the text that may have been cut. A name of exactly this length may also be whole, so it
        // goes into both sets; cut takes its copy first because the next line moves text away.
        if (name_cut != 0 && name.size() == name_cut) cut.insert(text);
        normal.insert(std::move(text));
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    for (const ProcessKind& kind : process_kinds()) {
        std::vector<std::string> found;
        for (std::string_view allowed : kind.names) {
            // With name_cut 15, "simplescreenrecorder" may arrive as "simplescreenrec". That is no
            // whole match, but it equals the first 15 bytes of the allowed name, which is longer
            // than the limit, so the full allowed name is reported.
            const bool whole = normal.count(std::string(allowed)) != 0;
            // Allowlisted names are ASCII, so their first name_cut bytes are a
            // whole number of characters.
            const bool started =
                !cut.empty() && allowed.size() > name_cut && cut.count(std::string(allowed.substr(0, name_cut))) != 0;
            if (whole || started) found.emplace_back(allowed);
        }
        // Byte order of UTF-8 text is code-point order.
        std::sort(found.begin(), found.end());
        // A kind without matches still gets its entry, so that the result lines up by index with
        // process_kinds, as probe_processes relies on.
        result.emplace_back(std::string(kind.kind), std::move(found));
    }
    return result;
}

CaptureMonitor::CaptureMonitor(CaptureSettings settings, std::shared_ptr<Probe> probe, MonotonicClock clock)
    : configured_(std::move(settings)), probe_(std::move(probe)), clock_(std::move(clock)) {
    // An empty clock falls back to steady seconds. Ages and intervals are differences of ticks, so
    // the origin does not matter, but a clock that jumps would expire events early or hold back
    // samples.
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

// Collects the settings whose change makes a sample due at once. The poll interval and the recent
// window are left out: they are read straight from configured_, so changing them discards no
// baseline.
CaptureMonitor::Settings CaptureMonitor::read_settings() const {
    return {configured_.enabled, configured_.watch_files, configured_.processes, configured_.clipboard,
            configured_.directories};
}

Probe& CaptureMonitor::probe() {
    if (!probe_) probe_ = std::make_shared<PlatformProbe>();
    return *probe_;
}

void CaptureMonitor::add_event(RecentEvent event) {
    // Events are appended in time order and dropped from the front, so the last match in recent_
    // is the newest; the row builders depend on this.
    recent_.push_back(std::move(event));
    while (recent_.size() > MAX_RECENT_EVENTS) recent_.pop_front();
}

// With states and known files gone, the next listing of an existing folder is a baseline again.
// Clipboard events share recent_ and must survive, so the list is filtered by kind instead of
// cleared.
void CaptureMonitor::reset_files() {
    directories_.clear();
    directory_states_.clear();
    known_files_.clear();
    last_directory_refresh_.reset();
    directory_issue_.reset();
    std::erase_if(recent_, [](const RecentEvent& e) { return e.kind == EventKind::Screenshot; });
}

void CaptureMonitor::reset_clipboard() {
    // Without a stored sequence the next reading serves as the baseline and cannot raise an event.
    clipboard_sequence_.reset();
    std::erase_if(recent_, [](const RecentEvent& e) { return e.kind == EventKind::Clipboard; });
}

bool CaptureMonitor::sample(const CaptureSettings& settings, bool force) {
    configured_ = settings;
    return sample(force);
}

// Returns true when the rows or the coverage differ from the last sample, and false when they are
// equal or no sample was due.
bool CaptureMonitor::sample(bool force) {
    const double tick = clock_();
    const Settings settings = read_settings();
    // A first call, force or changed settings get past the interval. With a poll interval of 5 and
    // a last tick of 100, a call at 103 returns here and one at 105 samples.
    if (settings_ && !force && settings == *settings_ && last_tick_ &&
        tick - *last_tick_ < configured_.poll_seconds.value) {
        return false;
    }
    // Uses the real steady clock and not clock_, so the reported duration is real time even when
    // the constructor was given another clock.
    const auto started = std::chrono::steady_clock::now();
    const std::string stamp = now();

    const bool first = !settings_;
    // Switching the monitor or a probe off and on again has to start from a new baseline, or files
    // that appeared in between would count as new. Testing first before the rest also keeps the
    // empty settings_ from being dereferenced. Process checks keep no baseline and need no reset.
    if (first || settings.enabled != settings_->enabled || settings.watch_files != settings_->watch_files ||
        settings.directories != settings_->directories) {
        reset_files();
    }
    if (first || settings.enabled != settings_->enabled || settings.clipboard != settings_->clipboard) {
        reset_clipboard();
    }
    // Stored after both comparisons, which need the previous value.
    settings_ = settings;

    const double recent_seconds = configured_.recent_seconds.value;
    // Runs before the probes so that their rows count current events only. An event aged exactly
    // recent_seconds is still kept.
    std::erase_if(recent_, [&](const RecentEvent& e) { return tick - e.tick > recent_seconds; });

    scanned_entries_ = 0;
    std::size_t readable = 0;
    bool scan_incomplete = false;
    Json rows = Json::array();
    if (!settings.enabled) {
        for (std::string_view kind : KINDS) rows.push_back(unavailable_row(kind, DISABLED_EVIDENCE));
    } else {
        if (settings.watch_files) {
            FileProbeResult files = probe_files(tick, stamp, force);
            readable = files.readable;
            scan_incomplete = files.incomplete;
            rows.push_back(std::move(files.row));
        } else {
            rows.push_back(unavailable_row(KINDS[0], FILES_OFF_EVIDENCE));
        }
        if (settings.processes) {
            for (Json& row : probe_processes()) rows.push_back(std::move(row));
        } else {
            for (const ProcessKind& kind : process_kinds()) {
                rows.push_back(unavailable_row(kind.kind, PROCESSES_OFF_EVIDENCE));
            }
        }
        if (settings.clipboard) {
            rows.push_back(probe_clipboard(tick, stamp));
        } else {
            rows.push_back(unavailable_row(KINDS[5], CLIPBOARD_OFF_EVIDENCE));
        }
    }

    std::size_t available = 0;
    // "not_observed" counts as available, because the probe did work. With readable folders, a
    // complete process inventory and the clipboard check off, the file row and four process rows
    // make five.
    for (const Json& row : rows) {
        if (get_text(row, "status") != "unavailable") ++available;
    }
    std::string detail = std::to_string(available) + " of " + std::to_string(KINDS.size()) +
                         " metadata probes available; " + std::to_string(readable) +
                         " screenshot folder(s) readable. ";
    if (scan_incomplete) detail += "Folder scan incomplete. ";
    detail +=
        "File artifacts, clipboard formats and app presence are indirect indicators. Polling can miss transient "
        "activity. No public system-wide capture absence check is implemented, and no image or clipboard contents "
        "are read.";
    Json coverage = Json::array({coverage_row("Capture metadata", available > 0 ? "partial" : "unavailable", detail)});

    // Must be compared before the moves below overwrite the stored rows. Indicator texts carry the
    // event's time and not the sample's, so an unchanged finding does not count as a change.
    const bool changed = !json_equal(rows, observations_) || !json_equal(coverage, coverage_);
    observations_ = std::move(rows);
    coverage_ = std::move(coverage);
    // Holds the tick read at the start, so the poll interval runs from start to start and not from
    // the end of a slow sample.
    last_tick_ = tick;
    last_sample_at_ = stamp;
    sample_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ++samples_;
    return changed;
}

void CaptureMonitor::refresh_directory_list(double tick) {
    if (last_directory_refresh_ && tick - *last_directory_refresh_ < DIRECTORY_REFRESH_SECONDS) return;
    // Set before the attempt, so a failed refresh also waits out the interval before it is tried
    // again.
    last_directory_refresh_ = tick;
    std::vector<std::string> folders;
    try {
        std::vector<std::filesystem::path> candidates;
        if (!configured_.directories.empty()) {
            std::optional<std::filesystem::path> home;
            for (const std::string& text : configured_.directories) {
                std::optional<std::string> expanded = text;
                if (!text.empty() && text[0] == '~') {
                    // Looked up at the first "~" entry and then reused; absolute entries do not
                    // depend on a home directory being found.
                    if (!home) home = detail::home_directory();
                    expanded = detail::expand_user(text, *home);
                }
                // An unknown "~user" stays as written, a relative path.
                candidates.push_back(path_from_utf8(expanded ? *expanded : text));
            }
        } else {
            candidates = probe().screenshot_directories();
        }
        std::optional<std::filesystem::path> working;
        for (const auto& candidate : candidates) {
            std::filesystem::path absolute = candidate;
            if (!absolute.is_absolute()) {
                if (!working) working = std::filesystem::current_path();
                absolute = *working / candidate;
            }
            std::string normal = utf8_from_path(detail::normalize_path(absolute));
            // Entries are compared in normal form, so two spellings of one folder are scanned and
            // counted once, and duplicates do not use up the limit.
            if (std::find(folders.begin(), folders.end(), normal) == folders.end()) folders.push_back(std::move(normal));
            if (folders.size() == MAX_CAPTURE_DIRECTORIES) break;
        }
    } catch (...) {
        // Folder states and known files are kept here, although the list is emptied. When a later
        // refresh succeeds, folders still on the list continue from their old file set, and files
        // added meanwhile are noticed.
        directory_issue_ = failure_kind(std::current_exception());
        directories_.clear();
        return;
    }
    directory_issue_.reset();
    directories_ = std::move(folders);
    // Forgets folders that left the list, so that one which returns later starts with a baseline
    // instead of being compared with an outdated file set.
    for (auto it = directory_states_.begin(); it != directory_states_.end();) {
        if (std::find(directories_.begin(), directories_.end(), it->first) == directories_.end()) {
            known_files_.erase(it->first);
            it = directory_states_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = known_files_.begin(); it != known_files_.end();) {
        if (std::find(directories_.begin(), directories_.end(), it->first) == directories_.end()) {
            it = known_files_.erase(it);
        } else {
            ++it;
        }
    }
}

void CaptureMonitor::scan_folder(const std::string& folder, double tick, const std::string& stamp, bool force,
                                 FileProbeResult& result) {
    const std::filesystem::path path = path_from_utf8(folder);
    // Taken before the listing. If the folder changes while it is being read, the stored stamp is
    // the older one, and the next sample sees a difference and lists it again.
    const FolderStamp folder_stamp = probe().folder_stamp(path);
    if (folder_stamp.state != FolderStamp::State::directory) {
        mark_unlisted(folder, folder_stamp.state, result);
        return;
    }

    const auto existing = directory_states_.find(folder);
    if (existing != directory_states_.end() && !force && scanned_recently(existing->second, folder_stamp, tick)) {
        count_readable(existing->second.incomplete, result);
        return;
    }
    // A listing is only recorded, not judged, when there is no complete earlier one to compare
    // with: the folder is new, its last attempt failed, or the last scan had gaps. Files missed in
    // such a gap would otherwise look new.
    const bool baseline = existing == directory_states_.end() || !existing->second.primed ||
                          existing->second.incomplete;

    FolderListing listing = probe().list_folder(
        path, MAX_DIRECTORY_ENTRIES, [](std::string_view name) { return has_image_extension(name); });
    scanned_entries_ += static_cast<std::int64_t>(listing.read);
    if (listing.state != FolderStamp::State::directory) {
        mark_unlisted(folder, listing.state, result);
        return;
    }

    FolderScan scan = compare_listing(folder, listing, baseline, tick, stamp);
    const bool incomplete = listing.truncated || scan.entry_errors;
    // Findings of an incomplete scan are dropped, and the next scan is a baseline, so they do not
    // turn up later either unless the file changes again.
    if (!incomplete) {
        for (RecentEvent& event : scan.screenshots) add_event(std::move(event));
    }
    FolderState state;
    state.mtime_ns = folder_stamp.modified_ns;
    state.ctime_ns = folder_stamp.changed_ns;
    state.ok = true;
    state.primed = true;
    state.incomplete = incomplete;
    state.last_scan = tick;
    directory_states_[folder] = state;
    // Replaces the whole set, so a deleted file is forgotten and counts as new if it comes back.
    known_files_[folder] = std::move(scan.files);
    count_readable(state.incomplete, result);
}

// A folder that is missing counts as primed: files that appear once it
// exists are new. One that failed is not: its next listing is a baseline.
void CaptureMonitor::mark_unlisted(const std::string& folder, FolderStamp::State state, FileProbeResult& result) {
    FolderState folder_state;
    folder_state.ok = false;
    folder_state.primed = state == FolderStamp::State::missing;
    directory_states_[folder] = folder_state;
    if (state == FolderStamp::State::missing) {
        // Together with primed this makes an empty set to compare with: if the folder later
        // appears holding one screenshot, that file is judged as new at its first listing.
        known_files_[folder].clear();
    } else {
        result.incomplete = true;
    }
}

// Unchanged since a scan that is recent enough to stand for a new one.
bool CaptureMonitor::scanned_recently(const FolderState& state, const FolderStamp& stamp, double tick) {
    // ok is false after a failed or missing folder, so such a folder is tried again at each
    // sample.
    return state.ok && state.mtime_ns == stamp.modified_ns && state.ctime_ns == stamp.changed_ns &&
           tick - state.last_scan < FOLDER_RESCAN_SECONDS;
}

void CaptureMonitor::count_readable(bool incomplete, FileProbeResult& result) {
    // A partly read folder still counts as readable; the incomplete flag can be raised here but
    // not lowered, so one bad folder marks the whole result.
    ++result.readable;
    result.incomplete = result.incomplete || incomplete;
}

// The listing's regular files against those known from the last scan: after
// a baseline each new or changed one is judged as a possible screenshot.
CaptureMonitor::FolderScan CaptureMonitor::compare_listing(const std::string& folder, FolderListing& listing,
                                                           bool baseline, double tick, const std::string& stamp) {
    // Gives the reference below something to bind to when the folder has no entry, without copying
    // the known map or adding an empty one.
    static const std::unordered_map<std::string, FileSignature> NO_FILES;
    const auto known_it = known_files_.find(folder);
    const auto& known = known_it == known_files_.end() ? NO_FILES : known_it->second;
    FolderScan scan;
    scan.files.reserve(known.size());
    for (FolderEntry& entry : listing.entries) {
        // Regular files only, judged without following symbolic links.
        if (entry.kind && *entry.kind != platform::FileKind::regular) continue;
        if (!entry.facts) {
            scan.entry_errors = true;
            continue;
        }
        const platform::FileFacts& file = *entry.facts;
        if (file.kind != platform::FileKind::regular) continue;
        // A file replaced or rewritten under its old name gets a different signature and is judged
        // like a new one.
        const FileSignature signature{file.id, file.modified_ns, file.changed_ns, file.size};
        if (!baseline) {
            const auto previous = known.find(entry.name);
            if (previous == known.end() || !(previous->second == signature))
                judge_new_file(folder, entry.name, tick, stamp, scan);
        }
        // The name is moved away last, after the lookup and judge_new_file have used it.
        scan.files.emplace(std::move(entry.name), signature);
    }
    return scan;
}

// A new or changed file is a screenshot by its name or by the system's tag.
// Names that are not valid UTF-8 are matched on their repaired text, which
// keeps the leading words intact; a tag that cannot be read leaves the scan
// incomplete.
void CaptureMonitor::judge_new_file(const std::string& folder, const std::string& name, double tick,
                                    const std::string& stamp, FolderScan& scan) {
    const bool named =
        is_valid_utf8(name) ? screenshot_name().search(name) : screenshot_name().search(sanitize_utf8(name));
    bool tagged = false;
    try {
        // Asked even when the name already matches, because the marker raises the row's
        // confidence.
        tagged = probe().screenshot_tag(std::filesystem::path(folder) / name);
    } catch (...) {
        scan.entry_errors = true;
    }
    // The event holds the time of the sample, not of the file, and neither name nor path.
    if (named || tagged) scan.screenshots.push_back({tick, EventKind::Screenshot, stamp, tagged});
}

CaptureMonitor::FileProbeResult CaptureMonitor::probe_files(double tick, const std::string& stamp, bool force) {
    refresh_directory_list(tick);
    FileProbeResult result;
    // A folder list that could not be resolved counts as incomplete coverage from the start.
    result.incomplete = directory_issue_.has_value();
    for (const std::string& folder : directories_) scan_folder(folder, tick, stamp, force, result);

    std::size_t count = 0;
    std::size_t marked = 0;
    const RecentEvent* newest = nullptr;
    for (const RecentEvent& event : recent_) {
        if (event.kind != EventKind::Screenshot) continue;
        ++count;
        if (event.tagged) ++marked;
        // Points into recent_, which is not modified again before the row is built.
        newest = &event;
    }
    // Events take precedence, so a folder that has become unreadable does not hide findings still
    // in the window. Three events of which one is tagged read "3 new or changed" and "1 carry",
    // with medium confidence.
    if (count > 0) {
        result.row = activity_row(
            KINDS[0], "indicator",
            std::to_string(count) + " new or changed screenshot-like image artifact(s) in the recent window; " +
                std::to_string(marked) + " carry an optional screenshot metadata marker. Last observed: " +
                newest->stamp +
                ". Files may have been copied, renamed or edited. This does not prove a screenshot was taken here. "
                "Names, paths and image contents are not retained.",
            "Bounded screenshot-folder metadata; optional empirical macOS marker", marked > 0 ? "medium" : "low");
    } else if (result.readable == 0) {
        result.row = unavailable_row(KINDS[0], NO_FOLDER_EVIDENCE);
    } else if (result.incomplete) {
        result.row = unavailable_row(KINDS[0], INCOMPLETE_FOLDER_EVIDENCE);
    } else {
        result.row = activity_row(KINDS[0], "not_observed", NO_ARTIFACT_EVIDENCE, "Bounded screenshot-folder metadata");
    }
    return result;
}

std::vector<Json> CaptureMonitor::probe_processes() {
    const auto& kinds = process_kinds();
    std::vector<Json> rows;
    ProcessNames inventory;
    std::vector<std::pair<std::string, std::vector<std::string>>> matches;
    try {
        inventory = probe().process_names();
        matches = matched_processes(inventory.names, inventory.name_cut);
    } catch (...) {
        // Cleared so that state reports null instead of figures from an earlier inventory.
        process_names_complete_.reset();
        unreadable_process_entries_.reset();
        const std::string evidence = "Executable-name metadata is unavailable (" +
                                     failure_kind(std::current_exception()) +
                                     "). A failed probe cannot establish that recording, sharing or remote access is "
                                     "absent.";
        for (const ProcessKind& kind : kinds) rows.push_back(unavailable_row(kind.kind, evidence));
        return rows;
    }
    process_names_complete_ = inventory.complete;
    unreadable_process_entries_ = inventory.unavailable_count;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const ProcessKind& kind = kinds[i];
        const std::vector<std::string>& found = matches[i].second;
        // A partial inventory cannot support "not_observed", so without a match the row is
        // unavailable. A match holds in either case and gets a note about the gaps.
        if (found.empty() && !inventory.complete) {
            rows.push_back(unavailable_row(kind.kind, PARTIAL_PROCESS_EVIDENCE));
        } else if (!found.empty()) {
            std::string names;
            // These are entries of the allowlist, not the names as read, so no path reaches the
            // evidence text.
            for (const std::string& name : found) {
                if (!names.empty()) names += ", ";
                names += name;
            }
            std::string evidence = "Known " + std::string(kind.description) + " executable name(s) observed: " +
                                   names +
                                   ". An application being open does not prove capture, sharing or an active remote "
                                   "session. No arguments, usernames or window titles are retained.";
            if (!inventory.complete) {
                evidence += " The process-name inventory is partial; protected entries remain unknown.";
            }
            rows.push_back(activity_row(kind.kind, "indicator", evidence, PROCESS_SOURCE));
        } else {
            rows.push_back(activity_row(
                kind.kind, "not_observed",
                "No allowlisted " + std::string(kind.description) +
                    " executable name was observed. Renamed applications, browser capture, background components and "
                    "unlisted tools can be missed; this is not a global negative observation.",
                PROCESS_SOURCE));
        }
    }
    return rows;
}

Json CaptureMonitor::probe_clipboard(double tick, const std::string& stamp) {
    try {
        const ClipboardState clipboard = probe().clipboard();
        // With 7 as the first reading, 8 with text raises nothing and 9 with an image raises one
        // event. Several changes between two samples count as one.
        if (clipboard_sequence_ && *clipboard_sequence_ != clipboard.sequence && clipboard.has_image) {
            add_event({tick, EventKind::Clipboard, stamp, false});
        }
        // Stored for text as well, so that the same change is not judged twice. When the probe
        // throws, the old value stays, and a change made meanwhile is noticed at the next reading
        // that works.
        clipboard_sequence_ = clipboard.sequence;
    } catch (...) {
        return unavailable_row(KINDS[5], "Clipboard format/sequence metadata is unavailable (" +
                                             failure_kind(std::current_exception()) +
                                             "). No clipboard data is read. Clipboard-only captures remain unknown.");
    }
    std::size_t count = 0;
    const RecentEvent* newest = nullptr;
    for (const RecentEvent& event : recent_) {
        if (event.kind != EventKind::Clipboard) continue;
        ++count;
        newest = &event;
    }
    if (count > 0) {
        return activity_row(KINDS[5], "indicator",
                            std::to_string(count) +
                                " clipboard image-format change(s) in the recent window. Last observed: " +
                                newest->stamp +
                                ". An ordinary copied image has the same signal; this does not establish a "
                                "screenshot. Clipboard contents are never read.",
                            CLIPBOARD_SOURCE);
    }
    return activity_row(KINDS[5], "not_observed",
                        "No clipboard change to an image format was observed after the initial baseline in the recent "
                        "window. Text-only and unsupported formats are outside coverage. No clipboard contents are "
                        "read.",
                        CLIPBOARD_SOURCE);
}

// Drops this monitor's earlier rows before adding the current ones, so applying it repeatedly to
// one snapshot leaves a single set.
void CaptureMonitor::apply(Json& snapshot) const {
    Json observations = Json::array();
    if (const Json* existing = find_member(snapshot, "observations"); existing != nullptr && existing->is_array()) {
        for (const Json& row : *existing) {
            const auto id = get_text(row, "id");
            // 9 is the length of "activity:"; rows without a text id are kept.
            if (id && id->substr(0, 9) == "activity:") continue;
            observations.push_back(row);
        }
    }
    for (const Json& row : observations_) observations.push_back(row);
    set_member(snapshot, "observations", std::move(observations));

    Json coverage = Json::array();
    if (const Json* existing = find_member(snapshot, "coverage"); existing != nullptr && existing->is_array()) {
        for (const Json& row : *existing) {
            // This text must equal the feature name that sample gives its coverage row, or old
            // rows would stay.
            if (get_text(row, "feature") == "Capture metadata") continue;
            coverage.push_back(row);
        }
    }
    for (const Json& row : coverage_) coverage.push_back(row);
    set_member(snapshot, "coverage", std::move(coverage));
}

Json CaptureMonitor::state(bool running) const {
    const bool enabled = configured_.enabled;

    Json resources = Json::object();
    append_member(resources, "sample_ms", round_to(sample_ms_, 3));
    append_member(resources, "scanned_entries", scanned_entries_);
    append_member(resources, "samples", samples_);
    // Null means that no inventory is at hand: none was taken yet or the last attempt failed.
    append_member(resources, "process_names_complete",
                  process_names_complete_ ? Json(*process_names_complete_) : Json(nullptr));
    append_member(resources, "unreadable_process_entries",
                  unreadable_process_entries_ ? Json(*unreadable_process_entries_) : Json(nullptr));

    Json result = Json::object();
    append_member(result, "enabled", enabled);
    // The caller says whether sampling is running; a disabled monitor reports false regardless.
    append_member(result, "running", running && enabled);
    append_member(result, "last_sample_at", last_sample_at_ ? Json(*last_sample_at_) : Json(nullptr));
    append_member(result, "poll_seconds", configured_.poll_seconds.json());
    append_member(result, "resources", std::move(resources));
    append_member(result, "directory_count", directories_.size());
    // Counts all stored rows, unavailable ones included.
    append_member(result, "sampled_checks", observations_.size());
    append_member(result, "detail", STATE_DETAIL);
    return result;
}

void CaptureMonitor::close() {
    reset_files();
    recent_.clear();
    clipboard_sequence_.reset();
    // Makes the next sample count as the first, with new baselines. The stored rows and counters
    // stay, so apply and state still give the last sample after closing.
    settings_.reset();
}

}  // namespace corvane
