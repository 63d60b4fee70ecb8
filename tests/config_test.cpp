/*
 * Checks how JSON settings become a Config and turn back into JSON. Two ways in are compared:
 * validate_config, which throws ValueError for an update it refuses, and read_config, which takes
 * stored members with far fewer checks. Both results go through config_json and json_text, so
 * expectations are exact text in which key order and a trailing ".0" count. A Config from either
 * call can be handed to validate_config as the previous configuration, which is how the tests show
 * that partial updates build on one another. Path tests pass PathRules explicitly where the result
 * must not depend on the host.
 */
#include "config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "util/errors.h"
#include "util/json_text.h"

namespace corvane {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

// The validated configuration in its JSON form.
Json validated(const Json& values, const Config* previous = nullptr, PathRules rules = native_path_rules()) {
    // A refused value throws ValueError out of this helper, so tests that expect a refusal go
    // through message_of instead. The default rules here are the host's, whereas message_of
    // defaults to posix.
    return config_json(validate_config(values, previous, rules));
}

// `previous` is read as an earlier configuration is.
std::string message_of(const Json& values, const Json* previous = nullptr,
                       PathRules rules = PathRules::posix) {
    // Reading `previous` sits inside the try as well, so a ValueError from read_config is reported
    // in the same way as one from validate_config. Other exception types pass through and fail the
    // test.
    try {
        const std::optional<Config> earlier = previous ? std::optional(read_config(*previous)) : std::nullopt;
        // The pointer refers into the local optional, which outlives the call. Null means there is
        // no earlier configuration.
        validate_config(values, earlier ? &*earlier : nullptr, rules);
    } catch (const ValueError& e) {
        return e.what();
    }
    // Acceptance is also returned as text, so one comparison covers both accepted and refused
    // input.
    return "(no error)";
}

// Compared as exact text: order, spacing and number form matter, such as 1.0 for
// refresh_tolerance_hz beside 0 for preferred_mode_tolerance_px. A changed default has to be
// edited here and in the rows of ReadingAnUncheckedObject, which spell the same members out again.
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
    EXPECT_EQ(json_text(config_json(default_config())), DEFAULTS_TEXT);
    EXPECT_EQ(json_text(validated(Json::object())), DEFAULTS_TEXT);
    // A Config read from an empty object has no stale limit, so this route also shows that
    // validation fills in readiness_stale_seconds as 180 when the previous configuration lacks it.
    const Config empty_previous = read_config(Json::object());
    EXPECT_EQ(json_text(validated(Json::object(), &empty_previous)), DEFAULTS_TEXT);
}

// Pins both the wording and the order of the checks. Unknown names come before values: "foo" is
// reported even though poll_seconds is 5, below its minimum of 10. Readiness keys come next, then
// the remaining members in the order the update gives them.
TEST(Config, MessagesOfTheFirstFailingMember) {
    struct Case {
        const char* values;
        const char* message;
    };
    // Unknown names are all listed, sorted with capitals first, so Zed precedes bar. For
    // whole-number settings the range is tested before wholeness: 9.5 gets the range message,
    // while 60.5 is within 10 to 3600 and gets the integer message. Likewise 50000.5 is above
    // 50000 and fails on range. Booleans, strings and null count as out of range, and the number 1
    // is not accepted as a boolean.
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
    // The update's text is streamed so that a failure names the row it came from.
    for (const Case& c : cases) EXPECT_EQ(message_of(parse(c.values)), c.message) << c.values;
}

