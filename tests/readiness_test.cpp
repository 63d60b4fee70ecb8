/*
 * Exercises the readiness configuration validator and the assessment that scores a snapshot of
 * observations. The first half feeds JSON updates to the validator, with or without a previous
 * configuration, and compares serialized results or error messages. The second half builds
 * snapshots, passes clock, mode, monitoring flag and configuration through at(), and inspects the
 * result object. Many comparisons use serialized text, so member order and number form (10 against
 * 10.0) count as well as values. Clocks are fixed, mostly as an offset from SAMPLE_TIME, so
 * results do not depend on the real time except in the one case that passes no clock.
 */
#include "readiness.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "demo.h"
#include "models.h"
#include "util/errors.h"
#include "util/json_text.h"
#include "util/timestamp.h"

namespace corvane {
namespace {

Json parse(std::string_view text) { return read_json(text); }

// Returns the refusal's message, or a marker that differs from the validator's messages when the
// input is accepted. Only ValueError is expected; anything else escapes and fails the test.
std::string error_of(const Json& values, const Json* previous = nullptr) {
    try {
        validate_readiness_config(values, previous);
    } catch (const ValueError& error) {
        return error.message();
    }
    return "<no error>";
}

// ---------------------------------------------------------------------------
// Configuration validator

TEST(ReadinessConfig, DefaultsHaveTheDocumentedValuesAndOrder) {
    // The numbers here come back in the sums of the assessment tests: the threshold of 35, the age
    // limit of 180 seconds and the weight pair of each kind. Changing a default means changing
    // those expectations too.
    EXPECT_EQ(json_text(default_readiness_config()),
              R"({"readiness_attention_threshold": 35, "readiness_stale_seconds": 180, )"
              R"("readiness_weights": {"screenshot": {"confirmed": 35, "indicator": 12}, )"
              R"("recording": {"confirmed": 50, "indicator": 15}, )"
              R"("screen_sharing": {"confirmed": 50, "indicator": 15}, )"
              R"("mirroring": {"confirmed": 35, "indicator": 10}, )"
              R"("remote_session": {"confirmed": 45, "indicator": 15}}})");
}

TEST(ReadinessConfig, EmptyUpdateGivesTheDefaults) {
    EXPECT_EQ(json_text(validate_readiness_config(Json::object())), json_text(default_readiness_config()));
}

TEST(ReadinessConfig, PartialWeightUpdateKeepsEveryOtherWeight) {
    // The merge reaches down to a single weight: recording goes from 50 and 15 to 50 and 20,
    // although the update names neither its confirmed weight nor the other kinds.
    const Json result = validate_readiness_config(parse(R"({"readiness_weights": {"recording": {"indicator": 20}}})"));
    // find_member gives access to the member inside expected, so the assignment below changes that
    // object in place and leaves its member order alone.
    Json expected = default_readiness_config();
    (*find_member(*find_member(*find_member(expected, "readiness_weights"), "recording"), "indicator")) = 20;
    EXPECT_EQ(json_text(result), json_text(expected));
}

TEST(ReadinessConfig, ResultKeepsTheDefaultsOrderWhateverTheUpdateOrder) {
    // The update lists its members in the reverse of the default order, and its weights object is
    // empty, which is accepted and changes no weight.
    const Json result = validate_readiness_config(
        parse(R"({"readiness_weights": {}, "readiness_stale_seconds": 10, "readiness_attention_threshold": 100})"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"readiness_attention_threshold", "readiness_stale_seconds",
                                              "readiness_weights"}));
    EXPECT_EQ(json_text(*find_member(result, "readiness_stale_seconds")), "10");
    EXPECT_EQ(json_text(*find_member(result, "readiness_attention_threshold")), "100");
}

TEST(ReadinessConfig, RejectsWithTheFirstFailingMessage) {
    struct Case {
        const char* values;
        const char* message;
    };
    // The rows follow the validator from the outside in: object, known keys, known kinds, known
    // statuses, then values. Numbers must be JSON integers, so 12.0, true and "12" fail even
    // though they could be converted. 18446744073709551615 is the largest unsigned 64-bit value
    // and would read as -1 if it were taken as signed; it has to be refused as out of range like
    // 86401.
    const Case cases[] = {
        {R"([])", "Readiness configuration must be an object"},
        {R"(null)", "Readiness configuration must be an object"},
        {R"({"poll_seconds": 60})", "Unknown readiness configuration"},
        // Unknown keys are found before any value is looked at.
        {R"({"readiness_stale_seconds": 5, "theme": "dark"})", "Unknown readiness configuration"},
        {R"({"readiness_weights": {"ocr": {"confirmed": 10}}})",
         "Readiness weights must name supported observation kinds"},
        {R"({"readiness_weights": {"screenshot_process": {"confirmed": 10}}})",
         "Readiness weights must name supported observation kinds"},
        {R"({"readiness_weights": [1]})", "Readiness weights must name supported observation kinds"},
        {R"({"readiness_weights": {"screenshot": 10}})", "Readiness weights must name confirmed or indicator"},
        {R"({"readiness_weights": {"screenshot": {"unavailable": 10}}})",
         "Readiness weights must name confirmed or indicator"},
        {R"({"readiness_weights": {"screenshot": {"confirmed": 0}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"readiness_weights": {"screenshot": {"confirmed": 101}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"readiness_weights": {"screenshot": {"confirmed": 12.0}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"readiness_weights": {"screenshot": {"confirmed": true}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"readiness_weights": {"screenshot": {"confirmed": "12"}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"readiness_attention_threshold": 35.0})",
         "readiness_attention_threshold must be an integer between 1 and 100"},
        {R"({"readiness_attention_threshold": 0})",
         "readiness_attention_threshold must be an integer between 1 and 100"},
        {R"({"readiness_attention_threshold": true})",
         "readiness_attention_threshold must be an integer between 1 and 100"},
        {R"({"readiness_stale_seconds": 9})", "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_stale_seconds": 86401})", "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_stale_seconds": 18446744073709551615})",
         "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_stale_seconds": -1})", "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_stale_seconds": null})", "readiness_stale_seconds must be an integer between 10 and 86400"},
        // Members are validated in the order given: the first failing one wins.
        {R"({"readiness_stale_seconds": 1, "readiness_attention_threshold": 0})",
         "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_attention_threshold": 0, "readiness_stale_seconds": 1})",
         "readiness_attention_threshold must be an integer between 1 and 100"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(parse(c.values)), c.message) << c.values;
}

