#include "readiness.h"

#include <algorithm>
#include <string>

#include "util/errors.h"

namespace corvane {

const std::array<Feature, 5> FEATURES = {{
    {"screenshot", "Screenshots"},
    {"recording", "Screen recording"},
    {"screen_sharing", "Screen sharing"},
    {"mirroring", "Mirroring"},
    {"remote_session", "Remote session"},
}};

const std::array<SignalFeature, 11> SIGNAL_FEATURES = {{
    {"screenshot", "screenshot", false},
    {"recording", "recording", false},
    {"screen_sharing", "screen_sharing", false},
    {"mirroring", "mirroring", false},
    {"remote_session", "remote_session", false},
    {"screenshot_artifact", "screenshot", true},
    {"screenshot_process", "screenshot", true},
    {"clipboard_image", "screenshot", true},
    {"recording_process", "recording", true},
    {"sharing_process", "screen_sharing", true},
    {"remote_process", "remote_session", true},
}};

const std::array<std::string_view, 4> LIMITATIONS = {
    "This is an observed-concern score, not a probability, exam clearance or misconduct verdict.",
    "Unavailable or limited telemetry cannot establish that screenshots, recording or sharing are absent.",
    "Running apps, recent image files and clipboard image formats are indirect indicators, not proof of active capture.",
    "Confirmed applies only to the stated collector observation. EDID cannot reliably reveal downstream capture hardware.",
};

const SignalFeature* signal_feature(std::string_view kind) noexcept {
    for (const SignalFeature& entry : SIGNAL_FEATURES)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

namespace {

struct DefaultWeight {
    std::string_view feature;
    int confirmed;
    int indicator;
};
constexpr DefaultWeight DEFAULT_WEIGHTS[] = {
    {"screenshot", 35, 12}, {"recording", 50, 15},     {"screen_sharing", 50, 15},
    {"mirroring", 35, 10},  {"remote_session", 45, 15},
};

Json build_default_config() {
    Json weights = Json::object();
    for (const DefaultWeight& w : DEFAULT_WEIGHTS) {
        Json pair = Json::object();
        append_member(pair, "confirmed", w.confirmed);
        append_member(pair, "indicator", w.indicator);
        append_member(weights, std::string(w.feature), std::move(pair));
    }
    Json config = Json::object();
    append_member(config, std::string(READINESS_ATTENTION_THRESHOLD), 35);
    append_member(config, std::string(READINESS_STALE_SECONDS), 180);
    append_member(config, std::string(READINESS_WEIGHTS), std::move(weights));
    return config;
}

bool is_readiness_key(std::string_view key) noexcept {
    return std::find(READINESS_KEYS.begin(), READINESS_KEYS.end(), key) != READINESS_KEYS.end();
}

bool is_feature_kind(std::string_view kind) noexcept {
    return std::any_of(FEATURES.begin(), FEATURES.end(),
                       [&](const Feature& f) { return f.kind == kind; });
}

// JSON integers only: booleans and reals (even 12.0) never count.
bool integer_between(const Json& value, long long lower, long long upper) noexcept {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        return v >= lower && v <= upper;
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return lower <= 0 ? v <= static_cast<std::uint64_t>(upper)
                          : v >= static_cast<std::uint64_t>(lower) && v <= static_cast<std::uint64_t>(upper);
    }
    return false;
}

void apply_weights(Json& weights, const Json& update) {
    if (!update.is_object()) throw ValueError("Readiness weights must name supported observation kinds");
    for (const auto& [feature, pair] : update.items())
        if (!is_feature_kind(feature))
            throw ValueError("Readiness weights must name supported observation kinds");
    for (const auto& [feature, pair] : update.items()) {
        if (!pair.is_object()) throw ValueError("Readiness weights must name confirmed or indicator");
        for (const auto& [status, weight] : pair.items())
            if (status != "confirmed" && status != "indicator")
                throw ValueError("Readiness weights must name confirmed or indicator");
        for (const auto& [status, weight] : pair.items()) {
            if (!integer_between(weight, 1, 100))
                throw ValueError("Readiness weights must be integers between 1 and 100");
            // The start always holds every feature and both statuses.
            Json* slot = find_member(*find_member(weights, feature), status);
            *slot = weight;
        }
    }
}

void apply_bounded(Json& config, std::string_view key, const Json& value, long long lower, long long upper) {
    if (!integer_between(value, lower, upper))
        throw ValueError(std::string(key) + " must be an integer between " + std::to_string(lower) + " and " +
                         std::to_string(upper));
    *find_member(config, key) = value;
}

}  // namespace

const Json& default_readiness_config() {
    static const Json config = build_default_config();
    return config;
}

Json validate_readiness_config(const Json& values, const Json* previous) {
    if (!values.is_object()) throw ValueError("Readiness configuration must be an object");
    for (const auto& [key, value] : values.items())
        if (!is_readiness_key(key)) throw ValueError("Unknown readiness configuration");

    Json config = default_readiness_config();
    if (previous != nullptr && previous->is_object()) {
        Json earlier = Json::object();
        for (const auto& [key, value] : previous->items())
            if (is_readiness_key(key)) append_member(earlier, key, value);
        if (!earlier.empty()) config = validate_readiness_config(earlier);
    }

    for (const auto& [key, value] : values.items()) {
        if (key == READINESS_WEIGHTS) apply_weights(*find_member(config, READINESS_WEIGHTS), value);
        else if (key == READINESS_ATTENTION_THRESHOLD) apply_bounded(config, key, value, 1, 100);
        else apply_bounded(config, key, value, 10, 86400);
    }
    return config;
}

}  // namespace corvane
