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
constexpr std::size_t MAX_CAPTURE_DIRECTORIES = 8;
constexpr std::size_t MAX_DIRECTORY_CHARS = 1024;

struct NumericKey {
    std::string_view name;
    int lower;
    int upper;
    bool integral;
};

constexpr NumericKey NUMERIC_KEYS[] = {
    {"poll_seconds", 10, 3600, true},
    {"retention_days", 1, 3650, true},
    {"max_snapshots", 2, 10000, true},
    {"max_events", 10, 50000, true},
    {"refresh_tolerance_hz", 0, 30, false},
    {"preferred_mode_tolerance_px", 0, 10000, true},
    {"capture_poll_seconds", 2, 300, true},
    {"capture_recent_seconds", 30, 3600, true},
};

constexpr std::string_view BOOLEAN_KEYS[] = {"capture_enabled", "capture_clipboard", "capture_processes",
                                             "capture_watch_files"};

Json build_defaults() {
    Json config = Json::object();
    append_member(config, "poll_seconds", 60);
    append_member(config, "retention_days", 30);
    append_member(config, "max_snapshots", 1000);
    append_member(config, "max_events", 5000);
    append_member(config, "disabled_rules", Json::array());
    append_member(config, "refresh_tolerance_hz", 1.0);
    append_member(config, "preferred_mode_tolerance_px", 0);
    append_member(config, "capture_enabled", true);
    append_member(config, "capture_watch_files", true);
    append_member(config, "capture_processes", true);
    append_member(config, "capture_clipboard", false);
    append_member(config, "capture_poll_seconds", 5);
    append_member(config, "capture_recent_seconds", 300);
    append_member(config, "capture_directories", Json::array());
    const Json& readiness = default_readiness_config();
    for (std::string_view key : READINESS_KEYS)
        append_member(config, std::string(key), readiness.at(std::string(key)));
    return config;
}

bool is_readiness_key(std::string_view key) {
    return std::find(READINESS_KEYS.begin(), READINESS_KEYS.end(), key) != READINESS_KEYS.end();
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive letter and a separator ("C:\", "d:/"), or a UNC share and a
// separator ("\\server\share\"); "\dir" and "C:dir" stay relative.
bool is_windows_absolute(std::string_view path) {
    if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {  // server, then share: each nonempty
        const std::size_t start = at;
        while (at < path.size() && !is_separator(path[at])) ++at;
        if (at == start || at == path.size()) return false;
        ++at;  // the separator after it
    }
    return true;
}

Json checked_disabled_rules(const Json& value) {
    const ValueError error("disabled_rules must be a list of rule names");
    if (!value.is_array() || value.size() > MAX_DISABLED_RULES) throw error;
    std::vector<std::string> names;
    for (const Json& item : value) {
        if (!item.is_string()) throw error;
        const auto& name = item.get_ref<const std::string&>();
        if (code_point_length(name) > MAX_RULE_NAME_CHARS) throw error;
        names.push_back(name);
    }
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    Json result = Json::array();
    for (std::string& name : names) result.push_back(std::move(name));
    return result;
}

Json checked_capture_directories(const Json& value, PathRules rules) {
    const ValueError error("capture_directories must contain at most eight absolute or ~/ directory paths");
    if (!value.is_array() || value.size() > MAX_CAPTURE_DIRECTORIES) throw error;
    Json result = Json::array();
    for (const Json& item : value) {
        if (!item.is_string() || !is_capture_directory(item.get_ref<const std::string&>(), rules)) throw error;
        if (std::none_of(result.begin(), result.end(), [&](const Json& kept) { return kept == item; }))
            result.push_back(item);
    }
    return result;
}

void check_number(const NumericKey& key, const Json& value) {
    const std::string name(key.name);
    const double number = value.is_number() ? number_value(value) : NAN;
    if (!(number >= key.lower && number <= key.upper))  // NaN and non-numbers fail here too
        throw ValueError(name + " must be between " + std::to_string(key.lower) + " and " +
                         std::to_string(key.upper));
    if (key.integral && value.is_number_float() && std::floor(number) != number)
        throw ValueError(name + " must be an integer");
}

}  // namespace

const Json& default_config() {
    static const Json defaults = build_defaults();
    return defaults;
}

bool is_capture_directory(std::string_view path, PathRules rules) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    if (code_point_length(path) > MAX_DIRECTORY_CHARS) return false;
    if (path.substr(0, 2) == "~/") return true;
    return rules == PathRules::windows ? is_windows_absolute(path) : path.front() == '/';
}

Json validate_config(const Json& values, const Json* previous, PathRules rules) {
    if (!values.is_object()) throw ValueError("Configuration must be an object");

    Json config = default_config();
    if (previous && previous->is_object())
        for (auto it = previous->begin(); it != previous->end(); ++it) set_member(config, it.key(), it.value());

    std::vector<std::string> unknown;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!has_member(default_config(), it.key())) unknown.push_back(it.key());
    if (!unknown.empty()) {
        std::sort(unknown.begin(), unknown.end());
        std::string message = "Unknown configuration: ";
        for (std::size_t i = 0; i < unknown.size(); ++i) message += (i ? ", " : "") + unknown[i];
        throw ValueError(message);
    }

    // The readiness keys are checked before anything else, in their own order.
    Json readiness = Json::object();
    for (std::string_view key : READINESS_KEYS)
        if (const Json* member = find_member(values, key)) append_member(readiness, std::string(key), *member);
    if (!readiness.empty()) {
        const Json result = validate_readiness_config(readiness, &config);
        for (std::string_view key : READINESS_KEYS) set_member(config, key, result.at(std::string(key)));
    }

    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        if (is_readiness_key(key)) continue;
        if (key == "disabled_rules") {
            set_member(config, key, checked_disabled_rules(value));
        } else if (key == "capture_directories") {
            set_member(config, key, checked_capture_directories(value, rules));
        } else if (std::find(std::begin(BOOLEAN_KEYS), std::end(BOOLEAN_KEYS), key) != std::end(BOOLEAN_KEYS)) {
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
    return config;
}

}  // namespace corvane
