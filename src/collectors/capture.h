// The capture-activity monitor: turns bounded platform metadata (new
// screenshot-like files in at most eight folders, allowlisted executable
// names, clipboard image-format changes) into six indirect observation rows
// and one coverage row, sampled on its own schedule. A probe that is off,
// fails or sees only part of what it should reports "unavailable", never
// "not_observed". Keeps no file name, path, image or clipboard content and no
// process name other than allowlisted matches.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collectors/capture_platforms.h"
#include "util/given_number.h"
#include "util/json.h"
#include "util/regex.h"

namespace corvane {

inline constexpr std::size_t MAX_DIRECTORY_ENTRIES = 2048;
inline constexpr std::size_t MAX_RECENT_EVENTS = 128;
inline constexpr std::size_t MAX_CAPTURE_DIRECTORIES = 8;

// Compared after full Unicode case folding.
inline constexpr std::array<std::string_view, 9> IMAGE_EXTENSIONS = {
    ".bmp", ".jpg", ".png", ".tif", ".heic", ".heif", ".jpeg", ".tiff", ".webp"};

// The six observation kinds, in row order.
inline constexpr std::array<std::string_view, 6> KINDS = {
    "screenshot_artifact", "screenshot_process", "recording_process",
    "sharing_process",     "remote_process",     "clipboard_image"};

// Matched caselessly (Unicode rules) at the start of a file name.
inline constexpr std::string_view SCREENSHOT_NAME_PATTERN =
    "^(?:screen[ _-]?(?:shot|capture)|capture d[\u2019']?[\u00e9e]cran|captura de pantalla|"
    "\u30b9\u30af\u30ea\u30fc\u30f3\u30b7\u30e7\u30c3\u30c8|\u5c4f\u5e55\u622a\u56fe|\u87a2\u5e55\u622a\u5716|"
    "\u05e6\u05d9\u05dc\u05d5\u05dd[ _-]?\u05de\u05e1\u05da|\u0639\u06a9\u0633[ _-]?\u0635\u0641\u062d\u0647|"
    "gnome-screenshot|spectacle|flameshot|ksnip|snipaste)";
const Regex& screenshot_name();

// True when the name has an image extension (the text from its last dot,
// when that dot is neither its first nor its last character).
bool has_image_extension(std::string_view file_name);

struct ProcessKind {
    std::string_view kind;
    std::string_view description;  // its wording in evidence texts
    std::vector<std::string_view> names;
};
// The four allowlists, in row order; every name lower case, matched whole.
const std::vector<ProcessKind>& process_kinds();

// For each process kind in order: the allowlisted names among `names`
// (reduced to their last path component and case-folded), in code-point order.
// With a `name_cut` (see ProcessNames), a name of exactly that many bytes also
// matches every longer allowlisted name that begins with it.
std::vector<std::pair<std::string, std::vector<std::string>>> matched_processes(const std::set<std::string>& names,
                                                                                std::size_t name_cut = 0);

// The capture settings of the configuration, as the monitor reads them.
struct CaptureSettings {
    bool enabled = true;
    bool watch_files = true;
    bool processes = true;
    bool clipboard = false;
    GivenNumber poll_seconds{5, false};
    GivenNumber recent_seconds{300, false};
    // Folders watched instead of the platform's screenshot folders; "~/" is
    // expanded here. Empty: the platform's own.
    std::vector<std::string> directories;

    bool operator==(const CaptureSettings&) const = default;
};

class CaptureMonitor {
public:
    // Monotonic seconds; injectable so that tests can step time.
    using MonotonicClock = std::function<double()>;

    explicit CaptureMonitor(CaptureSettings settings = {}, std::shared_ptr<Probe> probe = nullptr,
                            MonotonicClock clock = nullptr);

    // Samples unless throttled; true when the rows differ from the previous sample's.
    bool sample(bool force = false);
    // The same after replacing the stored settings with `settings`.
    bool sample(const CaptureSettings& settings, bool force = false);

    // Replaces the snapshot's "activity:" observations and "Capture metadata"
    // coverage row with copies of the last sample's.
    void apply(Json& snapshot) const;

    Json state(bool running = false) const;

    // Forgets the file and clipboard baselines, the recent window and the
    // settings, so that the next sample behaves as a first one.
    void close();

    const CaptureSettings& settings() const { return configured_; }
    const Json& observations() const { return observations_; }
    const Json& coverage() const { return coverage_; }

private:
    struct Settings {
        bool enabled = true;
        bool watch_files = true;
        bool processes = true;
        bool clipboard = false;
        std::vector<std::string> directories;
        bool operator==(const Settings& other) const = default;
    };
    struct FileSignature {
        std::uint64_t inode = 0;
        std::int64_t mtime_ns = 0;
        std::int64_t ctime_ns = 0;
        std::int64_t size = 0;
        bool operator==(const FileSignature&) const = default;
    };
    struct FolderState {
        std::int64_t mtime_ns = 0;
        std::int64_t ctime_ns = 0;
        bool ok = false;
        bool primed = false;
        bool incomplete = false;
        double last_scan = 0;
    };
    enum class EventKind { Screenshot, Clipboard };
    struct RecentEvent {
        double tick;
        EventKind kind;
        std::string stamp;
        bool tagged;
    };
    struct FileProbeResult {
        Json row;
        std::size_t readable = 0;
        bool incomplete = false;
    };

    Settings read_settings() const;
    Probe& probe();
    void reset_files();
    void reset_clipboard();
    void add_event(RecentEvent event);
    void refresh_directory_list(double tick);
    FileProbeResult probe_files(double tick, const std::string& stamp, bool force);
    // What one listing of a folder found: its regular files, and the
    // screenshots among the new or changed ones, kept back until the listing
    // is known to be whole.
    struct FolderScan {
        std::unordered_map<std::string, FileSignature> files;
        std::vector<RecentEvent> screenshots;
        bool entry_errors = false;
    };
    void scan_folder(const std::string& folder, double tick, const std::string& stamp, bool force,
                     FileProbeResult& result);
    void mark_unlisted(const std::string& folder, FolderStamp::State state, FileProbeResult& result);
    static bool scanned_recently(const FolderState& state, const FolderStamp& stamp, double tick);
    static void count_readable(bool incomplete, FileProbeResult& result);
    FolderScan compare_listing(const std::string& folder, FolderListing& listing, bool baseline, double tick,
                               const std::string& stamp);
    void judge_new_file(const std::string& folder, const std::string& name, double tick, const std::string& stamp,
                        FolderScan& scan);
    std::vector<Json> probe_processes();
    Json probe_clipboard(double tick, const std::string& stamp);

    CaptureSettings configured_;
    std::shared_ptr<Probe> probe_;
    MonotonicClock clock_;

    Json observations_ = Json::array();
    Json coverage_ = Json::array();
    std::optional<double> last_tick_;
    std::optional<double> last_directory_refresh_;
    std::optional<std::string> last_sample_at_;
    double sample_ms_ = 0.0;
    std::int64_t scanned_entries_ = 0;
    std::int64_t samples_ = 0;
    std::optional<bool> process_names_complete_;
    std::optional<std::int64_t> unreadable_process_entries_;
    std::vector<std::string> directories_;
    std::map<std::string, FolderState> directory_states_;
    std::map<std::string, std::unordered_map<std::string, FileSignature>> known_files_;
    std::deque<RecentEvent> recent_;
    std::optional<std::int64_t> clipboard_sequence_;
    std::optional<Settings> settings_;
    std::optional<std::string> directory_issue_;
};

}  // namespace corvane