TEST(ReadinessConfig, BoundsAreInclusive) {
    // Takes both ends of the ranges. The mirroring row also shows that the two weights of a kind
    // are checked independently: an indicator may weigh more than a confirmed observation.
    for (const char* text : {R"({"readiness_attention_threshold": 1})", R"({"readiness_attention_threshold": 100})",
                             R"({"readiness_stale_seconds": 10})", R"({"readiness_stale_seconds": 86400})",
                             R"({"readiness_weights": {"mirroring": {"confirmed": 1, "indicator": 100}}})"})
        EXPECT_NO_THROW(validate_readiness_config(parse(text))) << text;
}

TEST(ReadinessConfig, PreviousSuppliesTheStartAndIsItselfValidated) {
    // The configuration validator passes its whole configuration so far;
    // only the readiness keys of it matter.
    const Json previous = parse(R"({"poll_seconds": 60, "readiness_stale_seconds": 600,
        "readiness_weights": {"mirroring": {"indicator": 30}}})");
    // Three layers meet in the result: the threshold of 50 from the update, the 600 seconds and
    // the indicator weight of 30 from previous, and the confirmed weight of 35 from the defaults.
    const Json result = validate_readiness_config(parse(R"({"readiness_attention_threshold": 50})"), &previous);
    EXPECT_EQ(json_text(*find_member(result, "readiness_attention_threshold")), "50");
    EXPECT_EQ(json_text(*find_member(result, "readiness_stale_seconds")), "600");
    EXPECT_EQ(json_text(*find_member(*find_member(result, "readiness_weights"), "mirroring")),
              R"({"confirmed": 35, "indicator": 30})");

    // A later update of one weight keeps the earlier one from previous.
    const Json again =
        validate_readiness_config(parse(R"({"readiness_weights": {"mirroring": {"confirmed": 40}}})"), &result);
    // A complete result is accepted as the next previous value. Its indicator weight of 30
    // survives while confirmed moves from 35 to 40.
    EXPECT_EQ(json_text(*find_member(*find_member(again, "readiness_weights"), "mirroring")),
              R"({"confirmed": 40, "indicator": 30})");

    // The previous value is held to the same ranges, so 3 seconds is refused even though the
    // update itself is empty.
    const Json bad_previous = parse(R"({"readiness_stale_seconds": 3})");
    EXPECT_EQ(error_of(Json::object(), &bad_previous),
              "readiness_stale_seconds must be an integer between 10 and 86400");

    // A previous value without readiness keys (or not an object) starts from the defaults.
    const Json unrelated = parse(R"({"poll_seconds": 5})");
    // poll_seconds is ignored in previous but refused as unknown in an update, as the table of
    // refusals above shows.
    EXPECT_EQ(json_text(validate_readiness_config(Json::object(), &unrelated)),
              json_text(default_readiness_config()));
}

TEST(ReadinessConfig, NeverChangesItsArguments) {
    const Json values = parse(R"({"readiness_weights": {"recording": {"confirmed": 70}}, "readiness_stale_seconds": 30})");
    const Json previous = parse(R"({"readiness_attention_threshold": 20, "other": [1, 2]})");
    const std::string values_before = json_text(values);
    const std::string previous_before = json_text(previous);
    // The defaults are captured too, because a validator that merged into a shared default object
    // would leave its changes behind for later callers.
    const std::string defaults_before = json_text(default_readiness_config());
    const Json result = validate_readiness_config(values, &previous);
    EXPECT_EQ(json_text(values), values_before);
    EXPECT_EQ(json_text(previous), previous_before);
    EXPECT_EQ(json_text(default_readiness_config()), defaults_before);
    EXPECT_EQ(json_text(*find_member(result, "readiness_attention_threshold")), "20");

    // The valid 70 stands before the failing 0. A merge done in place would already have stored
    // the 70 when the error is thrown, and the last check would then find changed defaults.
    const Json failing = parse(R"({"readiness_weights": {"recording": {"confirmed": 70, "indicator": 0}}})");
    EXPECT_THROW(validate_readiness_config(failing), ValueError);
    EXPECT_EQ(json_text(default_readiness_config()), defaults_before);
}


// ---------------------------------------------------------------------------
// Assessment

constexpr const char* SAMPLE_TIME = "2026-01-01T00:00:00.000+00:00";

// SAMPLE_TIME must stay a readable stamp with an offset, since the parse result is dereferenced
// directly.
UtcMicros sample_micros() { return parse_iso8601(SAMPLE_TIME)->micros; }
// Converts seconds to microseconds, so 90.5 adds 90,500,000. The cast cuts off fractions of a
// microsecond, far below the milliseconds to which the result rounds ages. Negative seconds put
// the clock before the sample.
UtcMicros after_seconds(double seconds) { return sample_micros() + static_cast<UtcMicros>(seconds * 1e6); }

