/*
 * Validates the readiness configuration and turns a snapshot of observations into a scored
 * assessment. assess_readiness first settles the clock, the ages and the kind of evidence, then
 * count_observation files each observation under its feature in a Tally, and feature_coverage
 * reduces that to rows, coverage and a weight total. The signals choose a level, which
 * level_name_for may replace when the evidence is not a current live sample. The order matters,
 * because feature_coverage moves the rows out of the Tally. FEATURES supplies the index that the
 * tally and the weights share.
 */
#include "readiness.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "util/errors.h"
#include "util/value_text.h"

namespace corvane {

// The position of a feature here is also its index in Tally::features and in the settings'
// weights, so reordering this table without the weights would score features with each other's
// numbers.
const std::array<Feature, 5> FEATURES = {{
    {"screenshot", "Screenshots"},
    {"recording", "Screen recording"},
    {"screen_sharing", "Screen sharing"},
    {"mirroring", "Mirroring"},
    {"remote_session", "Remote session"},
}};

// Each row maps an observation kind to the feature it counts for; the last value marks a subtype,
// whose confirmed status is lowered to indicator. Four kinds feed screenshot, for example. The
// feature must be a kind in FEATURES, or count_observation would compute an index past the end of
// its array.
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

// The result points into the static table, so it stays valid and is not owned by the caller; null
// means the kind does not count towards readiness.
const SignalFeature* signal_feature(std::string_view kind) noexcept {
    for (const SignalFeature& entry : SIGNAL_FEATURES)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

namespace {

// The readiness members of the default configuration, whose settings hold the defaults.
Json build_default_config() {
    const Json all = config_json(default_config());
    Json config = Json::object();
    for (std::string_view key : READINESS_KEYS) append_member(config, std::string(key), all.at(std::string(key)));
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
    // An unsigned value also answers true to is_number_integer, so it is excluded here and
    // compared as unsigned below; read as signed, a value above the int64 range would turn
    // negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<std::int64_t>();
        return v >= lower && v <= upper;
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        // A negative lower bound cast to unsigned would become huge and reject everything, so with
        // a bound of 0 or less just the upper one is tested. The upper bound must not be negative.
        return lower <= 0 ? v <= static_cast<std::uint64_t>(upper)
                          : v >= static_cast<std::uint64_t>(lower) && v <= static_cast<std::uint64_t>(upper);
    }
    return false;
}

// Merges a partial update into `weights`: a feature or status that the update leaves out keeps its
// number. All feature names are checked before anything is written, but a bad weight can throw
// after earlier ones were stored. That does no harm because the caller passes its own working
// copy, which the exception discards.
void apply_weights(Json& weights, const Json& update) {
    if (!update.is_object()) throw ValueError("Readiness weights must name supported observation kinds");
    for (const auto& [feature, pair] : update.items())
        if (!is_feature_kind(feature))
            throw ValueError("Readiness weights must name supported observation kinds");
    for (const auto& [feature, pair] : update.items()) {
        if (!pair.is_object()) throw ValueError("Readiness weights must name confirmed or indicator");
        // Both status names are checked before either weight, so within a feature a wrong name is
        // reported ahead of a wrong number.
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

// The key must already be in `checked`, since the lookup is dereferenced untested;
// validate_readiness_config ensures this by starting from the defaults. Both bounds are inclusive
// and appear in the error text.
void apply_bounded(Json& checked, std::string_view key, const Json& value, long long lower, long long upper) {
    if (!integer_between(value, lower, upper))
        throw ValueError(std::string(key) + " must be an integer between " + std::to_string(lower) + " and " +
                         std::to_string(upper));
    *find_member(checked, key) = value;
}

}  // namespace

// Built on the first call and shared by later ones; initialization of a function-local static is
// thread-safe. Callers that want to change it must copy it, as validate_readiness_config does.
const Json& default_readiness_config() {
    static const Json config = build_default_config();
    return config;
}

// Builds the result in layers: the defaults, then the readiness members of `previous`, then
// `values`, each overriding the one before. The result therefore holds every readiness key even
// when `values` is an empty object. Neither argument is changed.
Json validate_readiness_config(const Json& values, const Json* previous) {
    if (!values.is_object()) throw ValueError("Readiness configuration must be an object");
    for (const auto& [key, value] : values.items())
        if (!is_readiness_key(key)) throw ValueError("Unknown readiness configuration");

    Json checked = default_readiness_config();
    if (previous != nullptr && previous->is_object()) {
        // Other keys are filtered out first, so a whole configuration can be passed as `previous`
        // without raising the unknown-key error.
        Json earlier = Json::object();
        for (const auto& [key, value] : previous->items())
            if (is_readiness_key(key)) append_member(earlier, key, value);
        // The earlier values go through the same checks, so an invalid one throws here even if
        // `values` would replace it. The call passes no `previous`, which ends the recursion after
        // one level.
        if (!earlier.empty()) checked = validate_readiness_config(earlier);
    }

    for (const auto& [key, value] : values.items()) {
        if (key == READINESS_WEIGHTS) apply_weights(*find_member(checked, READINESS_WEIGHTS), value);
        else if (key == READINESS_ATTENTION_THRESHOLD) apply_bounded(checked, key, value, 1, 100);
        else apply_bounded(checked, key, value, 10, 86400);
    }
    return checked;
}

// ---------------------------------------------------------------------------
// Assessment

namespace {

// A level as reported: `name` is the identifier the code selects by, while `label` and `summary`
// are the wording for the reader.
struct Level {
    std::string_view name;
    std::string_view label;
    std::string_view summary;
};
// The names must match those that assess_readiness and level_name_for produce. "unknown" has to
// stay first, because level_named falls back to the first entry for a name it does not find.
constexpr Level LEVELS[] = {
    {"unknown", "Coverage incomplete",
     "No capture-related signals were observed in available checks. Missing telemetry stays unknown."},
    {"quiet", "No signals observed", "Available checks were quiet at sample time. Capture can still be missed."},
    {"review", "Review suggested",
     "Indirect capture-related indicators were observed. Review their sources and limitations."},
    {"attention", "Signals need review",
     "Capture-related observations need review. They do not establish intent or misconduct."},
    {"demo", "Simulated signals", "These signals are simulated. They do not describe this computer."},
    {"historical", "Historical evidence", "This gauge describes saved evidence, not the current system."},
    {"paused", "Monitoring paused", "Monitoring is paused. Resume to update capture-related signals."},
    {"stale", "Sample is stale", "The sample is stale or its time cannot be verified. Refresh before review."},
};

const Level& level_named(std::string_view name) {
    for (const Level& level : LEVELS)
        if (level.name == name) return level;
    return LEVELS[0];
}

// How far ahead of the clock a stamp may be before it is distrusted: exactly 300 seconds ahead
// still passes, 301 does not. CLOCK_LIMITATION states the same limit in words, so the two must
// change together.
constexpr double FUTURE_LIMIT_SECONDS = 300.0;
constexpr std::int64_t MICROS_PER_SECOND = 1000000;

constexpr std::string_view INVENTORY_LIMITATION =
    "The display inventory is incomplete; mirroring coverage is limited.";
constexpr std::string_view CLOCK_LIMITATION =
    "The sample timestamp is more than five minutes ahead of the assessment clock.";
constexpr std::string_view DISPLAY_LIMITATION =
    "Display and session checks are older than the current metadata sample; refresh the display inventory before "
    "relying on them.";

// A named object lets assess_readiness bind a reference to either the given snapshot or this one;
// a temporary in that conditional would force a copy of the snapshot.
const Json NULL_VALUE;

// A stamp's UTC time, or nothing when it is not text with a readable offset.
std::optional<UtcMicros> usable_time(const Json* value) {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const std::optional<ParsedTime> parsed = parse_iso8601(value->get_ref<const std::string&>());
    if (!parsed || !parsed->has_offset) return std::nullopt;
    return parsed->micros;
}

// The caller may give the time as microseconds or as text; without either the system clock is
// used. Unreadable text or text without an offset throws here, whereas the same defect in a
// snapshot's stamp merely leaves its age unknown.
UtcMicros assessment_clock(const ReadinessOptions& options) {
    if (!options.now) return now_micros();
    if (const UtcMicros* micros = std::get_if<UtcMicros>(&*options.now)) return *micros;
    const std::optional<ParsedTime> parsed = parse_iso8601(std::get<std::string>(*options.now));
    if (!parsed || !parsed->has_offset) throw ValueError("Assessment time must include a timezone");
    return parsed->micros;
}

// The defaults describe an unusable stamp: no elapsed time, a null age, and stale. age_of returns
// them untouched in that case, so a missing time can never pass for a fresh one.
struct Age {
    std::optional<double> elapsed;  // seconds; none when the stamp is unusable
    Json rounded;                   // age_seconds: raised to 0, 3 places, or null
    bool ahead = false;
    bool stale = true;
};

// With a limit of 120, an age of exactly 120 seconds is still fresh and 120.5 is stale. A stamp 2
// seconds ahead gives elapsed -2, a reported age of 0 and neither flag; one 400 seconds ahead is
// both ahead and stale.
Age age_of(const Json* stamp, UtcMicros clock, long long max_age) {
    Age age;
    const std::optional<UtcMicros> time = usable_time(stamp);
    if (!time) return age;
    // Exact in microseconds; only a clock far outside the calendar range overflows.
    std::int64_t micros = 0;
    // The builtin returns true when the subtraction overflows; the wrapped difference is then
    // ignored and the result is worked out in long double instead.
    const double elapsed =
        __builtin_sub_overflow(clock, *time, &micros)
            ? static_cast<double>((static_cast<long double>(clock) - static_cast<long double>(*time)) / MICROS_PER_SECOND)
            : static_cast<double>(micros) / static_cast<double>(MICROS_PER_SECOND);
    age.elapsed = elapsed;
    age.rounded = round_to(std::max(elapsed, 0.0), 3);
    age.ahead = elapsed < -FUTURE_LIMIT_SECONDS;
    age.stale = age.ahead || elapsed > static_cast<double>(max_age);
    return age;
}

// A higher rank is stronger evidence, which lets count_observation keep the strongest with
// std::max. The ranks 0 to 3 are also indexes into RANKED in feature_coverage, so both must change
// together; -1 marks an unknown status and is rejected before it gets that far.
int status_rank(std::string_view status) noexcept {
    if (status == "confirmed") return 3;
    if (status == "indicator") return 2;
    if (status == "not_observed") return 1;
    if (status == "unavailable") return 0;
    return -1;
}

// The fallback applies just when the member is absent; a value that is present, whatever its type,
// goes through value_text.
std::string member_text(const Json& entry, std::string_view key, std::string_view fallback) {
    const Json* value = find_member(entry, key);
    return value != nullptr ? value_text(*value) : std::string(fallback);
}

// What one feature has gathered so far. Rank 0 means unavailable, so a feature with no
// observations at all is reported as unavailable rather than as quiet.
struct FeatureState {
    Json rows = Json::array();
    int rank = 0;
    bool available = false;
    bool has_subtype = false;
    bool has_unavailable = false;
    int top_weight = 0;
};

// Any status but confirmed gets the indicator weight, so callers must have ruled out the statuses
// that carry none.
long long weight_of(const ReadinessSettings& settings, std::size_t feature, std::string_view status) {
    const ReadinessWeight& pair = settings.weights[feature];
    return status == "confirmed" ? pair.confirmed : pair.indicator;
}

// Maximum age: a slow polling interval widens it unless the stale limit is configured.
long long maximum_age(const ReadinessOptions& options) {
    const ReadinessSettings& settings = options.settings;
    long long max_age = settings.stale_seconds.value_or(*ReadinessSettings{}.stale_seconds);
    if (!settings.stale_seconds) {
        const double poll_seconds = options.poll_seconds;
        // Three polling intervals are allowed before a sample is stale: polling every 100 seconds
        // raises the limit to at least 300. An interval of zero or less, above 3600 or NaN fails
        // the test and leaves the default, and the result never drops below that default.
        if (poll_seconds > 0.0 && poll_seconds <= 3600.0)
            max_age = static_cast<long long>(std::max(static_cast<double>(max_age), 3.0 * poll_seconds));
    }
    return max_age;
}

// The observations counted per feature, and those that are signals.
struct Tally {
    std::array<FeatureState, FEATURES.size()> features;
    Json signals = Json::array();
    long long confirmed_count = 0;
    long long indicator_count = 0;
};

// How direct kinds are shown when the display inventory is older than the
// sample: `rewrite` them as unavailable, with the inventory's `stamp`.
struct DirectRewrite {
    bool rewrite = false;
    const Json* stamp = nullptr;
};

// Counts one observation (ignored unless its kind counts and its status is known).
void count_observation(Tally& tally, const Json& entry, const ReadinessSettings& settings, DirectRewrite direct) {
    if (!entry.is_object()) return;
    const Json* kind_member = find_member(entry, "kind");
    if (kind_member == nullptr || !kind_member->is_string()) return;
    const SignalFeature* counted = signal_feature(kind_member->get_ref<const std::string&>());
    if (counted == nullptr) return;
    const Json* status_member = find_member(entry, "status");
    if (status_member == nullptr || !status_member->is_string() ||
        status_rank(status_member->get_ref<const std::string&>()) < 0)
        return;
    std::string status = status_member->get<std::string>();
    // Indirect evidence cannot confirm a feature, so from here on it is ranked, weighted and
    // counted as an indicator.
    if (counted->subtype && status == "confirmed") status = "indicator";

    const std::string kind(counted->kind);
    // A missing or unrecognized confidence becomes low, so that doubtful input never looks
    // stronger than it is.
    std::string confidence = member_text(entry, "confidence", "low");
    if (confidence != "low" && confidence != "medium" && confidence != "high") confidence = "low";
    Json row = Json::object();
    append_member(row, "id", member_text(entry, "id", kind));
    append_member(row, "kind", kind);
    append_member(row, "confidence", std::move(confidence));
    append_member(row, "source", member_text(entry, "source", "unknown"));
    append_member(row, "evidence", member_text(entry, "evidence", "No evidence supplied"));
    if (!counted->subtype && direct.rewrite) {
        // Direct kinds rest on the display inventory; subtypes are sampled on their own schedule.
        append_member(row, "status", "unavailable");
        append_member(row, "original_status", status);
        append_member(row, "stale", true);
        append_member(row, "sampled_at", direct.stamp != nullptr ? *direct.stamp : Json());
        // Changing the local status as well keeps this observation out of the signals and the
        // score below; the row still shows what was seen as original_status.
        status = "unavailable";
    } else {
        append_member(row, "status", status);
    }

    const std::size_t index = static_cast<std::size_t>(
        std::find_if(FEATURES.begin(), FEATURES.end(), [&](const Feature& f) { return f.kind == counted->feature; }) -
        FEATURES.begin());
    // One feature collects several kinds, so the flags only ever switch on and the rank only
    // rises; the order of the observations does not affect them.
    FeatureState& state = tally.features[index];
    state.rank = std::max(state.rank, status_rank(status));
    state.available = state.available || status != "unavailable";
    state.has_subtype = state.has_subtype || counted->subtype;
    state.has_unavailable = state.has_unavailable || status == "unavailable";
    if (status == "confirmed" || status == "indicator") {
        const long long weight = weight_of(settings, index, status);
        // The strongest signal counts, not the sum: indicators weighing 20 and 35 on one feature
        // contribute 35. Both still appear among the signals and in the counts.
        state.top_weight = std::max<int>(state.top_weight, static_cast<int>(weight));
        (status == "confirmed" ? tally.confirmed_count : tally.indicator_count) += 1;
        // The signal is a copy with two more members; it has to be made before the row itself is
        // moved into the feature's list below.
        Json signal = row;
        append_member(signal, "feature", std::string(counted->feature));
        append_member(signal, "weight", weight);
        tally.signals.push_back(std::move(signal));
    }
    state.rows.push_back(std::move(row));
}

// `view` is the JSON that goes into the result; the other members are kept apart so that
// assess_readiness can pick the score and level without reading it back.
struct Coverage {
    Json view;
    long long checked = 0;
    long long total_weight = 0;
    bool complete = false;
};

// The feature rows and the coverage they add up to; moves the rows out of `tally`.
Coverage feature_coverage(Tally& tally, bool inventory_incomplete) {
    static constexpr std::string_view RANKED[] = {"unavailable", "not_observed", "indicator", "confirmed"};
    Coverage result;
    long long partial_count = 0;
    Json feature_rows = Json::array();
    for (std::size_t i = 0; i < FEATURES.size(); ++i) {
        FeatureState& state = tally.features[i];
        const std::string_view status = RANKED[state.rank];
        // An available feature is partial if it has any subtype observation, even a quiet one, any
        // unavailable one, or an indicator as its strongest status. Full coverage therefore needs
        // direct checks alone, with each feature either confirmed or not observed.
        bool partial = state.available && (state.has_subtype || state.has_unavailable || status == "indicator");
        // Mirroring is judged from the list of displays, so an incomplete list limits it even if
        // its own check answered.
        if (FEATURES[i].kind == "mirroring" && state.available && inventory_incomplete) partial = true;
        result.checked += state.available ? 1 : 0;
        partial_count += partial ? 1 : 0;
        // The sum is left uncapped here; assess_readiness limits it to 100.
        result.total_weight += state.top_weight;
        Json feature = Json::object();
        append_member(feature, "kind", std::string(FEATURES[i].kind));
        append_member(feature, "label", std::string(FEATURES[i].label));
        append_member(feature, "status", std::string(status));
        append_member(feature, "available", state.available);
        append_member(feature, "partial", partial);
        append_member(feature, "observations", std::move(state.rows));
        feature_rows.push_back(std::move(feature));
    }
    const long long total = static_cast<long long>(FEATURES.size());
    result.complete = result.checked == total && partial_count == 0;
    result.view = Json::object();
    append_member(result.view, "checked", result.checked);
    append_member(result.view, "total", total);
    append_member(result.view, "partial", partial_count);
    append_member(result.view, "unavailable", total - result.checked);
    // Partial features are available ones, so nothing is counted twice: with 4 of 5 checked and 2
    // of those partial, unavailable is 1 and unknown is 1 + 2 = 3.
    append_member(result.view, "unknown", total - result.checked + partial_count);
    append_member(result.view, "complete", result.complete);
    append_member(result.view, "features", std::move(feature_rows));
    return result;
}

// What the evidence is: where it comes from and whether it is current.
struct EvidenceKind {
    bool live = false;
    bool simulated = false;
    bool historical = false;
};

// An absent or empty mode falls back to the snapshot's own source. Live needs both to say so,
// while either one is enough for simulated or historical. Those two can hold together (source
// demo, mode history), and all three can be false, for example with an unknown source and no mode.
EvidenceKind evidence_kind(const Json& snapshot, const ReadinessOptions& options) {
    const Json* source_member = find_member(snapshot, "source");
    const std::string source = source_member != nullptr ? value_text(*source_member) : "unknown";
    const std::string mode = options.mode && !options.mode->empty() ? *options.mode : source;
    EvidenceKind kind;
    kind.live = source == "live" && mode == "live";
    kind.simulated = source == "demo" || mode == "demo";
    kind.historical = source == "import" || mode == "import" || mode == "history";
    return kind;
}

// The level shown: the signals' own, unless the evidence is not a current live sample.
std::string_view level_name_for(std::string_view signal_level, EvidenceKind kind, bool monitoring, bool stale) {
    // The order sets precedence: demo data is labelled as such even when it is also historical,
    // and a paused monitor reads as paused rather than stale although its last sample keeps
    // ageing.
    if (kind.simulated) return "demo";
    if (kind.historical) return "historical";
    if (!kind.live) return "unknown";
    if (!monitoring) return "paused";
    if (stale) return "stale";
    return signal_level;
}

// Tells the reader how the score was made. The aggregation text describes the maximum taken in
// count_observation and the cap in assess_readiness, so it must follow any change to those.
Json methodology_of(const ReadinessSettings& settings) {
    Json methodology = Json::object();
    append_member(methodology, "meaning", "Observed concern, not a probability or exam clearance");
    append_member(methodology, "aggregation", "Strongest signal per feature, capped at 100");
    append_member(methodology, "weights", readiness_weights_json(settings));
    append_member(methodology, "attention_threshold", settings.attention_threshold);
    return methodology;
}

}  // namespace

// Assembles the whole assessment from a snapshot without changing it. A snapshot that is not an
// object is treated as one with no evidence; unreadable assessment time in the options is an error
// and throws.
Json assess_readiness(const Json& given_snapshot, const ReadinessOptions& options) {
    const Json& snapshot = given_snapshot.is_object() ? given_snapshot : NULL_VALUE;
    // The settings were checked when the configuration was.
    const ReadinessSettings& settings = options.settings;
    const long long max_age = maximum_age(options);
    const UtcMicros clock = assessment_clock(options);

    // The sample's age, the evidence kind and the display inventory's age.
    const Json* captured_at = find_member(snapshot, "captured_at");
    const Age sample = age_of(captured_at, clock, max_age);
    const EvidenceKind kind = evidence_kind(snapshot, options);
    // The sample's own time stands in only when the display stamp is absent. A stamp that is
    // present but unusable is kept, which makes the display checks stale.
    const Json* display_stamp = has_member(snapshot, "display_sampled_at") ? find_member(snapshot, "display_sampled_at")
                                                                           : captured_at;
    const Age display = age_of(display_stamp, clock, max_age);
    const bool current = kind.live && options.monitoring && !sample.stale;
    // Applies when the sample is fresh but the display inventory is not; if the sample itself is
    // stale, the rows stay as observed and the level reports the staleness instead.
    const bool rewrite_direct = kind.live && display.stale && !sample.stale;

    // Readiness rows and signals, then the feature rows and coverage.
    Tally tally;
    const Json* observations = find_member(snapshot, "observations");
    if (observations != nullptr && observations->is_array()) {
        for (const Json& entry : *observations)
            count_observation(tally, entry, settings, DirectRewrite{rewrite_direct, display_stamp});
    }
    const Json* complete_flag = find_member(snapshot, "display_inventory_complete");
    // Only an explicit false marks the inventory as incomplete; a missing or non-boolean flag does
    // not.
    const bool inventory_incomplete = complete_flag != nullptr && complete_flag->is_boolean() && !complete_flag->get<bool>();
    // Must come after the last observation is counted, since it empties the rows; the signals and
    // counts in the tally stay for use below.
    Coverage coverage = feature_coverage(tally, inventory_incomplete);

    // Score and levels.
    const long long score = std::min<long long>(coverage.total_weight, 100);
    std::string_view signal_level;
    // A single signal outranks any gap in coverage, and a score equal to the threshold already
    // means attention. Without signals, quiet is claimed only for complete coverage; otherwise the
    // answer is unknown.
    if (!tally.signals.empty()) signal_level = score >= settings.attention_threshold ? "attention" : "review";
    else signal_level = coverage.complete ? "quiet" : "unknown";
    const Level& level = level_named(level_name_for(signal_level, kind, options.monitoring, sample.stale));

    // The general limitations are always listed; those after them are added only when they apply
    // to this sample.
    Json limitations = Json::array();
    for (const std::string_view line : LIMITATIONS) limitations.push_back(line);
    if (inventory_incomplete) limitations.push_back(INVENTORY_LIMITATION);
    if (sample.ahead) limitations.push_back(CLOCK_LIMITATION);
    if (rewrite_direct) limitations.push_back(DISPLAY_LIMITATION);

    Json counts = Json::object();
    append_member(counts, "confirmed", tally.confirmed_count);
    append_member(counts, "indicators", tally.indicator_count);

    Json result = Json::object();
    append_member(result, "name", "Vigilux");
    // Null when no feature could be checked, so that a missing score is not read as a score of 0.
    append_member(result, "score", coverage.checked > 0 ? Json(score) : Json());
    append_member(result, "level", std::string(level.name));
    // Kept beside the level so that a reader of paused, stale or demo evidence can still see what
    // the signals alone would have given.
    append_member(result, "signal_level", std::string(signal_level));
    append_member(result, "label", std::string(level.label));
    append_member(result, "summary", std::string(level.summary));
    append_member(result, "current", current);
    append_member(result, "simulated", kind.simulated);
    append_member(result, "historical", kind.historical);
    append_member(result, "age_seconds", sample.rounded);
    append_member(result, "captured_at", captured_at != nullptr ? *captured_at : Json());
    append_member(result, "max_age_seconds", max_age);
    append_member(result, "display_age_seconds", display.rounded);
    append_member(result, "display_stale", display.stale);
    append_member(result, "coverage", std::move(coverage.view));
    // The signals are moved out here, so anything that depends on them, such as the emptiness test
    // for the level, must run earlier.
    append_member(result, "signals", std::move(tally.signals));
    append_member(result, "counts", std::move(counts));
    append_member(result, "limitations", std::move(limitations));
    append_member(result, "methodology", methodology_of(settings));
    return result;
}

}  // namespace corvane
