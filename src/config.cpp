/*
 * Converts settings between their JSON form and the typed Config, and checks updates to them.
 * Reading is lenient: read_config replaces most values of the wrong type with defaults and keeps
 * unknown keys aside. Updating is strict: validate_config layers the defaults, the previous
 * settings and the checked new values as JSON, throws ValueError on a bad one, and passes the
 * merged object to read_config. config_json is the way back, and its output for the default
 * settings also decides which keys are known.
 */
#include "config.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/system.h"
#include "readiness.h"
#include "util/errors.h"
#include "util/unicode.h"

namespace corvane {

PathRules native_path_rules() noexcept {
    return platform::running_os() == platform::Os::windows ? PathRules::windows : PathRules::posix;
}

namespace {

constexpr std::size_t MAX_DISABLED_RULES = 100;
constexpr std::size_t MAX_RULE_NAME_CHARS = 80;
constexpr std::size_t MAX_DIRECTORY_CHARS = 1024;

// Both bounds are allowed values; `integral` additionally refuses fractions.
struct NumericKey {
    std::string_view name;
    int lower;
    int upper;
    bool integral;
};

// A new numeric setting needs a row here: validate_config finds its range by name and would pass
// over a key that has none.
constexpr NumericKey NUMERIC_KEYS[] = {
    {setting::POLL_SECONDS, 10, 3600, true},
    {setting::RETENTION_DAYS, 1, 3650, true},
    {setting::MAX_SNAPSHOTS, 2, 10000, true},
    {setting::MAX_EVENTS, 10, 50000, true},
    {setting::REFRESH_TOLERANCE_HZ, 0, 30, false},
    {setting::PREFERRED_MODE_TOLERANCE_PX, 0, 10000, true},
    {setting::CAPTURE_POLL_SECONDS, 2, 300, true},
    {setting::CAPTURE_RECENT_SECONDS, 30, 3600, true},
};

constexpr std::string_view BOOLEAN_KEYS[] = {setting::CAPTURE_ENABLED, setting::CAPTURE_CLIPBOARD,
                                             setting::CAPTURE_PROCESSES, setting::CAPTURE_WATCH_FILES};

void append(Json& object, std::string_view key, Json value) { append_member(object, std::string(key), std::move(value)); }

Json text_list(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const std::string& text : texts) list.push_back(text);
    return list;
}

// The texts of a list, in order; anything else reads as no texts.
std::vector<std::string> texts_of(const Json* value) {
    std::vector<std::string> texts;
    if (value != nullptr && value->is_array())
        for (const Json& item : *value)
            if (item.is_string()) texts.push_back(item.get<std::string>());
    return texts;
}

// Looks at the type only. Ranges are the business of check_number, so a number out of range is
// taken as it is.
GivenNumber number_or(const Json& object, std::string_view key, GivenNumber fallback) {
    const Json* value = find_member(object, key);
    return value != nullptr && value->is_number() ? GivenNumber::of(*value) : fallback;
}

// The readiness group as its validator leaves it (three complete members).
ReadinessSettings readiness_of(const Json& validated, bool stale_given) {
    ReadinessSettings readiness;
    readiness.attention_threshold = validated.at(std::string(READINESS_ATTENTION_THRESHOLD)).get<long long>();
    // A key that was not given is stored as unset, whatever the validator returned for it, so that
    // config_json leaves it out again.
    if (stale_given) readiness.stale_seconds = validated.at(std::string(READINESS_STALE_SECONDS)).get<long long>();
    else readiness.stale_seconds.reset();
    const Json& weights = validated.at(std::string(READINESS_WEIGHTS));
    // Weights are stored by position in FEATURES and named by kind in JSON; readiness_weights_json
    // relies on the same order.
    for (std::size_t i = 0; i < FEATURES.size(); ++i) {
        const Json& pair = weights.at(std::string(FEATURES[i].kind));
        readiness.weights[i] = {pair.at("confirmed").get<long long>(), pair.at("indicator").get<long long>()};
    }
    return readiness;
}

// The defaults in JSON form: where an update starts and what names a key.
const Json& default_json() {
    // Built once, on first use. A setting that config_json omits for the default Config would be
    // missing here and so count as unknown.
    static const Json defaults = config_json(default_config());
    return defaults;
}

bool is_readiness_key(std::string_view key) {
    return std::find(READINESS_KEYS.begin(), READINESS_KEYS.end(), key) != READINESS_KEYS.end();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive letter and a separator ("C:\", "d:/"), or a UNC share and a
// separator ("\\server\share\"); "\dir" and "C:dir" stay relative.
bool is_windows_absolute(std::string_view path) {
    // The drive form needs all three characters, so "C:" alone is not absolute.
    if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {  // server, then share: each nonempty
        const std::size_t start = at;
        while (at < path.size() && !is_separator(path[at])) ++at;
        // For "\\server\share" the second round runs to the end of the text and fails;
        // "\\server\share\" finds its separator and passes. An empty server or share, as in
        // "\\\share\", fails too.
        if (at == start || at == path.size()) return false;
        ++at;  // the separator after it
    }
    return true;
}

Json checked_disabled_rules(const Json& value) {
    // Built up front so that each failed check below throws the same message.
    const ValueError error("disabled_rules must be a list of rule names");
    if (!value.is_array() || value.size() > MAX_DISABLED_RULES) throw error;
    std::vector<std::string> names;
    for (const Json& item : value) {
        if (!item.is_string()) throw error;
        const auto& name = item.get_ref<const std::string&>();
        // Counted in code points, not bytes: 80 letters that take two bytes each are 160 bytes
        // long and still pass.
        if (code_point_length(name) > MAX_RULE_NAME_CHARS) throw error;
        names.push_back(name);
    }
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    // unique removes only neighbours that are equal, so it depends on the sort before it: "b",
    // "a", "b" becomes "a", "b".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    Json result = Json::array();
    for (std::string& name : names) result.push_back(std::move(name));
    return result;
}

// Keeps the given order, unlike the rule names, and drops later repeats.
Json checked_capture_directories(const Json& value, PathRules rules) {
    const ValueError error("capture_directories must contain at most eight absolute or ~/ directory paths");
    // The limit counts entries as given, before repeats are dropped.
    if (!value.is_array() || value.size() > MAX_CAPTURE_DIRECTORIES) throw error;
    Json result = Json::array();
    for (const Json& item : value) {
        if (!item.is_string() || !is_capture_directory(item.get_ref<const std::string&>(), rules)) throw error;
        // Repeats are found by exact text, so two spellings of one folder both stay.
        if (std::none_of(result.begin(), result.end(), [&](const Json& kept) { return kept == item; }))
            result.push_back(item);
    }
    return result;
}

void check_number(const NumericKey& key, const Json& value) {
    const std::string name(key.name);
    // NAN stands in for anything that is not a number, which lets one range test cover both cases.
    const double number = value.is_number() ? number_value(value) : NAN;
    if (!(number >= key.lower && number <= key.upper))  // NaN and non-numbers fail here too
        throw ValueError(name + " must be between " + std::to_string(key.lower) + " and " +
                         std::to_string(key.upper));
    // Comes after the range test, so 5.5 for a 10 to 3600 setting is reported as out of range.
    // Within the range 60.0 passes and 60.5 does not.
    if (key.integral && value.is_number_float() && std::floor(number) != number)
        throw ValueError(name + " must be an integer");
}

}  // namespace

const Config& default_config() {
    // The defaults are the initial values of Config's own members. The object lives until the
    // program ends, so the reference may be kept.
    static const Config defaults;
    return defaults;
}

// Writes the settings in a fixed order, which later steps working on the JSON form keep. The two
// optional settings are left out when unset.
Json config_json(const Config& config) {
    Json json = Json::object();
    // 17 is the number of settings appended below when both optional ones are present.
    reserve_members(json, 17 + config.others.size());
    append(json, setting::POLL_SECONDS, config.collection.poll_seconds.json());
    append(json, setting::RETENTION_DAYS, config.retention.retention_days.json());
    append(json, setting::MAX_SNAPSHOTS, config.retention.max_snapshots.json());
    append(json, setting::MAX_EVENTS, config.retention.max_events.json());
    append(json, setting::DISABLED_RULES, text_list(config.analysis.disabled_rules));
    if (config.analysis.refresh_tolerance_hz)
        append(json, setting::REFRESH_TOLERANCE_HZ, config.analysis.refresh_tolerance_hz->json());
    append(json, setting::PREFERRED_MODE_TOLERANCE_PX, config.analysis.preferred_mode_tolerance_px.json());
    append(json, setting::CAPTURE_ENABLED, config.capture.enabled);
    append(json, setting::CAPTURE_WATCH_FILES, config.capture.watch_files);
    append(json, setting::CAPTURE_PROCESSES, config.capture.processes);
    append(json, setting::CAPTURE_CLIPBOARD, config.capture.clipboard);
    append(json, setting::CAPTURE_POLL_SECONDS, config.capture.poll_seconds.json());
    append(json, setting::CAPTURE_RECENT_SECONDS, config.capture.recent_seconds.json());
    append(json, setting::CAPTURE_DIRECTORIES, text_list(config.capture.directories));
    append(json, READINESS_ATTENTION_THRESHOLD, config.readiness.attention_threshold);
    if (config.readiness.stale_seconds) append(json, READINESS_STALE_SECONDS, *config.readiness.stale_seconds);
    append(json, READINESS_WEIGHTS, readiness_weights_json(config.readiness));
    // Keys that read_config did not know are written last, so reading settings and writing them
    // back does not lose them.
    if (config.others.is_object())
        for (auto it = config.others.begin(); it != config.others.end(); ++it) set_member(json, it.key(), it.value());
    return json;
}

Json readiness_weights_json(const ReadinessSettings& readiness) {
    Json weights = Json::object();
    for (std::size_t i = 0; i < FEATURES.size(); ++i) {
        Json pair = Json::object();
        append_member(pair, "confirmed", readiness.weights[i].confirmed);
        append_member(pair, "indicator", readiness.weights[i].indicator);
        append(weights, FEATURES[i].kind, std::move(pair));
    }
    return weights;
}

// Never checks the numeric ranges. Input that is not an object is treated as an empty one and
// gives the defaults.
Config read_config(const Json& given) {
    static const Json EMPTY = Json::object();
    const Json& object = given.is_object() ? given : EMPTY;
    const Config& defaults = default_config();
    Config config;

    config.collection.poll_seconds = number_or(object, setting::POLL_SECONDS, defaults.collection.poll_seconds);

    config.retention.retention_days = number_or(object, setting::RETENTION_DAYS, defaults.retention.retention_days);
    config.retention.max_snapshots = number_or(object, setting::MAX_SNAPSHOTS, defaults.retention.max_snapshots);
    config.retention.max_events = number_or(object, setting::MAX_EVENTS, defaults.retention.max_events);

    config.analysis.disabled_rules = texts_of(find_member(object, setting::DISABLED_RULES));
    // Three cases: an absent key keeps the default of the new Config, a number is taken over, and
    // a value of another type, such as null, leaves the tolerance unset.
    if (const Json* refresh = find_member(object, setting::REFRESH_TOLERANCE_HZ))
        config.analysis.refresh_tolerance_hz =
            refresh->is_number() ? std::optional(GivenNumber::of(*refresh)) : std::nullopt;
    config.analysis.preferred_mode_tolerance_px = number_or(object, setting::PREFERRED_MODE_TOLERANCE_PX,
                                                            defaults.analysis.preferred_mode_tolerance_px);

    // Values that are not booleans are accepted and judged by truthy(); only an absent key uses
    // the fallback.
    auto flag = [&](std::string_view key, bool fallback) {
        const Json* value = find_member(object, key);
        return value == nullptr ? fallback : truthy(*value);
    };
    // Sampling intervals must be finite to count.
    auto seconds = [&](std::string_view key, GivenNumber fallback) {
        const Json* value = find_member(object, key);
        return value != nullptr && is_finite_number(*value) ? GivenNumber::of(*value) : fallback;
    };
    config.capture.enabled = flag(setting::CAPTURE_ENABLED, defaults.capture.enabled);
    config.capture.watch_files = flag(setting::CAPTURE_WATCH_FILES, defaults.capture.watch_files);
    config.capture.processes = flag(setting::CAPTURE_PROCESSES, defaults.capture.processes);
    config.capture.clipboard = flag(setting::CAPTURE_CLIPBOARD, defaults.capture.clipboard);
    config.capture.poll_seconds = seconds(setting::CAPTURE_POLL_SECONDS, defaults.capture.poll_seconds);
    config.capture.recent_seconds = seconds(setting::CAPTURE_RECENT_SECONDS, defaults.capture.recent_seconds);
    config.capture.directories = texts_of(find_member(object, setting::CAPTURE_DIRECTORIES));

    // Collects just the readiness keys that are present; the validator returns the complete group,
    // which readiness_of needs because at() throws on a missing member.
    Json readiness = Json::object();
    for (std::string_view key : READINESS_KEYS)
        if (const Json* value = find_member(object, key)) append(readiness, key, *value);
    // Whether the stale limit was given is read from the input, since the validated object no
    // longer shows it.
    config.readiness = readiness_of(validate_readiness_config(readiness), has_member(object, READINESS_STALE_SECONDS));

    // Keeps unknown keys with their values instead of dropping them; config_json writes them out
    // again.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!has_member(default_json(), it.key())) append_member(config.others, it.key(), it.value());
    return config;
}

bool is_capture_directory(std::string_view path, PathRules rules) {
    // An embedded NUL would end the path early in system calls that take C strings, so the folder
    // used would differ from the one checked.
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (code_point_length(path) > MAX_DIRECTORY_CHARS) return false;
    // Accepted under both rule sets, but only with a forward slash: "~" and "~\shots" are refused.
    if (path.substr(0, 2) == "~/") return true;
    // front() relies on the test for an empty path above.
    return rules == PathRules::windows ? is_windows_absolute(path) : path.front() == '/';
}

// Returns a new Config and leaves `previous` alone, so a throw changes nothing. Only the members
// of `values` are checked; those taken from `previous` are merged as they are.
Config validate_config(const Json& values, const Config* previous, PathRules rules) {
    if (!values.is_object()) throw ValueError("Configuration must be an object");

    // The checks work on the JSON form, whose member order they keep.
    Json config = default_json();
    // Laid over the defaults, so a setting that `previous` leaves unset shows its default here.
    // Unknown keys stored in `previous` are carried along, although the same keys in `values` are
    // refused below.
    if (previous != nullptr) {
        const Json earlier = config_json(*previous);
        for (auto it = earlier.begin(); it != earlier.end(); ++it) set_member(config, it.key(), it.value());
    }

    std::vector<std::string> unknown;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!has_member(default_json(), it.key())) unknown.push_back(it.key());
    if (!unknown.empty()) {
        // Sorted so that the message does not depend on the order of the input: "zeta" and "alpha"
        // are reported as "alpha, zeta".
        std::sort(unknown.begin(), unknown.end());
        std::string message = "Unknown configuration: ";
        for (std::size_t i = 0; i < unknown.size(); ++i) message += (i ? ", " : "") + unknown[i];
        throw ValueError(message);
    }

    // The readiness keys are checked before anything else, in their own order.
    Json readiness = Json::object();
    for (std::string_view key : READINESS_KEYS)
        if (const Json* member = find_member(values, key)) append_member(readiness, std::string(key), *member);
    // Without any readiness key in the update the group already merged into `config` stays as it
    // is.
    if (!readiness.empty()) {
        const Json result = validate_readiness_config(readiness, &config);
        // The whole group is written back, including keys the update did not name.
        for (std::string_view key : READINESS_KEYS) set_member(config, key, result.at(std::string(key)));
    }

    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        // Already checked and merged above; without this the key would reach the numeric search at
        // the end.
        if (is_readiness_key(key)) continue;
        if (key == setting::DISABLED_RULES) {
            set_member(config, key, checked_disabled_rules(value));
        } else if (key == setting::CAPTURE_DIRECTORIES) {
            set_member(config, key, checked_capture_directories(value, rules));
        } else if (std::find(std::begin(BOOLEAN_KEYS), std::end(BOOLEAN_KEYS), key) != std::end(BOOLEAN_KEYS)) {
            // Stricter than read_config, which would accept 1 or a text by its truth value.
            if (!value.is_boolean()) throw ValueError(key + " must be a boolean");
            set_member(config, key, value);
        } else {
            for (const NumericKey& numeric : NUMERIC_KEYS) {
                if (numeric.name != key) continue;
                check_number(numeric, value);
                set_member(config, key, value);  // as given: 60.0 stays a real
            }
        }
    }
    // Everything is in JSON form until here; read_config turns the merged object into the typed
    // settings.
    return read_config(config);
}

// Goes through validate_config, so the usual bounds apply: 10 and 3600 are accepted, while 5
// throws ValueError. The other settings are carried over from `config`.
Config with_poll_seconds(const Config& config, long long seconds) {
    Json update = Json::object();
    append(update, setting::POLL_SECONDS, seconds);
    return validate_config(update, &config);
}

}  // namespace corvane