// Collects the assessment's inputs. Without a mode the assessment derives one from the snapshot,
// and with a null config the settings and polling interval keep the defaults of ReadinessOptions.
ReadinessOptions at(UtcMicros clock, std::optional<std::string> mode = std::nullopt, bool monitoring = true,
                    const Json* config = nullptr) {
    ReadinessOptions options;
    options.mode = std::move(mode);
    options.monitoring = monitoring;
    options.now = clock;
    if (config != nullptr) {
        // The settings and polling interval of a configuration object, read as the core reads one.
        const Config read = read_config(*config);
        options.settings = read.readiness;
        // The polling interval travels beside the readiness settings because the age limit can be
        // derived from it, as MaximumAgeFollowsTheConfiguration shows.
        options.poll_seconds = read.collection.poll_seconds.value;
    }
    return options;
}

// The id repeats the kind, and evidence "e" and source "probe" are fixed, so expected JSON further
// down can be written out by hand.
Json observation(const std::string& kind, const std::string& status, const std::string& confidence = "high") {
    Json row = Json::object();
    row["id"] = kind;
    row["kind"] = kind;
    row["status"] = status;
    row["evidence"] = "e";
    row["confidence"] = confidence;
    row["source"] = "probe";
    return row;
}

// A live snapshot taken at SAMPLE_TIME with the five direct kinds in `status`
// (unless overridden) plus `extra` rows.
Json live_snapshot(const std::map<std::string, std::string>& direct = {}, std::vector<Json> extra = {},
                   const std::string& default_status = "not_observed") {
    Json snapshot = Json::object();
    snapshot["source"] = "live";
    snapshot["captured_at"] = SAMPLE_TIME;
    snapshot["displays"] = Json::array();
    Json rows = Json::array();
    // The same order as the features in the result, which the tests address by index: 0 is
    // screenshot, 1 recording, 3 mirroring.
    for (const char* kind : {"screenshot", "recording", "screen_sharing", "mirroring", "remote_session"}) {
        const auto found = direct.find(kind);
        rows.push_back(observation(kind, found != direct.end() ? found->second : default_status));
    }
    // Extra rows come after the five direct ones, so a test can reach a single extra row with
    // back(). They can be moved because extra was passed by value.
    for (Json& row : extra) rows.push_back(std::move(row));
    snapshot["observations"] = std::move(rows);
    // Normalising here gives the assessment the form it normally receives. Tests that need values
    // normalisation would not let through change the snapshot afterwards.
    return normalize_snapshot(snapshot);
}

std::vector<Json> demo_snapshots() {
    // The session is kept in a local variable because the loop below walks a reference into it. A
    // temporary in the loop header could be gone before the first pass.
    const Json session = demo_session();
    std::vector<Json> snapshots;
    for (const Json& raw : session.at("snapshots")) snapshots.push_back(normalize_snapshot(raw));
    return snapshots;
}

std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(item.get<std::string>());
    return out;
}

// These four lines open the limitations list, and tests append further expected lines after them
// in order. The whole-result test spells the same text out again as JSON, so a change of wording
// has to be made in both places.
const std::vector<std::string> STANDING = {
    "This is an observed-concern score, not a probability, exam clearance or misconduct verdict.",
    "Unavailable or limited telemetry cannot establish that screenshots, recording or sharing are absent.",
    "Running apps, recent image files and clipboard image formats are indirect indicators, not proof of active "
    "capture.",
    "Confirmed applies only to the stated collector observation. EDID cannot reliably reveal downstream capture "
    "hardware.",
};

TEST(Readiness, WholeResultOfAQuietLiveSample) {
    // 90.5 seconds is within the limit of 180, so the sample is current. The snapshot has no
    // display stamp of its own, which is why the expected display age is also 90.5.
    const Json result = assess_readiness(live_snapshot(), at(after_seconds(90.5), "live"));
    std::string features;
    const std::pair<const char*, const char*> labels[] = {{"screenshot", "Screenshots"},
                                                          {"recording", "Screen recording"},
                                                          {"screen_sharing", "Screen sharing"},
                                                          {"mirroring", "Mirroring"},
                                                          {"remote_session", "Remote session"}};
    // Builds the JSON of the five features, with a separator before each one but the first. They
    // differ just in kind and label, and every feature holds its single direct row.
    for (const auto& [kind, label] : labels) {
        if (!features.empty()) features += ", ";
        features += std::string(R"({"kind": ")") + kind + R"(", "label": ")" + label +
                    R"(", "status": "not_observed", "available": true, "partial": false, "observations": [{"id": ")" +
                    kind + R"(", "kind": ")" + kind +
                    R"(", "confidence": "high", "source": "probe", "evidence": "e", "status": "not_observed"}]})";
    }
    // Comparing the whole text pins the names, order and number form of all members at once.
    // Adding a member to the result, or moving one, fails here first.
    EXPECT_EQ(json_text(result),
              R"({"name": "Vigilux", "score": 0, "level": "quiet", "signal_level": "quiet", )"
              R"("label": "No signals observed", )"
              R"("summary": "Available checks were quiet at sample time. Capture can still be missed.", )"
              R"("current": true, "simulated": false, "historical": false, "age_seconds": 90.5, )"
              R"("captured_at": "2026-01-01T00:00:00.000+00:00", "max_age_seconds": 180, )"
              R"("display_age_seconds": 90.5, "display_stale": false, )"
              R"("coverage": {"checked": 5, "total": 5, "partial": 0, "unavailable": 0, "unknown": 0, )"
              R"("complete": true, "features": [)" + features + R"(]}, )"
              R"("signals": [], "counts": {"confirmed": 0, "indicators": 0}, )"
              R"("limitations": ["This is an observed-concern score, not a probability, exam clearance or misconduct verdict.", )"
              R"("Unavailable or limited telemetry cannot establish that screenshots, recording or sharing are absent.", )"
              R"("Running apps, recent image files and clipboard image formats are indirect indicators, not proof of active capture.", )"
              R"("Confirmed applies only to the stated collector observation. EDID cannot reliably reveal downstream capture hardware."], )"
              R"("methodology": {"meaning": "Observed concern, not a probability or exam clearance", )"
              R"("aggregation": "Strongest signal per feature, capped at 100", "weights": {)"
              R"("screenshot": {"confirmed": 35, "indicator": 12}, "recording": {"confirmed": 50, "indicator": 15}, )"
              R"("screen_sharing": {"confirmed": 50, "indicator": 15}, "mirroring": {"confirmed": 35, "indicator": 10}, )"
              R"("remote_session": {"confirmed": 45, "indicator": 15}}, "attention_threshold": 35}})");
}

