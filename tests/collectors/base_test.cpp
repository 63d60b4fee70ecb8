// The collector contract's builders, the command runner's messages, the text
// helpers and the factory.
#include "collectors/base.h"

#include <chrono>
#include <system_error>

#include <gtest/gtest.h>

#include "collectors/factory.h"
#include "collectors/linux.h"
#include "collectors/macos.h"
#include "collectors/windows.h"
#include "models.h"
#include "util/regex.h"

namespace corvane {
namespace {

// Returns member names in the order the object stores them, so a test can check layout as well as
// content. This relies on Json keeping insertion order: with sorted keys, captured_at would come
// before id and the expected lists below would not match.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(SnapshotBuilder, MembersInOrderWithFreshIdAndMicrosecondTime) {
    const Json a = snapshot("linux");
    const Json b = snapshot("linux");
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"id", "captured_at", "platform", "source",
                                                    "display_inventory_complete", "displays", "observations",
                                                    "coverage", "errors"}));
    // The pattern is that of a random version 4 UUID in lower case: the third group must start
    // with 4, and the fourth with 8, 9, a or b, which carry the variant bits.
    EXPECT_TRUE(Regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .search(a.at("id").get<std::string>()));
    EXPECT_NE(a.at("id"), b.at("id"));
    // The fraction is optional as a whole, but when present it must have exactly six digits. The
    // offset must be written as +00:00, so a trailing Z would fail.
    EXPECT_TRUE(Regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?\\+00:00$")
                    .search(a.at("captured_at").get<std::string>()))
        << a.at("captured_at");
    EXPECT_EQ(a.at("platform"), "linux");
    EXPECT_EQ(a.at("source"), "live");
    EXPECT_EQ(a.at("display_inventory_complete"), true);
    // Comparing with an empty array also rules out null, so code that appends rows can rely on the
    // lists being there from the start.
    for (const char* list : {"displays", "observations", "coverage", "errors"}) EXPECT_EQ(a.at(list), Json::array());
}

TEST(SnapshotBuilder, MicrosecondTimesReadAsOffsetTimestamps) {
    for (int i = 0; i < 50; ++i) {
        const std::string text = utc_timestamp_micros();
        const auto parsed = Regex("\\.000000\\+").search(text);
        EXPECT_FALSE(parsed) << text;  // a zero fraction is left out
    }
    Json raw = snapshot("linux");
    // A freshly built snapshot must pass normalization as it stands, which ties the builder's time
    // format and member set to what normalize_snapshot accepts.
    EXPECT_NO_THROW(normalize_snapshot(raw));
}

TEST(DisplayBuilder, DefaultsInOrder) {
    const Json record = display("x:1", "test source");
    // With no values passed, the name falls back to the id, so both read x:1. Unknown facts such
    // as bounds, virtual and mirrors are present as null rather than left out, while primary
    // defaults to false.
    const Json expected = {{"id", "x:1"},          {"name", "x:1"},     {"connection", "unknown"},
                           {"status", "unknown"},  {"provenance", "live"}, {"source", "test source"},
                           {"edid_hex", nullptr},  {"settings", Json::object()}, {"bounds", nullptr},
                           {"primary", false},     {"virtual", nullptr}, {"mirrors", nullptr},
                           {"metadata", Json::object()}, {"edid_provenance", nullptr}};
    // Comparing the dumped text makes member order part of the check, along with the values.
    EXPECT_EQ(record.dump(), expected.dump());
}

