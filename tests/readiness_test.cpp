#include "readiness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

Json parse(std::string_view text) { return read_json(text); }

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
    const Json result = validate_readiness_config(parse(R"({"readiness_weights": {"recording": {"indicator": 20}}})"));
    Json expected = default_readiness_config();
    (*find_member(*find_member(*find_member(expected, "readiness_weights"), "recording"), "indicator")) = 20;
    EXPECT_EQ(json_text(result), json_text(expected));
}

TEST(ReadinessConfig, ResultKeepsTheDefaultsOrderWhateverTheUpdateOrder) {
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
    const Json result = validate_readiness_config(parse(R"({"readiness_attention_threshold": 50})"), &previous);
    EXPECT_EQ(json_text(*find_member(result, "readiness_attention_threshold")), "50");
    EXPECT_EQ(json_text(*find_member(result, "readiness_stale_seconds")), "600");
    EXPECT_EQ(json_text(*find_member(*find_member(result, "readiness_weights"), "mirroring")),
              R"({"confirmed": 35, "indicator": 30})");

    // A later update of one weight keeps the earlier one from previous.
    const Json again =
        validate_readiness_config(parse(R"({"readiness_weights": {"mirroring": {"confirmed": 40}}})"), &result);
    EXPECT_EQ(json_text(*find_member(*find_member(again, "readiness_weights"), "mirroring")),
              R"({"confirmed": 40, "indicator": 30})");

    const Json bad_previous = parse(R"({"readiness_stale_seconds": 3})");
    EXPECT_EQ(error_of(Json::object(), &bad_previous),
              "readiness_stale_seconds must be an integer between 10 and 86400");

    // A previous value without readiness keys (or not an object) starts from the defaults.
    const Json unrelated = parse(R"({"poll_seconds": 5})");
    EXPECT_EQ(json_text(validate_readiness_config(Json::object(), &unrelated)),
              json_text(default_readiness_config()));
}

TEST(ReadinessConfig, NeverChangesItsArguments) {
    const Json values = parse(R"({"readiness_weights": {"recording": {"confirmed": 70}}, "readiness_stale_seconds": 30})");
    const Json previous = parse(R"({"readiness_attention_threshold": 20, "other": [1, 2]})");
    const std::string values_before = json_text(values);
    const std::string previous_before = json_text(previous);
    const std::string defaults_before = json_text(default_readiness_config());
    const Json result = validate_readiness_config(values, &previous);
    EXPECT_EQ(json_text(values), values_before);
    EXPECT_EQ(json_text(previous), previous_before);
    EXPECT_EQ(json_text(default_readiness_config()), defaults_before);
    EXPECT_EQ(json_text(*find_member(result, "readiness_attention_threshold")), "20");

    const Json failing = parse(R"({"readiness_weights": {"recording": {"confirmed": 70, "indicator": 0}}})");
    EXPECT_THROW(validate_readiness_config(failing), ValueError);
    EXPECT_EQ(json_text(default_readiness_config()), defaults_before);
}

}  // namespace
}  // namespace corvane