TEST(Readiness, DemoFixturesInDemoMode) {
    const std::vector<Json> demo = demo_snapshots();
    // One row for each demo snapshot. The scores add up from the weights: 12, then 12 + 15 = 27,
    // then 27 + 15 = 42, then 42 + 35 = 77. Against the threshold of 35 the first two are "review"
    // and the last two "attention". The rows with score 0 are "unknown" and not "quiet", because
    // coverage is incomplete.
    struct Expected {
        const char* score;
        const char* signal_level;
        long long confirmed, indicators;
        std::vector<std::string> signal_kinds;
    };
    // Screenshot artifact 12, recording process 15, sharing process 15, mirroring confirmed 35.
    const Expected expected[] = {
        {"0", "unknown", 0, 0, {}},
        {"12", "review", 0, 1, {"screenshot_artifact"}},
        {"27", "review", 0, 2, {"screenshot_artifact", "recording_process"}},
        {"42", "attention", 0, 3, {"screenshot_artifact", "recording_process", "sharing_process"}},
        {"77", "attention", 1, 3, {"screenshot_artifact", "recording_process", "sharing_process", "mirroring"}},
        {"0", "unknown", 0, 0, {}},
    };
    // demo-5 was captured at 09:07:30; the clock stands 10 minutes later.
    const UtcMicros clock = parse_iso8601("2026-10-27T09:17:30+00:00")->micros;
    // expected is indexed with the same i, so it must have a row for every demo snapshot, in the
    // same order.
    for (std::size_t i = 0; i < demo.size(); ++i) {
        SCOPED_TRACE("demo-" + std::to_string(i));
        // Both settings give the same result: pausing the monitoring does not turn simulated
        // evidence into "paused".
        for (const bool monitoring : {true, false}) {
            const Json result = assess_readiness(demo[i], at(clock, "demo", monitoring));
            EXPECT_EQ(result.at("level"), "demo");
            EXPECT_EQ(result.at("label"), "Simulated signals");
            EXPECT_EQ(result.at("summary"), "These signals are simulated. They do not describe this computer.");
            EXPECT_EQ(result.at("simulated"), true);
            EXPECT_EQ(result.at("historical"), false);
            EXPECT_EQ(result.at("current"), false);
            EXPECT_EQ(json_text(result.at("score")), expected[i].score);
            // level says how the sample may be used and stays "demo" throughout, while
            // signal_level still grades the evidence.
            EXPECT_EQ(result.at("signal_level"), expected[i].signal_level);
            EXPECT_EQ(result.at("counts").at("confirmed"), expected[i].confirmed);
            EXPECT_EQ(result.at("counts").at("indicators"), expected[i].indicators);
            std::vector<std::string> kinds;
            for (const Json& signal : result.at("signals")) kinds.push_back(signal.at("kind").get<std::string>());
            EXPECT_EQ(kinds, expected[i].signal_kinds);
            // The snapshots are 90 seconds apart. The first is 600 + 90 * 5 = 1050 seconds old and
            // the last 600, so even the newest is beyond the limit of 180 and display_stale holds
            // for all six.
            EXPECT_EQ(json_text(result.at("age_seconds")), std::to_string(600 + 90 * (5 - i)) + ".0");
            EXPECT_EQ(result.at("display_stale"), true);
            EXPECT_EQ(result.at("max_age_seconds"), 180);
            EXPECT_EQ(strings(result.at("limitations")), STANDING);
            // Remote session has no telemetry in the fixtures; the three
            // features with a subtype row are partial.
            const Json& coverage = result.at("coverage");
            EXPECT_EQ(json_text(coverage.at("checked")), "4");
            EXPECT_EQ(json_text(coverage.at("partial")), "3");
            // The count fits the three partial features plus the remote session, which could not
            // be checked: partial coverage also counts as unknown.
            EXPECT_EQ(json_text(coverage.at("unknown")), "4");
            EXPECT_EQ(coverage.at("complete"), false);
        }
    }

    // A signal carries its row, its feature and its weight.
    const Json fourth = assess_readiness(demo[4], at(clock, "demo"));
    EXPECT_EQ(json_text(fourth.at("signals").at(3)),
              R"({"id": "mirroring", "kind": "mirroring", "confidence": "high", "source": "demo", )"
              R"("evidence": "Synthetic mirror relation: demo-virtual \u2192 demo-internal.", "status": "confirmed", )"
              R"("feature": "mirroring", "weight": 35})");
    EXPECT_EQ(json_text(fourth.at("coverage").at("features").at(0).at("status")), R"("indicator")");
    // Simulated evidence stays simulated in any mode; imported evidence is historical whatever its age.
    EXPECT_EQ(assess_readiness(demo[3], at(clock, "import")).at("level"), "demo");
    // The true marks the snapshot as imported, and that alone makes it historical, since the call
    // below passes no mode. The temporary session lives until the end of this statement, long
    // enough to be read.
    const Json imported = normalize_snapshot(demo_session().at("snapshots").at(3), true);
    const Json historical = assess_readiness(imported, at(clock));
    EXPECT_EQ(historical.at("level"), "historical");
    EXPECT_EQ(historical.at("label"), "Historical evidence");
    EXPECT_EQ(historical.at("historical"), true);
    EXPECT_EQ(historical.at("simulated"), false);
    // The same score as demo[3] has in the table: importing changes the level and label, not the
    // sum.
    EXPECT_EQ(json_text(historical.at("score")), "42");
}