// The provenance of the EDID is settled in steps: a non-empty given value is kept, otherwise
// non-empty EDID bytes take the record's own provenance, otherwise the result is null. For
// example, 00ff with provenance cached gives cached, and 00ff alone gives live because that is the
// record's default.
TEST(DisplayBuilder, EdidProvenanceRules) {
    struct Case {
        const char* label;
        Json values;
        Json expected;
    };
    const Case cases[] = {
        {"empty EDID text", {{"edid_hex", ""}}, nullptr},
        {"EDID bytes inherit the record's provenance", {{"edid_hex", "00ff"}, {"provenance", "cached"}}, "cached"},
        {"EDID bytes, default provenance", {{"edid_hex", "00ff"}}, "live"},
        {"a given provenance wins", {{"edid_provenance", "live"}, {"provenance", "cached"}}, "live"},
        {"a given provenance wins without EDID", {{"edid_provenance", "imported"}}, "imported"},
        {"an empty given provenance counts as absent", {{"edid_provenance", ""}, {"edid_hex", "00"}}, "live"},
        {"a null given provenance counts as absent", {{"edid_provenance", nullptr}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(display("d", "s", c.values).at("edid_provenance"), c.expected);
    }
}

TEST(DisplayBuilder, ValuesReplaceInPlaceAndUnknownMembersAppend) {
    const Json record = display("d", "s", {{"extra", 1}, {"status", "connected"}, {"name", "Panel"}});
    // Known members keep their default position whatever order the caller uses, here status before
    // name. The new member extra lands ahead of edid_provenance, because that one is added last,
    // after the caller's values are merged.
    EXPECT_EQ(keys_of(record),
              (std::vector<std::string>{"id", "name", "connection", "status", "provenance", "source", "edid_hex",
                                        "settings", "bounds", "primary", "virtual", "mirrors", "metadata", "extra",
                                        "edid_provenance"}));
    EXPECT_EQ(record.at("status"), "connected");
    EXPECT_EQ(record.at("name"), "Panel");
}

TEST(ObservationBuilder, DefaultsAndOrder) {
    const Json row = observation("mirroring", "indicator", "evidence text", "xrandr geometry");
    // The first argument fills both id and kind, and confidence is high unless a fifth argument is
    // given.
    const Json expected = {{"id", "mirroring"},  {"kind", "mirroring"},       {"status", "indicator"},
                           {"evidence", "evidence text"}, {"source", "xrandr geometry"}, {"confidence", "high"}};
    EXPECT_EQ(row.dump(), expected.dump());
    EXPECT_EQ(observation("k", "s", "e", "src", "low").at("confidence"), "low");
}

TEST(UnavailableObservations, ThreeRowsAndOneCoverageRow) {
    Json result = snapshot("linux");
    add_unavailable_observations(result);
    const std::string evidence =
        "No authoritative system-wide observation is implemented. Optional file, clipboard-format and app-presence "
        "metadata probes have partial coverage only. Missing telemetry does not mean inactive.";
    Json expected_rows = Json::array();
    for (const char* kind : {"screenshot", "recording", "screen_sharing"}) {
        expected_rows.push_back(observation(kind, "unavailable", evidence, "linux collector", "high"));
    }
    EXPECT_EQ(result.at("observations").dump(), expected_rows.dump());
    ASSERT_EQ(result.at("coverage").size(), 1u);
    EXPECT_EQ(result.at("coverage").at(0).dump(),
              Json({{"feature", "Capture activity"},
                    {"status", "unavailable"},
                    {"detail",
                     "Global screenshots, recording and sharing cannot be ruled out. Separate metadata probes report "
                     "indirect file/app/clipboard clues where enabled. No screen contents are captured. EDID cannot "
                     "establish downstream capture hardware."}})
                  .dump());
    // The source text is built from the snapshot's own platform member, so the same call on a
    // macos snapshot names a different collector.
    Json mac = snapshot("macos");
    add_unavailable_observations(mac);
    EXPECT_EQ(mac.at("observations").at(0).at("source"), "macos collector");
}

// ---------------------------------------------------------------------------
// command

std::string message_of(const std::function<void()>& action) {
    // Turns a thrown error into its text so that tests can compare messages directly. Only types
    // derived from std::exception are caught; anything else leaves the function and fails the
    // test.
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    // A fixed text for the case where nothing was thrown, so a missing error shows up as a plain
    // mismatch in the comparison.
    return "(no error)";
}

TEST(Command, ReturnsStandardOutputUndecoded) {
    // Octal 377 is the byte 0xff, which is not valid UTF-8 and must come back unchanged, while the
    // text on standard error stays out of the result. The expected literal is split because b is a
    // hex digit and would otherwise join the escape.
    EXPECT_EQ(command({"/bin/sh", "-c", "printf 'a\\377b\\n'; echo noise >&2"}), std::string("a\xff" "b\n"));
    // Arguments reach the program as given, with no shell between, so $HOME and * are not
    // expanded.
    EXPECT_EQ(command({"printf", "%s", "no shell: $HOME *"}), "no shell: $HOME *");
}

TEST(Command, NonZeroExitCutsStandardErrorTo400Characters) {
    // 1000 characters after leading blanks; the message keeps the first 400
    // of the stripped text.
    const std::string script = "{ printf '  \\n'; i=0; while [ $i -lt 100 ]; do printf 'abcdefghi\\303\\251'; "
                               "i=$((i+1)); done; printf '  \\n'; } >&2; exit 2";
    const std::string message = message_of([&] { command({"/bin/sh", "-c", script}); });
    std::string expected = "/bin/sh exited 2: ";
    // Each round of the script prints ten characters in eleven bytes, as the accented letter takes
    // two. Forty rounds make 400 characters but 440 bytes, so a limit counted in bytes would stop
    // early, in the 37th round.
    for (int i = 0; i < 40; ++i) expected += "abcdefghi\u00e9";
    EXPECT_EQ(message, expected);
}

TEST(Command, ExitMessagesForStatusesSignalsAndBadBytes) {
    EXPECT_EQ(message_of([] { command({"/bin/sh", "-c", "echo '  oops  ' >&2; exit 3"}); }), "/bin/sh exited 3: oops");
    EXPECT_EQ(message_of([] { command({"/bin/sh", "-c", "exit 1"}); }), "/bin/sh exited 1: ");
    // Death by a signal is reported as the negative signal number, and SIGTERM is 15. With nothing
    // on standard error, the message still ends in the colon and a space.
    EXPECT_EQ(message_of([] { command({"/bin/sh", "-c", "kill -TERM $$"}); }), "/bin/sh exited -15: ");
    // Unlike standard output, error text is decoded for the message, and the invalid byte becomes
    // U+FFFD.
    EXPECT_EQ(message_of([] { command({"/bin/sh", "-c", "printf 'bad \\377 byte' >&2; exit 4"}); }),
              "/bin/sh exited 4: bad \ufffd byte");
}

TEST(Command, TimeOutKillsAndNamesTheProgram) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(message_of([] { command({"sleep", "30"}, 1); }), "sleep exceeded 1s");
    // The ten-second bound lies well above the one-second limit and well below the thirty-second
    // sleep, so it fails if the call waits for the child to finish by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The limit is printed in its shortest form, 1s and 0.25s, without padding zeros.
    EXPECT_EQ(message_of([] { command({"sleep", "30"}, 0.25); }), "sleep exceeded 0.25s");
    EXPECT_THROW(command({"sleep", "30"}, 0.25), CommandTimeout);
}

TEST(Command, MissingProgramRaisesTheSystemError) {
    try {
        command({"corvane-no-such-program-here"});
        FAIL() << "expected a system error";
    } catch (const std::system_error& error) {
        // A program that cannot be started is told apart from one that ran and failed: callers get
        // a std::system_error with a comparable code, not an exit message.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(TextHelpers, StripRemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(strip_text("  \t connected\n"), "connected");
    // No-break space, ideographic space and paragraph separator count as white space at the ends,
    // while the plain space between x and y stays.
    EXPECT_EQ(strip_text("\u00a0\u3000x y\u2029"), "x y");
    EXPECT_EQ(strip_text(" \n\t "), "");
    // The text is decoded on the way, so an invalid byte comes back as U+FFFD even though it is
    // not stripped.
    EXPECT_EQ(strip_text("\xff "), "\ufffd");
}

TEST(TextHelpers, SplitLinesAtEveryLineBreak) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_lines(""), Lines{});
    // A line break ends a line rather than starting a new one, so a final break adds no empty
    // entry. By the same rule a lone break gives one empty line, and empty text gives none.
    EXPECT_EQ(split_lines("a\nb\n"), (Lines{"a", "b"}));
    // A carriage return followed by a line feed is one break, not two. Vertical tab, form feed and
    // U+2028 also split. The literals are cut after \x0b and \x0c because d and e are hex digits.
    EXPECT_EQ(split_lines("a\r\nb\rc\x0b" "d\x0c" "e\u2028f"), (Lines{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_lines("\n"), (Lines{""}));
}

// ---------------------------------------------------------------------------
// Factory

TEST(Factory, PicksByTheSystemsOwnName) {
    // This expectation ties the test to a Linux host, and the collector created without an
    // argument must then be the Linux one.
    EXPECT_EQ(system_name(), "Linux");
    const auto collector = create_collector();
    EXPECT_NE(dynamic_cast<LinuxCollector*>(collector.get()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxCollector*>(create_collector("Linux").get()), nullptr);
    EXPECT_NE(dynamic_cast<WindowsCollector*>(create_collector("Windows").get()), nullptr);
    // Building the macOS collector opens no library; CoreGraphics is looked
    // for only when it collects or watches.
    EXPECT_NE(dynamic_cast<MacOSCollector*>(create_collector("Darwin").get()), nullptr);
    // Creating a collector does not start its watcher.
    EXPECT_FALSE(collector->watching());
}

TEST(Factory, OtherSystemsAreRefused) {
    // Names must match exactly, including case, so darwin is refused although Darwin is accepted.
    // The empty string is refused too and does not fall back to the host system.
    for (const char* system : {"FreeBSD", "darwin", "linux", "windows", ""}) {
        EXPECT_EQ(message_of([&] { create_collector(system); }), std::string("Unsupported platform: ") + system);
        EXPECT_THROW(create_collector(system), std::runtime_error);
    }
}

TEST(CollectorBase, HasNoWatcher) {
    // Overrides only collect, so the watching calls below exercise the defaults of the base class.
    struct Plain : Collector {
        Json collect() override { return snapshot("windows"); }
    } plain;
    EXPECT_FALSE(plain.start_watching([] {}));
    EXPECT_FALSE(plain.watching());
    // Stopping without a successful start must be harmless, so callers need not check watching
    // first.
    plain.stop_watching();
    EXPECT_FALSE(plain.watching());
}

}  // namespace
}  // namespace corvane
