// The configuration: named, bounded settings for collection, capture sampling,
// retention, the findings rules and the readiness gauge. Owns every setting
// key, the defaults, the validator, the typed settings each reader is handed,
// and the one JSON form (shown, stored); it never reads or writes storage.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/capture.h"
#include "util/given_number.h"
#include "util/json.h"

namespace corvane {

// The setting keys, in the order of every configuration.
namespace setting {
inline constexpr std::string_view POLL_SECONDS = "poll_seconds";
inline constexpr std::string_view RETENTION_DAYS = "retention_days";
inline constexpr std::string_view MAX_SNAPSHOTS = "max_snapshots";
inline constexpr std::string_view MAX_EVENTS = "max_events";
inline constexpr std::string_view DISABLED_RULES = "disabled_rules";
inline constexpr std::string_view REFRESH_TOLERANCE_HZ = "refresh_tolerance_hz";
inline constexpr std::string_view PREFERRED_MODE_TOLERANCE_PX = "preferred_mode_tolerance_px";
inline constexpr std::string_view CAPTURE_ENABLED = "capture_enabled";
inline constexpr std::string_view CAPTURE_WATCH_FILES = "capture_watch_files";
inline constexpr std::string_view CAPTURE_PROCESSES = "capture_processes";
inline constexpr std::string_view CAPTURE_CLIPBOARD = "capture_clipboard";
inline constexpr std::string_view CAPTURE_POLL_SECONDS = "capture_poll_seconds";
inline constexpr std::string_view CAPTURE_RECENT_SECONDS = "capture_recent_seconds";
inline constexpr std::string_view CAPTURE_DIRECTORIES = "capture_directories";
}  // namespace setting

// The three readiness keys, in the order of the defaults; their own
// validator (readiness.h) checks them.
inline constexpr std::string_view READINESS_ATTENTION_THRESHOLD = "readiness_attention_threshold";
inline constexpr std::string_view READINESS_STALE_SECONDS = "readiness_stale_seconds";
inline constexpr std::string_view READINESS_WEIGHTS = "readiness_weights";
inline constexpr std::array<std::string_view, 3> READINESS_KEYS = {
    READINESS_ATTENTION_THRESHOLD, READINESS_STALE_SECONDS, READINESS_WEIGHTS};

// Whose rules decide whether a capture directory is an absolute path.
enum class PathRules { posix, windows };

// The rules of the system this build runs on.
PathRules native_path_rules() noexcept;

// What the live loop reads.
struct CollectionSettings {
    // Interval of full collections; also widens the readiness age limit
    // when no stale limit is set.
    GivenNumber poll_seconds{60, false};
};

// What pruning the history reads.
struct RetentionSettings {
    GivenNumber retention_days{30, false};
    GivenNumber max_snapshots{1000, false};
    GivenNumber max_events{5000, false};
};

// What the findings rules read.
struct AnalysisSettings {
    std::vector<std::string> disabled_rules;
    // Absent when the configuration held something other than a number here:
    // refresh rates are then not compared.
    std::optional<GivenNumber> refresh_tolerance_hz = GivenNumber{1.0, true};
    GivenNumber preferred_mode_tolerance_px{0, false};
};

struct ReadinessWeight {
    long long confirmed = 0;
    long long indicator = 0;
};

// What the readiness gauge reads, checked by the readiness validator.
struct ReadinessSettings {
    long long attention_threshold = 35;
    // Absent when the configuration names no limit: the gauge then widens
    // its default limit to three collection intervals.
    std::optional<long long> stale_seconds = 180;
    // One per feature, in the order of FEATURES.
    std::array<ReadinessWeight, 5> weights{{{35, 12}, {50, 15}, {50, 15}, {35, 10}, {45, 15}}};
};

// A configuration, one group per reader; each reader is handed only its own.
struct Config {
    CollectionSettings collection;
    RetentionSettings retention;
    AnalysisSettings analysis;
    CaptureSettings capture;
    ReadinessSettings readiness;
    // Members of an earlier configuration that name no setting: kept as they
    // were, after the settings, and read by nothing.
    Json others = Json::object();
};

// DEFAULTS: every setting with its default. Built on first use, never changed.
const Config& default_config();

// The JSON form: every setting in key order, numbers as they were given
// (60 and 60.0 stay apart), then `others`. What is shown and stored.
Json config_json(const Config& config);

// The weights of the readiness settings in JSON form: features in order,
// each with "confirmed" and "indicator".
Json readiness_weights_json(const ReadinessSettings& readiness);

// Lays `previous` (taken without checks) over the defaults, then checks and
// applies the members of `values`: the readiness keys first, then the others
// in their own order. Returns a new configuration or throws ValueError with
// the message of the first failing member. Numbers are kept as given (60.0
// stays a real). Changes neither argument.
Config validate_config(const Json& values, const Config* previous = nullptr, PathRules rules = native_path_rules());

// `config` with the polling interval replaced through the validator, as the
// command line asks for one run.
Config with_poll_seconds(const Config& config, long long seconds);

// Reads a configuration object without checking bounds, as an earlier
// configuration is taken: a missing member keeps its default; a member of
// another kind keeps its default too, except that the refresh tolerance is
// then absent, flags count by their truth, and only the texts of a list are
// kept. The readiness members are checked by their validator (ValueError)
// and the stale limit stays absent when not given. A value that is not an
// object reads as an empty one.
Config read_config(const Json& object);

// Whether `path` is an acceptable capture directory under `rules`: not empty,
// at most 1024 characters, no NUL, and absolute or beginning with "~/".
bool is_capture_directory(std::string_view path, PathRules rules);

}  // namespace corvane