TEST(Readiness, SampleAgeBoundaries) {
    struct Case {
        double seconds;  // clock minus captured_at
        const char* level;
        const char* age;
        bool ahead;
    };
    // The age limit is inclusive: 180.0 is still quiet and 180.001 is stale. A clock behind the
    // sample is tolerated up to and including 300 seconds, and the age is then reported as 0.0 and
    // not as a negative number. Ages are rounded to milliseconds, so 0.0004 gives 0.0 and 12.3456
    // gives 12.346.
    const Case cases[] = {
        {180.0, "quiet", "180.0", false},   {180.001, "stale", "180.001", false}, {181.0, "stale", "181.0", false},
        {0.0, "quiet", "0.0", false},       {-300.0, "quiet", "0.0", false},      {-300.001, "stale", "0.0", true},
        {-301.0, "stale", "0.0", true},     {0.0004, "quiet", "0.0", false},      {12.3456, "quiet", "12.346", false},
    };
    const Json snapshot = live_snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const Json result = assess_readiness(snapshot, at(after_seconds(c.seconds), "live"));
        EXPECT_EQ(result.at("level"), c.level);
        EXPECT_EQ(json_text(result.at("age_seconds")), c.age);
        EXPECT_EQ(result.at("current"), std::string(c.level) != "stale");
        // Without a display stamp of its own the inventory takes its age from the sample, so both
        // become stale together.
        EXPECT_EQ(result.at("display_stale"), std::string(c.level) == "stale");
        std::vector<std::string> limitations = STANDING;
        // For a sample too far ahead the reported age is 0.0, so this extra line is what tells the
        // reader why it is stale.
        if (c.ahead) limitations.push_back("The sample timestamp is more than five minutes ahead of the assessment clock.");
        EXPECT_EQ(strings(result.at("limitations")), limitations);
    }
}

TEST(Readiness, LevelsByModeAndMonitoring) {
    const Json snapshot = live_snapshot();
    // Ten seconds is well inside the age limit, so the levels below are decided by mode and
    // monitoring and not by age.
    const UtcMicros clock = after_seconds(10);
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "live", false)).at("level"), "paused");
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "live", false)).at("label"), "Monitoring paused");
    EXPECT_EQ(assess_readiness(snapshot, at(clock)).at("level"), "quiet");      // mode from the source
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "")).at("level"), "quiet");  // empty means absent
    // A mode that is passed in outranks the snapshot's own source: the same live sample becomes
    // "demo" here and "historical" below.
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "demo")).at("level"), "demo");
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "import")).at("level"), "historical");
    EXPECT_EQ(assess_readiness(snapshot, at(clock, "history")).at("historical"), true);
    // A live sample in a mode that is not live is no current reading.
    const Json other = assess_readiness(snapshot, at(clock, "replay"));
    EXPECT_EQ(other.at("level"), "unknown");
    EXPECT_EQ(other.at("signal_level"), "quiet");
    EXPECT_EQ(other.at("current"), false);
    // Paused beats stale; a stale sample is not current.
    const Json old = assess_readiness(snapshot, at(after_seconds(1000), "live", false));
    EXPECT_EQ(old.at("level"), "paused");
    EXPECT_EQ(old.at("current"), false);

    // Not an object: nothing is known, nothing fails.
    const Json nothing = assess_readiness(Json::array(), at(clock));
    EXPECT_EQ(nothing.at("level"), "unknown");
    // The score is null and not 0, because 0 would say that checks ran and found nothing. All five
    // features count as unknown below.
    EXPECT_TRUE(nothing.at("score").is_null());
    EXPECT_TRUE(nothing.at("age_seconds").is_null());
    EXPECT_TRUE(nothing.at("captured_at").is_null());
    EXPECT_EQ(nothing.at("display_stale"), true);
    EXPECT_EQ(json_text(nothing.at("coverage").at("unknown")), "5");

    // An unreadable or offset-less stamp is no error: the sample is stale.
    Json unreadable = snapshot;
    // Set after normalisation, so the assessment itself has to cope with the text. It reports the
    // stamp back unchanged but gives no age.
    unreadable["captured_at"] = "yesterday";
    const Json stale = assess_readiness(unreadable, at(clock, "live"));
    EXPECT_EQ(stale.at("level"), "stale");
    EXPECT_TRUE(stale.at("age_seconds").is_null());
    EXPECT_EQ(stale.at("captured_at"), "yesterday");
    // Without an offset the stamp names no definite instant, so it is treated like an unreadable
    // one and not taken as UTC.
    unreadable["captured_at"] = "2026-01-01T00:00:00";
    EXPECT_EQ(assess_readiness(unreadable, at(clock, "live")).at("level"), "stale");
}

