#include "config.h"

#include <gtest/gtest.h>

#include "platform/system.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

std::string message_of(const Json& values, const Json* previous = nullptr,
                       PathRules rules = PathRules::posix) {
    try {
        validate_config(values, previous, rules);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(no error)";
}

const char* const DEFAULTS_TEXT =
    R"({"poll_seconds": 60, "retention_days": 30, "max_snapshots": 1000, "max_events": 5000, )"
    R"("disabled_rules": [], "refresh_tolerance_hz": 1.0, "preferred_mode_tolerance_px": 0, )"
    R"("capture_enabled": true, "capture_watch_files": true, "capture_processes": true, )"
    R"("capture_clipboard": false, "capture_poll_seconds": 5, "capture_recent_seconds": 300, )"
    R"("capture_directories": [], "readiness_attention_threshold": 35, "readiness_stale_seconds": 180, )"
    R"("readiness_weights": {"screenshot": {"confirmed": 35, "indicator": 12}, )"
    R"("recording": {"confirmed": 50, "indicator": 15}, "screen_sharing": {"confirmed": 50, "indicator": 15}, )"
    R"("mirroring": {"confirmed": 35, "indicator": 10}, "remote_session": {"confirmed": 45, "indicator": 15}}})";

TEST(Config, DefaultsAreCompleteAndInOrder) {
    EXPECT_EQ(json_text(default_config()), DEFAULTS_TEXT);
    EXPECT_EQ(json_text(validate_config(Json::object())), DEFAULTS_TEXT);
    const Json empty_previous = Json::object();
    EXPECT_EQ(json_text(validate_config(Json::object(), &empty_previous)), DEFAULTS_TEXT);
}

TEST(Config, MessagesOfTheFirstFailingMember) {
    struct Case {
        const char* values;
        const char* message;
    };
    const Case cases[] = {
        {R"([])", "Configuration must be an object"},
        {R"("poll_seconds")", "Configuration must be an object"},
        {R"({"foo": 1, "poll_seconds": 5})", "Unknown configuration: foo"},
        {R"({"foo": 1, "bar": 2, "Zed": 3})", "Unknown configuration: Zed, bar, foo"},
        // Readiness keys are checked first, whatever their place.
        {R"({"poll_seconds": 5, "readiness_stale_seconds": 5})",
         "readiness_stale_seconds must be an integer between 10 and 86400"},
        {R"({"readiness_weights": {"recording": {"indicator": 0}}})",
         "Readiness weights must be integers between 1 and 100"},
        {R"({"poll_seconds": true})", "poll_seconds must be between 10 and 3600"},
        {R"({"poll_seconds": "60"})", "poll_seconds must be between 10 and 3600"},
        {R"({"poll_seconds": null})", "poll_seconds must be between 10 and 3600"},
        {R"({"poll_seconds": 9.5})", "poll_seconds must be between 10 and 3600"},
        {R"({"poll_seconds": 60.5})", "poll_seconds must be an integer"},
        {R"({"retention_days": 0})", "retention_days must be between 1 and 3650"},
        {R"({"retention_days": 3651})", "retention_days must be between 1 and 3650"},
        {R"({"max_snapshots": 1})", "max_snapshots must be between 2 and 10000"},
        {R"({"max_snapshots": 10001})", "max_snapshots must be between 2 and 10000"},
        {R"({"max_events": 9})", "max_events must be between 10 and 50000"},
        {R"({"max_events": 50000.5})", "max_events must be between 10 and 50000"},
        {R"({"max_events": 100.25})", "max_events must be an integer"},
        {R"({"refresh_tolerance_hz": 31})", "refresh_tolerance_hz must be between 0 and 30"},
        {R"({"refresh_tolerance_hz": -0.5})", "refresh_tolerance_hz must be between 0 and 30"},
        {R"({"preferred_mode_tolerance_px": 10001})", "preferred_mode_tolerance_px must be between 0 and 10000"},
        {R"({"preferred_mode_tolerance_px": 0.5})", "preferred_mode_tolerance_px must be an integer"},
        {R"({"capture_poll_seconds": 1})", "capture_poll_seconds must be between 2 and 300"},
        {R"({"capture_recent_seconds": 3601})", "capture_recent_seconds must be between 30 and 3600"},
        {R"({"capture_enabled": 1})", "capture_enabled must be a boolean"},
        {R"({"capture_clipboard": "true"})", "capture_clipboard must be a boolean"},
        {R"({"capture_processes": null})", "capture_processes must be a boolean"},
        {R"({"capture_watch_files": 0})", "capture_watch_files must be a boolean"},
        {R"({"disabled_rules": "observation"})", "disabled_rules must be a list of rule names"},
        {R"({"disabled_rules": [1]})", "disabled_rules must be a list of rule names"},
        {R"({"disabled_rules": ["x", null]})", "disabled_rules must be a list of rule names"},
        // Members are checked in their own order: the first failure wins.
        {R"({"capture_enabled": 1, "poll_seconds": 1})", "capture_enabled must be a boolean"},
        {R"({"poll_seconds": 1, "capture_enabled": 1})", "poll_seconds must be between 10 and 3600"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of(parse(c.values)), c.message) << c.values;
}

TEST(Config, ListLimitsCountCharactersAndItems) {
    Json rules = Json::array();
    for (int i = 0; i < 100; ++i) rules.push_back("rule" + std::to_string(i));
    EXPECT_EQ(message_of(Json{{"disabled_rules", rules}}), "(no error)");
    rules.push_back("one too many");
    EXPECT_EQ(message_of(Json{{"disabled_rules", rules}}), "disabled_rules must be a list of rule names");

    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += "\xc3\xa9";  // 80 characters, 160 bytes
    EXPECT_EQ(message_of(Json{{"disabled_rules", {eighty}}}), "(no error)");
    EXPECT_EQ(message_of(Json{{"disabled_rules", {eighty + "x"}}}), "disabled_rules must be a list of rule names");

    const std::string long_path = "/" + std::string(1023, 'a');
    EXPECT_EQ(message_of(Json{{"capture_directories", {long_path}}}), "(no error)");
    EXPECT_EQ(message_of(Json{{"capture_directories", {long_path + "a"}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    Json eight = Json::array();
    for (int i = 0; i < 8; ++i) eight.push_back("/d" + std::to_string(i));
    EXPECT_EQ(message_of(Json{{"capture_directories", eight}}), "(no error)");
    eight.push_back("/d8");
    EXPECT_EQ(message_of(Json{{"capture_directories", eight}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
}

TEST(Config, StoredValues) {
    const Json out = validate_config(parse(
        R"({"poll_seconds": 60.0, "refresh_tolerance_hz": 0.25, "max_events": 10, "disabled_rules": ["b", "a", "b", "\u00e9", "Z"],)"
        R"( "capture_directories": ["~/Pictures/Shots", "/srv/shots", "~/Pictures/Shots"], "capture_clipboard": true})"),
        nullptr, PathRules::posix);
    EXPECT_TRUE(out.at("poll_seconds").is_number_float());
    EXPECT_EQ(json_text(out.at("poll_seconds")), "60.0");
    EXPECT_EQ(json_text(out.at("refresh_tolerance_hz")), "0.25");
    EXPECT_EQ(json_text(out.at("max_events")), "10");
    EXPECT_EQ(json_text(out.at("disabled_rules")), R"(["Z", "a", "b", "\u00e9"])");
    EXPECT_EQ(json_text(out.at("capture_directories")), R"(["~/Pictures/Shots", "/srv/shots"])");
    EXPECT_EQ(out.at("capture_clipboard"), true);
    // The members keep the order of the defaults whatever the update's order.
    std::vector<std::string> keys, expected;
    for (const auto& item : out.items()) keys.push_back(item.key());
    for (const auto& item : default_config().items()) expected.push_back(item.key());
    EXPECT_EQ(keys, expected);
}

TEST(Config, PartialUpdatesOverPrevious) {
    const Json previous = validate_config(parse(R"({"poll_seconds": 120, "readiness_attention_threshold": 50})"));
    const Json before = previous;
    const Json out = validate_config(parse(R"({"readiness_weights": {"recording": {"indicator": 20}}})"), &previous);
    EXPECT_EQ(json_text(previous), json_text(before));  // arguments are not changed
    EXPECT_EQ(out.at("poll_seconds"), 120);
    EXPECT_EQ(out.at("readiness_attention_threshold"), 50);
    EXPECT_EQ(json_text(out.at("readiness_weights")),
              R"({"screenshot": {"confirmed": 35, "indicator": 12}, "recording": {"confirmed": 50, "indicator": 20}, )"
              R"("screen_sharing": {"confirmed": 50, "indicator": 15}, "mirroring": {"confirmed": 35, "indicator": 10}, )"
              R"("remote_session": {"confirmed": 45, "indicator": 15}})");
    // A second update builds on the first.
    const Json again = validate_config(parse(R"({"readiness_weights": {"screenshot": {"confirmed": 40}}})"), &out);
    EXPECT_EQ(again.at("readiness_weights").at("recording").at("indicator"), 20);
    EXPECT_EQ(again.at("readiness_weights").at("screenshot").at("confirmed"), 40);
}

TEST(Config, PreviousMembersAreTakenWithoutChecks) {
    const Json previous = parse(R"({"poll_seconds": 1, "legacy": "kept"})");
    const Json out = validate_config(Json::object(), &previous);
    EXPECT_EQ(out.at("poll_seconds"), 1);
    EXPECT_EQ(out.at("legacy"), "kept");
    EXPECT_EQ(message_of(parse(R"({"legacy": "x"})"), &previous), "Unknown configuration: legacy");
    // An invalid readiness member of previous fails once the readiness keys are validated.
    const Json bad_previous = parse(R"({"readiness_stale_seconds": 1})");
    EXPECT_EQ(message_of(parse(R"({"readiness_attention_threshold": 40})"), &bad_previous),
              "readiness_stale_seconds must be an integer between 10 and 86400");
}

TEST(Config, CaptureDirectoriesFollowThePlatformRules) {
    struct Case {
        const char* path;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"/srv/shots", true, false},
        {"~/Pictures/Shots", true, true},
        {"~user/shots", false, false},
        {"~", false, false},
        {"Pictures", false, false},
        {"", false, false},
        {"C:\\Users\\me\\Pictures", false, true},
        {"c:/Users/me", false, true},
        {"C:", false, false},
        {"C:relative", false, false},
        {"\\Users\\me", false, false},
        {"\\\\server\\share\\shots", false, true},
        {"//server/share/", true, true},
        {"\\\\server\\share", false, false},
        {"\\\\server", false, false},
        {"\\\\\\share\\x", false, false},
        {"1:\\x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_capture_directory(c.path, PathRules::posix), c.posix) << c.path;
        EXPECT_EQ(is_capture_directory(c.path, PathRules::windows), c.windows) << c.path;
        const Json values = {{"capture_directories", {c.path}}};
        EXPECT_EQ(message_of(values, nullptr, PathRules::windows) == "(no error)", c.windows) << c.path;
    }
    const std::string with_nul("/srv/\0shots", 11);
    EXPECT_FALSE(is_capture_directory(with_nul, PathRules::posix));
    EXPECT_EQ(message_of(Json{{"capture_directories", {with_nul}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    EXPECT_EQ(message_of(Json{{"capture_directories", "/srv"}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    EXPECT_EQ(message_of(Json{{"capture_directories", {5}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    // The default rules are this platform's.
    const bool windows = platform::running_os() == platform::Os::windows;
    EXPECT_EQ(native_path_rules(), windows ? PathRules::windows : PathRules::posix);
    const char* native = windows ? "C:\\Shots" : "/srv/shots";
    const char* foreign = windows ? "/srv/shots" : "C:\\Shots";
    EXPECT_EQ(json_text(validate_config(Json{{"capture_directories", {native}}}).at("capture_directories")),
              std::string("[\"") + (windows ? "C:\\\\Shots" : "/srv/shots") + "\"]");
    EXPECT_THROW(validate_config(Json{{"capture_directories", {foreign}}}), ValueError) << foreign;
}

}  // namespace
}  // namespace corvane