// Each limit is tried at its last accepted value and one past it: 100 rule names, 80 characters in
// a name, 1024 characters in a path and eight directories.
TEST(Config, ListLimitsCountCharactersAndItems) {
    Json rules = Json::array();
    // The names rule0 to rule99 are distinct, so the count is 100 whether repeats are dropped
    // before or after counting.
    for (int i = 0; i < 100; ++i) rules.push_back("rule" + std::to_string(i));
    EXPECT_EQ(message_of(Json{{"disabled_rules", rules}}), "(no error)");
    rules.push_back("one too many");
    EXPECT_EQ(message_of(Json{{"disabled_rules", rules}}), "disabled_rules must be a list of rule names");

    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += "\xc3\xa9";  // 80 characters, 160 bytes
    // A byte count would refuse this name at 160 bytes. It passes because its 80 characters are
    // counted, and the added "x" below makes 81. The inner braces build a one-item array, the
    // outer ones the object around it.
    EXPECT_EQ(message_of(Json{{"disabled_rules", {eighty}}}), "(no error)");
    EXPECT_EQ(message_of(Json{{"disabled_rules", {eighty + "x"}}}), "disabled_rules must be a list of rule names");

    // The slash and 1023 letters make 1024 characters. One more letter gives 1025, which is
    // refused with the same message as a wrong count or a relative path.
    const std::string long_path = "/" + std::string(1023, 'a');
    EXPECT_EQ(message_of(Json{{"capture_directories", {long_path}}}), "(no error)");
    EXPECT_EQ(message_of(Json{{"capture_directories", {long_path + "a"}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    Json eight = Json::array();
    // The paths /d0 to /d7 are distinct because repeated directories are dropped on storing, as
    // StoredValues shows.
    for (int i = 0; i < 8; ++i) eight.push_back("/d" + std::to_string(i));
    EXPECT_EQ(message_of(Json{{"capture_directories", eight}}), "(no error)");
    eight.push_back("/d8");
    EXPECT_EQ(message_of(Json{{"capture_directories", eight}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
}

// Validation may rewrite what it accepts. Lists lose their repeats, while numbers keep the form
// they were written in.
TEST(Config, StoredValues) {
    const Json out = validated(parse(
        R"({"poll_seconds": 60.0, "refresh_tolerance_hz": 0.25, "max_events": 10, "disabled_rules": ["b", "a", "b", "\u00e9", "Z"],)"
        R"( "capture_directories": ["~/Pictures/Shots", "/srv/shots", "~/Pictures/Shots"], "capture_clipboard": true})"),
        nullptr, PathRules::posix);
    // 60.0 passes the whole-number check but is not turned into an integer, so the text stays
    // "60.0".
    EXPECT_TRUE(out.at("poll_seconds").is_number_float());
    EXPECT_EQ(json_text(out.at("poll_seconds")), "60.0");
    EXPECT_EQ(json_text(out.at("refresh_tolerance_hz")), "0.25");
    EXPECT_EQ(json_text(out.at("max_events")), "10");
    // Rule names are sorted and made unique: b, a, b, é, Z becomes Z, a, b, é, with capitals
    // before small letters and the accented letter last. json_text writes that letter as an
    // escape.
    EXPECT_EQ(json_text(out.at("disabled_rules")), R"(["Z", "a", "b", "\u00e9"])");
    // Directories are not sorted. The first appearance fixes the place, the later repeat is
    // dropped, and "~" is stored unexpanded.
    EXPECT_EQ(json_text(out.at("capture_directories")), R"(["~/Pictures/Shots", "/srv/shots"])");
    EXPECT_EQ(out.at("capture_clipboard"), true);
    // The members keep the order of the defaults whatever the update's order.
    std::vector<std::string> keys, expected;
    for (const auto& item : out.items()) keys.push_back(item.key());
    // Kept in a named variable because items() only refers to its object. Looping directly over
    // the items() of a temporary would leave the loop reading a destroyed value.
    const Json defaults = config_json(default_config());
    for (const auto& item : defaults.items()) expected.push_back(item.key());
    EXPECT_EQ(keys, expected);
}

// An update replaces just what it names, down to a single number inside readiness_weights.
TEST(Config, PartialUpdatesOverPrevious) {
    const Config previous = validate_config(parse(R"({"poll_seconds": 120, "readiness_attention_threshold": 50})"));
    // Taken before the second call, so that a change made through the pointer to `previous` would
    // show in the comparison below.
    const Json before = config_json(previous);
    // Only one number is given, two levels down. Recording must keep its confirmed 50, and the
    // other four kinds must keep both of their numbers.
    const Config result = validate_config(parse(R"({"readiness_weights": {"recording": {"indicator": 20}}})"), &previous);
    const Json out = config_json(result);
    EXPECT_EQ(json_text(config_json(previous)), json_text(before));  // arguments are not changed
    EXPECT_EQ(out.at("poll_seconds"), 120);
    EXPECT_EQ(out.at("readiness_attention_threshold"), 50);
    EXPECT_EQ(json_text(out.at("readiness_weights")),
              R"({"screenshot": {"confirmed": 35, "indicator": 12}, "recording": {"confirmed": 50, "indicator": 20}, )"
              R"("screen_sharing": {"confirmed": 50, "indicator": 15}, "mirroring": {"confirmed": 35, "indicator": 10}, )"
              R"("remote_session": {"confirmed": 45, "indicator": 15}})");
    // A second update builds on the first.
    const Json again = validated(parse(R"({"readiness_weights": {"screenshot": {"confirmed": 40}}})"), &result);
    // Merging over the defaults instead of over `result` would give 15 here, so the 20 proves that
    // the weights accumulate from one update to the next.
    EXPECT_EQ(again.at("readiness_weights").at("recording").at("indicator"), 20);
    EXPECT_EQ(again.at("readiness_weights").at("screenshot").at("confirmed"), 40);
}

// Limits apply to what the update supplies. Members already in the previous configuration are
// carried over as they are, except the readiness ones.
TEST(Config, PreviousMembersAreTakenWithoutChecks) {
    const Json previous = parse(R"({"poll_seconds": 1, "legacy": "kept"})");
    const Config earlier = read_config(previous);
    // The update is empty, so the stored 1 survives although an update giving poll_seconds as 1
    // would be refused for being below 10. The unknown "legacy" member is carried into the output
    // too.
    const Json out = validated(Json::object(), &earlier);
    EXPECT_EQ(out.at("poll_seconds"), 1);
    EXPECT_EQ(out.at("legacy"), "kept");
    // Being present in the previous configuration does not make a name known: an update that
    // mentions it is still refused.
    EXPECT_EQ(message_of(parse(R"({"legacy": "x"})"), &previous), "Unknown configuration: legacy");
    // An invalid readiness member of previous fails once the readiness keys are validated.
    const Json bad_previous = parse(R"({"readiness_stale_seconds": 1})");
    // The 40 in the update is valid, so the message can only come from the stored 1, which is
    // below 10. message_of reads the previous object inside its try, so the check holds wherever
    // along the way the value is refused.
    EXPECT_EQ(message_of(parse(R"({"readiness_attention_threshold": 40})"), &bad_previous),
              "readiness_stale_seconds must be an integer between 10 and 86400");
}

// The same strings are judged under both rule sets on any host, because the rules are an argument
// and not a compile-time choice.
TEST(Config, CaptureDirectoriesFollowThePlatformRules) {
    struct Case {
        const char* path;
        bool posix;
        bool windows;
    };
    // In these rows posix accepts a leading "/" or "~/". Windows accepts "~/", a drive letter with
    // a colon and either slash, or a share path that goes on after the share name. So "C:relative"
    // and "C:" fail, as do "1:\x" for want of a letter and "\\server\share" for want of a further
    // separator. "//server/share/" passes under both, and "~user/shots" under neither.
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
        // Full validation has to agree with the direct check. Passing the Windows rules also
        // covers the set that message_of does not use by default.
        EXPECT_EQ(message_of(values, nullptr, PathRules::windows) == "(no error)", c.windows) << c.path;
    }
    // The length is given because building from the bare literal would stop at the NUL and leave
    // "/srv/". The 11 is 5 bytes for "/srv/", 1 for the NUL and 5 for "shots".
    const std::string with_nul("/srv/\0shots", 11);
    EXPECT_FALSE(is_capture_directory(with_nul, PathRules::posix));
    EXPECT_EQ(message_of(Json{{"capture_directories", {with_nul}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    // A lone string is not taken as a one-item list. It gets the same message as a list with a bad
    // item, such as the number 5 below.
    EXPECT_EQ(message_of(Json{{"capture_directories", "/srv"}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    EXPECT_EQ(message_of(Json{{"capture_directories", {5}}}),
              "capture_directories must contain at most eight absolute or ~/ directory paths");
    // The default rules are this platform's.
    const bool windows = platform::running_os() == platform::Os::windows;
    EXPECT_EQ(native_path_rules(), windows ? PathRules::windows : PathRules::posix);
    // Each of the two paths is accepted by one rule set and refused by the other, so applying the
    // wrong default fails both checks that follow.
    const char* native = windows ? "C:\\Shots" : "/srv/shots";
    const char* foreign = windows ? "/srv/shots" : "C:\\Shots";
    // JSON text doubles a backslash, so the stored C:\Shots is expected as C:\\Shots inside the
    // quotes.
    EXPECT_EQ(json_text(validated(Json{{"capture_directories", {native}}}).at("capture_directories")),
              std::string("[\"") + (windows ? "C:\\\\Shots" : "/srv/shots") + "\"]");
    EXPECT_THROW(validate_config(Json{{"capture_directories", {foreign}}}), ValueError) << foreign;
}

// A number has two sides: its value, which the readers use, and whether it was written as an
// integer or a real, which only the JSON form shows. 60 and 60.0 both read as 60 but must print
// differently.
TEST(Config, NumbersKeepTheKindTheyWereGivenIn) {
    using Read = double (*)(const Config&);
    const Read poll = [](const Config& c) { return c.collection.poll_seconds.value; };
    const Read days = [](const Config& c) { return c.retention.retention_days.value; };
    const Read snapshots = [](const Config& c) { return c.retention.max_snapshots.value; };
    const Read events = [](const Config& c) { return c.retention.max_events.value; };
    // This setting is optional and dereferenced without a test, which holds because each row using
    // this reader supplies the member.
    const Read refresh = [](const Config& c) { return c.analysis.refresh_tolerance_hz->value; };
    const Read pixels = [](const Config& c) { return c.analysis.preferred_mode_tolerance_px.value; };
    const Read capture_poll = [](const Config& c) { return c.capture.poll_seconds.value; };
    const Read recent = [](const Config& c) { return c.capture.recent_seconds.value; };
    struct Case {
        const char* update;
        const char* key;
        const char* text;  // the member in the JSON form
        Read read;         // what the reader is handed
        double value;
    };
    const Case cases[] = {
        {R"({"poll_seconds": 60})", "poll_seconds", "60", poll, 60},
        {R"({"poll_seconds": 60.0})", "poll_seconds", "60.0", poll, 60},
        {R"({"poll_seconds": 3600})", "poll_seconds", "3600", poll, 3600},
        {R"({"retention_days": 7.0})", "retention_days", "7.0", days, 7},
        {R"({"max_snapshots": 2})", "max_snapshots", "2", snapshots, 2},
        {R"({"max_events": 50000.0})", "max_events", "50000.0", events, 50000},
        {R"({"refresh_tolerance_hz": 2})", "refresh_tolerance_hz", "2", refresh, 2},
        {R"({"refresh_tolerance_hz": 2.0})", "refresh_tolerance_hz", "2.0", refresh, 2},
        {R"({"refresh_tolerance_hz": 0.25})", "refresh_tolerance_hz", "0.25", refresh, 0.25},
        {R"({"preferred_mode_tolerance_px": 12.0})", "preferred_mode_tolerance_px", "12.0", pixels, 12},
        {R"({"capture_poll_seconds": 5.0})", "capture_poll_seconds", "5.0", capture_poll, 5},
        {R"({"capture_recent_seconds": 30})", "capture_recent_seconds", "30", recent, 30},
    };
    for (const Case& c : cases) {
        const Config config = validate_config(parse(c.update));
        const Json json = config_json(config);
        EXPECT_EQ(json_text(json.at(c.key)), c.text) << c.update;
        // Exact comparison of doubles works here because the values are whole numbers or 0.25,
        // which a double represents exactly.
        EXPECT_EQ(c.read(config), c.value) << c.update;
        // JSON -> settings -> JSON keeps the whole text: read back as stored,
        // and taken as the previous configuration of an empty update.
        const std::string text = json_text(json);
        // Two trips are compared over the whole text and not just the changed member, so a lost
        // decimal point or a moved key anywhere would show.
        EXPECT_EQ(json_text(config_json(read_config(Json::parse(text)))), text) << c.update;
        EXPECT_EQ(json_text(config_json(validate_config(Json::object(), &config))), text) << c.update;
    }
}

// The values given here all differ from the defaults, so a member that is dropped or lands in the
// wrong field cannot pass by luck.
TEST(Config, EachGroupHoldsItsSettings) {
    const Config config = validate_config(parse(
        R"({"poll_seconds": 120, "retention_days": 9, "max_snapshots": 20, "max_events": 40,)"
        R"( "disabled_rules": ["virtual_display"], "refresh_tolerance_hz": 0.5, "preferred_mode_tolerance_px": 3,)"
        R"( "capture_enabled": false, "capture_watch_files": false, "capture_processes": false,)"
        R"( "capture_clipboard": true, "capture_poll_seconds": 7, "capture_recent_seconds": 60,)"
        R"( "capture_directories": ["/srv/shots"], "readiness_attention_threshold": 50,)"
        R"( "readiness_stale_seconds": 600, "readiness_weights": {"mirroring": {"indicator": 11}}})"),
        nullptr, PathRules::posix);
    EXPECT_EQ(config.collection.poll_seconds, GivenNumber{120});
    EXPECT_EQ(config.retention.retention_days, GivenNumber{9});
    EXPECT_EQ(config.retention.max_snapshots, GivenNumber{20});
    EXPECT_EQ(config.retention.max_events, GivenNumber{40});
    EXPECT_EQ(config.analysis.disabled_rules, std::vector<std::string>{"virtual_display"});
    EXPECT_EQ(config.analysis.refresh_tolerance_hz, GivenNumber{0.5});
    EXPECT_EQ(config.analysis.preferred_mode_tolerance_px, GivenNumber{3});
    // The expected group starts from the CaptureSettings defaults, has seven fields set and is
    // then compared as one value.
    CaptureSettings capture;
    capture.enabled = capture.watch_files = capture.processes = false;
    capture.clipboard = true;
    capture.poll_seconds = {7};
    capture.recent_seconds = {60};
    capture.directories = {"/srv/shots"};
    EXPECT_EQ(config.capture, capture);
    EXPECT_EQ(config.readiness.attention_threshold, 50);
    EXPECT_EQ(config.readiness.stale_seconds, 600);
    // The weights sit in the order screenshot, recording, screen_sharing, mirroring,
    // remote_session, so index 3 is mirroring. Its indicator 11 comes from the update and its
    // confirmed 35 from the defaults, while index 0, screenshot, keeps its 12.
    EXPECT_EQ(config.readiness.weights[3].confirmed, 35);
    EXPECT_EQ(config.readiness.weights[3].indicator, 11);
    EXPECT_EQ(config.readiness.weights[0].indicator, 12);
    EXPECT_TRUE(config.others.empty());
    // The defaults are what an empty update gives.
    EXPECT_EQ(json_text(config_json(Config{})), json_text(validated(Json::object())));
}

TEST(Config, RefusedUpdatesOverAPreviousConfigurationKeepTheirMessages) {
    const Config previous =
        validate_config(parse(R"({"poll_seconds": 120.0, "capture_directories": ["/srv"]})"), nullptr, PathRules::posix);
    // Compared again after each refusal to show that a throw leaves the previous configuration as
    // it was, down to the decimal point of 120.0.
    const std::string before = json_text(config_json(previous));
    struct Case {
        const char* values;
        const char* message;
    };
    // Readiness numbers are stricter than the others: 35.0 is refused as a threshold, although
    // poll_seconds accepts 60.0. "others" is a field of Config but not a setting name, so it is
    // reported as unknown.
    const Case cases[] = {
        {R"({"poll_seconds": 5})", "poll_seconds must be between 10 and 3600"},
        {R"({"poll_seconds": 60.5})", "poll_seconds must be an integer"},
        {R"({"refresh_tolerance_hz": false})", "refresh_tolerance_hz must be between 0 and 30"},
        {R"({"capture_directories": ["relative"]})",
         "capture_directories must contain at most eight absolute or ~/ directory paths"},
        {R"({"capture_enabled": "yes"})", "capture_enabled must be a boolean"},
        {R"({"readiness_attention_threshold": 35.0})",
         "readiness_attention_threshold must be an integer between 1 and 100"},
        {R"({"others": 1})", "Unknown configuration: others"},
    };
    for (const Case& c : cases) {
        // The message has to be compared as well as the throw, hence the explicit try. ADD_FAILURE
        // records an accepted update and lets the remaining rows run.
        try {
            validate_config(parse(c.values), &previous, PathRules::posix);
            ADD_FAILURE() << "accepted " << c.values;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.values;
        }
        EXPECT_EQ(json_text(config_json(previous)), before) << c.values;
    }
}

// A stored configuration is read without checks, so a hand-edited integer may
// lie past what a double holds exactly or past every signed 64-bit integer;
// it is written back digit for digit. One past every 64-bit integer comes
// from the JSON library as a real, and is written as the real it is.
TEST(Config, LargeStoredIntegersAreWrittenBackAsGiven) {
    struct Case {
        const char* key;
        const char* given;    // the member's text in the stored object
        const char* written;  // the member's text in the JSON form
        double value;         // what the reader is handed
    };
    // The rows sit on the edges of the number types. 18446744073709551615 still fits an unsigned
    // 64-bit integer, and adding 1 makes it a real. 9007199254740993 is one past 2 to the power
    // 53, so the nearest double ends in 992 while the text must still end in 993.
    const Case cases[] = {
        {"poll_seconds", "18446744073709551615", "18446744073709551615", 18446744073709551615.0},
        {"retention_days", "9223372036854775808", "9223372036854775808", 9223372036854775808.0},
        {"max_snapshots", "9223372036854775807", "9223372036854775807", 9223372036854775807.0},
        {"max_events", "-9223372036854775808", "-9223372036854775808", -9223372036854775808.0},
        {"preferred_mode_tolerance_px", "9007199254740993", "9007199254740993", 9007199254740992.0},
        {"capture_poll_seconds", "-9007199254740993", "-9007199254740993", -9007199254740992.0},
        {"capture_recent_seconds", "18446744073709551616", "1.8446744073709552e+19", 18446744073709551616.0},
        {"refresh_tolerance_hz", "12345678901234567890", "12345678901234567890", 12345678901234567890.0},
    };
    for (const Case& c : cases) {
        // The digits are spliced in as text, so they reach the parser without first passing
        // through a C++ number that could round them.
        const std::string stored = std::string("{\"") + c.key + "\": " + c.given + "}";
        const Config config = read_config(parse(stored));
        const Json json = config_json(config);
        EXPECT_EQ(json_text(json.at(c.key)), c.written) << stored;
        // The same JSON member gives its exact digits as text and the nearest double as a value.
        // Both are checked, since a member kept only as a double would fail the text check above.
        EXPECT_EQ(number_value(json.at(c.key)), c.value) << stored;
        // Read back, the written form stays as it is.
        const std::string text = json_text(json);
        // For the value that became a real, the first pass has already settled on
        // 1.8446744073709552e+19, so a second pass must not alter it.
        EXPECT_EQ(json_text(config_json(read_config(Json::parse(text)))), text) << stored;
    }
    // What the reader is handed keeps the double's value.
    EXPECT_EQ(read_config(parse(R"({"poll_seconds": 18446744073709551615})")).collection.poll_seconds.value,
              18446744073709551615.0);
    // A number set in code that no 64-bit integer holds is written as its double.
    EXPECT_EQ(json_text(GivenNumber{1e30, false}.json()), "1e+30");
    // The lowest signed 64-bit integer is exactly this double, so it prints as digits. The
    // positive counterpart on the next line is one past the highest signed value and prints as a
    // real, although the same number read from JSON above keeps its digits.
    EXPECT_EQ(json_text(GivenNumber{-0x1p63, false}.json()), "-9223372036854775808");
    EXPECT_EQ(json_text(GivenNumber{0x1p63, false}.json()), "9.223372036854776e+18");
    // The second field chooses the written form: 90 prints as "90" with false and "90.0" with
    // true.
    EXPECT_EQ(json_text(GivenNumber{90, false}.json()), "90");
    EXPECT_EQ(json_text(GivenNumber{90, true}.json()), "90.0");
}

// read_config replaces or drops what it cannot use where validate_config would refuse, with the
// readiness members as the exception.
TEST(Config, ReadingAnUncheckedObject) {
    struct Case {
        const char* object;
        const char* json;  // the JSON form of what was read
    };
    const std::string defaults = DEFAULTS_TEXT;
    // The empty object gives the defaults without readiness_stale_seconds, which stays absent
    // until validation supplies it. In the second row the non-string list item is dropped, and
    // switches are read loosely, so 0 becomes false and "yes" becomes true.
    const Case cases[] = {
        {R"({})", R"({"poll_seconds": 60, "retention_days": 30, "max_snapshots": 1000, "max_events": 5000, )"
                  R"("disabled_rules": [], "refresh_tolerance_hz": 1.0, "preferred_mode_tolerance_px": 0, )"
                  R"("capture_enabled": true, "capture_watch_files": true, "capture_processes": true, )"
                  R"("capture_clipboard": false, "capture_poll_seconds": 5, "capture_recent_seconds": 300, )"
                  R"("capture_directories": [], "readiness_attention_threshold": 35, )"
                  R"("readiness_weights": {"screenshot": {"confirmed": 35, "indicator": 12}, )"
                  R"("recording": {"confirmed": 50, "indicator": 15}, "screen_sharing": {"confirmed": 50, "indicator": 15}, )"
                  R"("mirroring": {"confirmed": 35, "indicator": 10}, "remote_session": {"confirmed": 45, "indicator": 15}}})"},
        // Other kinds keep the defaults; an unreadable refresh tolerance is left out.
        {R"({"poll_seconds": "600", "max_events": true, "refresh_tolerance_hz": "fast", "disabled_rules": ["a", 1],)"
         R"( "capture_enabled": 0, "capture_clipboard": "yes", "capture_poll_seconds": null, "readiness_stale_seconds": 30})",
         R"({"poll_seconds": 60, "retention_days": 30, "max_snapshots": 1000, "max_events": 5000, )"
         R"("disabled_rules": ["a"], "preferred_mode_tolerance_px": 0, )"
         R"("capture_enabled": false, "capture_watch_files": true, "capture_processes": true, )"
         R"("capture_clipboard": true, "capture_poll_seconds": 5, "capture_recent_seconds": 300, )"
         R"("capture_directories": [], "readiness_attention_threshold": 35, "readiness_stale_seconds": 30, )"
         R"("readiness_weights": {"screenshot": {"confirmed": 35, "indicator": 12}, )"
         R"("recording": {"confirmed": 50, "indicator": 15}, "screen_sharing": {"confirmed": 50, "indicator": 15}, )"
         R"("mirroring": {"confirmed": 35, "indicator": 10}, "remote_session": {"confirmed": 45, "indicator": 15}}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_text(config_json(read_config(parse(c.object)))), c.json) << c.object;
    // A boolean is not read as the number 1, and the setting ends up empty. That differs from
    // leaving the member out, which gives 1.0.
    EXPECT_FALSE(read_config(parse(R"({"refresh_tolerance_hz": true})")).analysis.refresh_tolerance_hz);
    EXPECT_FALSE(read_config(Json::object()).readiness.stale_seconds);
    // A value that is not an object reads like an empty one, whereas validate_config answers it
    // with "Configuration must be an object".
    EXPECT_EQ(json_text(config_json(read_config(parse(R"("not an object")")))),
              json_text(config_json(read_config(Json::object()))));
    // Out-of-bounds numbers are read as they are; the readiness members are checked.
    EXPECT_EQ(read_config(parse(R"({"poll_seconds": 1})")).collection.poll_seconds, GivenNumber{1});
    // Reading can still throw: 0 is below the threshold's minimum of 1. Callers that load stored
    // settings need to expect ValueError from here too.
    try {
        read_config(parse(R"({"readiness_attention_threshold": 0})"));
        ADD_FAILURE() << "an invalid readiness member was read";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "readiness_attention_threshold must be an integer between 1 and 100");
    }
    // A validated configuration reads back unchanged, with its stale limit.
    const std::string full = json_text(validated(Json::object()));
    EXPECT_EQ(full, defaults);
    EXPECT_EQ(json_text(config_json(read_config(parse(full)))), full);
}

}  // namespace
}  // namespace corvane