TEST(Readiness, CoverageScoreAndSignalLevel) {
    const UtcMicros clock = after_seconds(1);
    struct Case {
        const char* label;
        Json snapshot;
        // The score is kept as JSON text so that "null" and "0" can both be expected.
        const char* score;
        const char* signal_level;
        const char* checked;
        const char* partial;
    };
    // Three confirmed features add up to 50 + 50 + 45 = 145 and are capped at 100. A confirmed
    // screenshot of 35 beside a clipboard indicator of 12 stays 35, because just the strongest
    // signal of a feature counts. 35 meets the threshold and is "attention"; 10 and 12 are
    // "review". With a score of 0, one partial feature is enough to turn "quiet" into "unknown".
    const Case cases[] = {
        {"only the five unavailable placeholders", live_snapshot({}, {}, "unavailable"), "null", "unknown", "0", "0"},
        {"all direct kinds quiet", live_snapshot(), "0", "quiet", "5", "0"},
        {"a confirmed screenshot tool counts as an indicator",
         live_snapshot({}, {observation("screenshot_process", "confirmed")}), "12", "review", "5", "1"},
        {"recording, sharing and remote confirmed cap at 100",
         live_snapshot({{"recording", "confirmed"}, {"screen_sharing", "confirmed"}, {"remote_session", "confirmed"}}),
         "100", "attention", "5", "0"},
        {"the strongest signal per feature", live_snapshot({{"screenshot", "confirmed"}},
                                                           {observation("clipboard_image", "indicator")}),
         "35", "attention", "5", "1"},
        {"one indicator below the threshold", live_snapshot({{"mirroring", "indicator"}}), "10", "review", "5", "1"},
        {"a partial feature keeps coverage incomplete",
         live_snapshot({}, {observation("remote_process", "unavailable")}), "0", "unknown", "5", "1"},
        {"other kinds are ignored", live_snapshot({}, {observation("ocr", "confirmed")}),
         "0", "quiet", "5", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Json result = assess_readiness(c.snapshot, at(clock, "live"));
        EXPECT_EQ(json_text(result.at("score")), c.score);
        EXPECT_EQ(result.at("signal_level"), c.signal_level);
        // For a fresh live sample under monitoring nothing overrides the evidence, so level and
        // signal_level agree. They part for demo, paused, historical and stale samples.
        EXPECT_EQ(result.at("level"), c.signal_level);
        EXPECT_EQ(json_text(result.at("coverage").at("checked")), c.checked);
        EXPECT_EQ(json_text(result.at("coverage").at("partial")), c.partial);
    }

    // The downgraded row keeps its id and reads as an indicator of weight 12.
    // An unknown confidence (only possible past normalisation) reads "low".
    Json odd = live_snapshot({}, {observation("screenshot_process", "confirmed")});
    // back() is the extra row, since live_snapshot puts it after the five direct ones.
    odd["observations"].back()["confidence"] = "certain";
    const Json tool = assess_readiness(odd, at(clock, "live"));
    EXPECT_EQ(json_text(tool.at("signals")),
              R"([{"id": "screenshot_process", "kind": "screenshot_process", "confidence": "low", )"
              R"("source": "probe", "evidence": "e", "status": "indicator", "feature": "screenshot", "weight": 12}])");
    EXPECT_EQ(tool.at("coverage").at("features").at(0).at("partial"), true);
    EXPECT_EQ(tool.at("counts").at("indicators"), 1);

    // A score equal to the configured threshold is attention.
    const Json config = parse(R"({"readiness_attention_threshold": 12})");
    // The indicator weighs 12 and the threshold is 12, so the comparison has to include equality.
    // With the default of 35 the same score is "review".
    EXPECT_EQ(assess_readiness(live_snapshot({}, {observation("screenshot_artifact", "indicator")}),
                               at(clock, "live", true, &config))
                  .at("signal_level"),
              "attention");
    // Configured weights apply and are reported.
    const Json weights = parse(R"({"readiness_weights": {"screenshot": {"indicator": 40}}})");
    const Json weighted = assess_readiness(live_snapshot({}, {observation("screenshot_artifact", "indicator")}),
                                           at(clock, "live", true, &weights));
    // The configured 40 replaces the default of 12 in the sum. The weights reported below keep the
    // confirmed 35, which the configuration did not name.
    EXPECT_EQ(json_text(weighted.at("score")), "40");
    EXPECT_EQ(json_text(weighted.at("methodology").at("weights").at("screenshot")),
              R"({"confirmed": 35, "indicator": 40})");
}

TEST(Readiness, RowsFromRawObservations) {
    Json snapshot = Json::object();
    snapshot["source"] = "live";
    snapshot["captured_at"] = SAMPLE_TIME;
    // These rows skip normalize_snapshot, so the assessment has to filter them. The string, the
    // row with status "maybe" and the row with a numeric kind are dropped. The remaining one gets
    // its kind as id and "unknown" as source, and its numeric evidence becomes text.
    snapshot["observations"] = parse(R"([
        "not an object",
        {"kind": "recording", "status": "indicator", "confidence": "medium", "evidence": 5},
        {"kind": "recording", "status": "maybe"},
        {"kind": 7, "status": "confirmed"}])");
    const Json result = assess_readiness(snapshot, at(after_seconds(1), "live"));
    EXPECT_EQ(json_text(result.at("coverage").at("features").at(1).at("observations")),
              R"([{"id": "recording", "kind": "recording", "confidence": "medium", "source": "unknown", )"
              R"("evidence": "5", "status": "indicator"}])");
    // The surviving recording indicator contributes its weight of 15; the confirmed row with kind
    // 7 adds nothing.
    EXPECT_EQ(json_text(result.at("score")), "15");
}

TEST(Readiness, StaleDisplayInventoryRewritesDirectRows) {
    // One direct row and one subtype row carry a signal, to show that an old display inventory
    // affects the first and not the second.
    Json snapshot = live_snapshot({{"mirroring", "confirmed"}}, {observation("recording_process", "indicator")});
    snapshot["display_sampled_at"] = "2025-12-31T23:56:40.000+00:00";  // 200 s before SAMPLE_TIME
    // The clock stands at SAMPLE_TIME, so the sample is 0 seconds old while the inventory is 200
    // seconds old and past the limit of 180.
    const Json result = assess_readiness(snapshot, at(after_seconds(0), "live"));
    EXPECT_EQ(json_text(result.at("display_age_seconds")), "200.0");
    EXPECT_EQ(result.at("display_stale"), true);
    EXPECT_EQ(result.at("level"), "review");
    const Json& features = result.at("coverage").at("features");
    // The row is withdrawn and not deleted: original_status keeps what was seen, and sampled_at
    // says when.
    EXPECT_EQ(json_text(features.at(3).at("observations").at(0)),
              R"({"id": "mirroring", "kind": "mirroring", "confidence": "high", "source": "probe", "evidence": "e", )"
              R"("status": "unavailable", "original_status": "confirmed", "stale": true, )"
              R"("sampled_at": "2025-12-31T23:56:40.000+00:00"})");
    EXPECT_EQ(features.at(3).at("available"), false);
    // The subtype row keeps its status and stays a signal.
    const Json& recording = features.at(1).at("observations");
    EXPECT_EQ(recording.at(0).at("status"), "unavailable");
    EXPECT_EQ(recording.at(1).at("status"), "indicator");
    EXPECT_FALSE(recording.at(1).contains("stale"));
    // The mirroring weight of 35 is gone and the recording process still gives 15, hence "review".
    // Recording is also the one feature left that counts as checked, through its subtype row.
    EXPECT_EQ(json_text(result.at("score")), "15");
    EXPECT_EQ(json_text(result.at("coverage").at("checked")), "1");
    std::vector<std::string> limitations = STANDING;
    limitations.push_back(
        "Display and session checks are older than the current metadata sample; refresh the display inventory "
        "before relying on them.");
    EXPECT_EQ(strings(result.at("limitations")), limitations);

    // Not for evidence that is not live, nor when the whole sample is stale.
    EXPECT_EQ(assess_readiness(snapshot, at(after_seconds(0), "demo")).at("coverage").at("checked"), 5);
    // Now the sample is 200 seconds old itself. The direct rows are left as they were, so all five
    // features count as checked and no display line is added to the limitations.
    const Json old = assess_readiness(snapshot, at(after_seconds(200), "live"));
    EXPECT_EQ(old.at("level"), "stale");
    EXPECT_EQ(old.at("coverage").at("checked"), 5);
    // Mirroring confirmed gives 35 and the recording process 15; both count again because no row
    // was rewritten.
    EXPECT_EQ(json_text(old.at("score")), "50");
    EXPECT_EQ(strings(old.at("limitations")), STANDING);

    // A present but unusable display stamp makes the inventory stale.
    snapshot["display_sampled_at"] = nullptr;
    // A null stamp differs from a missing one. With no stamp the display age follows the sample,
    // as in the quiet sample above, but a stamp that is present and unusable leaves the age
    // unknown.
    const Json unknown = assess_readiness(snapshot, at(after_seconds(0), "live"));
    EXPECT_TRUE(unknown.at("display_age_seconds").is_null());
    EXPECT_EQ(unknown.at("display_stale"), true);
    EXPECT_TRUE(unknown.at("coverage").at("features").at(0).at("observations").at(0).at("sampled_at").is_null());
}

TEST(Readiness, IncompleteInventoryLimitsMirroring) {
    Json snapshot = live_snapshot();
    snapshot["display_inventory_complete"] = false;
    // The sample is fresh and its rows are quiet, so the incomplete inventory alone decides the
    // outcome. Mirroring becomes partial, and the level falls from "quiet" to "unknown".
    const Json result = assess_readiness(snapshot, at(after_seconds(5), "live"));
    EXPECT_EQ(result.at("coverage").at("features").at(3).at("partial"), true);
    EXPECT_EQ(json_text(result.at("coverage").at("partial")), "1");
    EXPECT_EQ(result.at("level"), "unknown");
    std::vector<std::string> limitations = STANDING;
    limitations.push_back("The display inventory is incomplete; mirroring coverage is limited.");
    EXPECT_EQ(strings(result.at("limitations")), limitations);

    // Unavailable mirroring is not partial, but the line stays.
    Json dark = live_snapshot({{"mirroring", "unavailable"}});
    dark["display_inventory_complete"] = false;
    const Json dark_result = assess_readiness(dark, at(after_seconds(5), "live"));
    EXPECT_EQ(dark_result.at("coverage").at("features").at(3).at("partial"), false);
    // The four standing lines plus the one about the incomplete inventory.
    EXPECT_EQ(strings(dark_result.at("limitations")).size(), 5u);
}

TEST(Readiness, MaximumAgeFollowsTheConfiguration) {
    struct Case {
        const char* config;
        long long max_age;
    };
    // Without an explicit limit the age limit is three polling intervals but at least 180: 600
    // gives 1800, 10 would give 30 and is raised to 180, and 61.7 gives 185.1, cut to 185. An
    // interval of 3601, true or "600" is not usable and leaves 180. An explicit
    // readiness_stale_seconds wins even when it equals the default or is shorter, so the reader
    // must know whether the key was given.
    const Case cases[] = {
        {R"({})", 180},
        {R"({"poll_seconds": 600})", 1800},
        {R"({"poll_seconds": 10})", 180},
        {R"({"poll_seconds": 61.7})", 185},
        {R"({"poll_seconds": 3600})", 10800},
        {R"({"poll_seconds": 3601})", 180},
        {R"({"poll_seconds": true})", 180},
        {R"({"poll_seconds": "600"})", 180},
        {R"({"poll_seconds": 600, "readiness_stale_seconds": 180})", 180},
        {R"({"poll_seconds": 600, "readiness_stale_seconds": 30})", 30},
        {R"("not an object")", 180},
    };
    const Json snapshot = live_snapshot();
    for (const Case& c : cases) {
        const Json config = parse(c.config);
        const Json result = assess_readiness(snapshot, at(after_seconds(1), "live", true, &config));
        EXPECT_EQ(result.at("max_age_seconds"), c.max_age) << c.config;
    }
    // The widened limit decides staleness.
    const Json slow = parse(R"({"poll_seconds": 600})");
    // Three times 600 is 1800, and the widened limit is inclusive like the default one. Under the
    // default of 180 both of these samples would be stale.
    EXPECT_EQ(assess_readiness(snapshot, at(after_seconds(1800), "live", true, &slow)).at("level"), "quiet");
    EXPECT_EQ(assess_readiness(snapshot, at(after_seconds(1801), "live", true, &slow)).at("level"), "stale");
}

TEST(Readiness, AssessmentClock) {
    const Json snapshot = live_snapshot();
    // The clock can also be given as text. at() passes a number, so text needs this helper of its
    // own.
    auto with_text = [](const char* text) {
        ReadinessOptions options;
        options.mode = "live";
        options.now = std::string(text);
        return options;
    };
    // A stamp without an offset, unreadable text and empty text are refused with the same message.
    // Unlike an empty mode, an empty clock does not mean that it is absent. A bad clock is an
    // error, while a bad captured_at just makes the sample stale.
    for (const char* bad : {"2024-01-01T00:00:00", "not a time", ""}) {
        try {
            assess_readiness(snapshot, with_text(bad));
            ADD_FAILURE() << bad;
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), "Assessment time must include a timezone") << bad;
        }
    }
    EXPECT_EQ(json_text(assess_readiness(snapshot, with_text("2026-01-01T00:01:00Z")).at("age_seconds")), "60.0");
    // 02:01 at an offset of two hours is 00:01 UTC, the same instant as in the line above and 60
    // seconds after the sample.
    EXPECT_EQ(json_text(assess_readiness(snapshot, with_text("2026-01-01T02:01:00+02:00")).at("age_seconds")),
              "60.0");

    // A time value far outside the calendar neither overflows nor fails.
    const Json extreme = assess_readiness(snapshot, at(std::numeric_limits<UtcMicros>::min(), "live"));
    // The smallest time value lies far before the sample, so it must end like a clock 301 seconds
    // behind: age 0.0, stale, and the extra line about the timestamp.
    EXPECT_EQ(json_text(extreme.at("age_seconds")), "0.0");
    EXPECT_EQ(extreme.at("level"), "stale");
    EXPECT_EQ(strings(extreme.at("limitations")).back(),
              "The sample timestamp is more than five minutes ahead of the assessment clock.");

    // Without a clock argument the current time is used: this fixed sample is long stale.
    ReadinessOptions live_now;
    live_now.mode = "live";
    const Json current = assess_readiness(snapshot, live_now);
    // This is the one check that reads the real clock. It holds while the machine's time is more
    // than 180 seconds past SAMPLE_TIME.
    EXPECT_EQ(current.at("level"), "stale");
    EXPECT_GT(current.at("age_seconds").get<double>(), 0.0);

    // Invalid readiness keys in the configuration fail with the validator's message.
    const Json bad_config = parse(R"({"readiness_attention_threshold": 0, "poll_seconds": 5})");
    try {
        // at() is evaluated inside the try as well, so the error may come from reading the
        // configuration or from the assessment; the message has to be the same either way.
        assess_readiness(snapshot, at(after_seconds(1), "live", true, &bad_config));
        ADD_FAILURE() << "invalid configuration accepted";
    } catch (const ValueError& error) {
        EXPECT_EQ(error.message(), "readiness_attention_threshold must be an integer between 1 and 100");
    }
}

TEST(Readiness, IsPure) {
    const std::vector<Json> demo = demo_snapshots();
    const Json config = parse(R"({"readiness_stale_seconds": 60, "poll_seconds": 30})");
    const std::string config_text = json_text(config);
    Json stale_display = live_snapshot({{"mirroring", "confirmed"}});
    stale_display["display_sampled_at"] = "2025-12-31T23:00:00+00:00";
    std::vector<Json> inputs = demo;
    // A stale display inventory makes the assessment rewrite rows in its result, so this input
    // would show whether it wrote to the caller's snapshot.
    inputs.push_back(stale_display);
    for (const Json& snapshot : inputs) {
        const std::string before = json_text(snapshot);
        const std::string first = json_text(assess_readiness(snapshot, at(after_seconds(5), "live", true, &config)));
        // A second call with equal arguments must give the same text, which rules out state
        // carried over between calls. The fixed clock makes the comparison possible, since ages
        // would otherwise move.
        EXPECT_EQ(json_text(assess_readiness(snapshot, at(after_seconds(5), "live", true, &config))), first);
        EXPECT_EQ(json_text(snapshot), before);
        EXPECT_EQ(json_text(config), config_text);
    }
}

}  // namespace
}  // namespace corvane
