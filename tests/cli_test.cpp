#include "cli.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The end-to-end runs go through a POSIX shell.
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/paths.h"

namespace corvane {
namespace {

// Expected help and usage texts. Origin: printed by Python 3.11.7's argparse on
// this project's development machine for an ArgumentParser declared with the same
// prog, description, options, help texts and exclusive group as this command line,
// with COLUMNS set to the width named in each constant (unset for 80). Generated
// once; do not edit by hand.
const std::string USAGE_80 = R"TXT(usage: corvane [-h] [--version] [--demo | --live] [--desktop] [--no-browser]
               [--data-dir DATA_DIR] [--port PORT]
               [--poll-seconds POLL_SECONDS] [--import-session IMPORT_SESSION]
               [--collect-once]
)TXT";

const std::string HELP_80 = USAGE_80 + R"TXT(
Corvane — local display metadata research dashboard

options:
  -h, --help            show this help message and exit
  --version             show program's version number and exit
  --demo                Use synthetic six-step replay (default)
  --live                Collect metadata from this computer
  --desktop             Show the dashboard in a native window hosting a web
                        view (requires the optional desktop component)
  --no-browser          Only print the local dashboard URL
  --data-dir DATA_DIR   Override the private local history directory
  --port PORT           Loopback port (default: random available port)
  --poll-seconds POLL_SECONDS
                        Fallback polling interval, 10–3600 seconds
  --import-session IMPORT_SESSION
                        Open an exported session instead of live collection
  --collect-once        Print one live snapshot and exit
)TXT";

// COLUMNS=40: narrow help column, long labels on their own line, "six-step" broken after its hyphen.
const std::string HELP_40 = R"TXT(usage: corvane [-h] [--version]
               [--demo | --live]
               [--desktop]
               [--no-browser]
               [--data-dir DATA_DIR]
               [--port PORT]
               [--poll-seconds POLL_SECONDS]
               [--import-session IMPORT_SESSION]
               [--collect-once]

Corvane — local display metadata
research dashboard

options:
  -h, --help      show this help
                  message and exit
  --version       show program's
                  version number and
                  exit
  --demo          Use synthetic six-
                  step replay
                  (default)
  --live          Collect metadata
                  from this computer
  --desktop       Show the dashboard
                  in a native window
                  hosting a web view
                  (requires the
                  optional desktop
                  component)
  --no-browser    Only print the local
                  dashboard URL
  --data-dir DATA_DIR
                  Override the private
                  local history
                  directory
  --port PORT     Loopback port
                  (default: random
                  available port)
  --poll-seconds POLL_SECONDS
                  Fallback polling
                  interval, 10–3600
                  seconds
  --import-session IMPORT_SESSION
                  Open an exported
                  session instead of
                  live collection
  --collect-once  Print one live
                  snapshot and exit
)TXT";

// COLUMNS=200: nothing wraps.
const std::string HELP_200 =
    "usage: corvane [-h] [--version] [--demo | --live] [--desktop] [--no-browser] [--data-dir DATA_DIR] "
    "[--port PORT] [--poll-seconds POLL_SECONDS] [--import-session IMPORT_SESSION] [--collect-once]\n" +
    std::string(R"TXT(
Corvane — local display metadata research dashboard

options:
  -h, --help            show this help message and exit
  --version             show program's version number and exit
  --demo                Use synthetic six-step replay (default)
  --live                Collect metadata from this computer
  --desktop             Show the dashboard in a native window hosting a web view (requires the optional desktop component)
  --no-browser          Only print the local dashboard URL
  --data-dir DATA_DIR   Override the private local history directory
  --port PORT           Loopback port (default: random available port)
  --poll-seconds POLL_SECONDS
                        Fallback polling interval, 10–3600 seconds
  --import-session IMPORT_SESSION
                        Open an exported session instead of live collection
  --collect-once        Print one live snapshot and exit
)TXT");

// COLUMNS=60 with a program name too long to be followed by the options.
const std::string USAGE_LONG_PROG_60 = R"TXT(usage: a-deliberately-long-program-file-name-here
       [-h] [--version] [--demo | --live] [--desktop]
       [--no-browser] [--data-dir DATA_DIR] [--port PORT]
       [--poll-seconds POLL_SECONDS]
       [--import-session IMPORT_SESSION] [--collect-once]
)TXT";

// COLUMNS=12: every part on its own line.
const std::string USAGE_12 = R"TXT(usage: corvane
       [-h]
       [--version]
       [--demo | --live]
       [--desktop]
       [--no-browser]
       [--data-dir DATA_DIR]
       [--port PORT]
       [--poll-seconds POLL_SECONDS]
       [--import-session IMPORT_SESSION]
       [--collect-once]
)TXT";

// COLUMNS=50 with a non-ASCII program name: widths count characters, not bytes.
const std::string USAGE_NON_ASCII_50 = R"TXT(usage: ŝtelo✓ [-h] [--version] [--demo | --live]
              [--desktop] [--no-browser]
              [--data-dir DATA_DIR]
              [--port PORT]
              [--poll-seconds POLL_SECONDS]
              [--import-session IMPORT_SESSION]
              [--collect-once]
)TXT";

std::string usage_error_80(const std::string& message) { return USAGE_80 + "corvane: error: " + message + "\n"; }

using Args = std::vector<std::string>;

std::string describe(const Args& args) {
    std::string out = "[";
    for (const auto& a : args) out += " '" + a + "'";
    return out + " ]";
}

// ---------------------------------------------------------------------------
// Texts

TEST(CliTexts, HelpAndUsageMatchArgparseLayoutAtSeveralWidths) {
    EXPECT_EQ(help_text("corvane", 80), HELP_80);
    EXPECT_EQ(help_text("corvane", 40), HELP_40);
    EXPECT_EQ(help_text("corvane", 200), HELP_200);
    EXPECT_EQ(usage_text("corvane", 80), USAGE_80);
    EXPECT_EQ(usage_text("a-deliberately-long-program-file-name-here", 60), USAGE_LONG_PROG_60);
    EXPECT_EQ(usage_text("corvane", 12), USAGE_12);
    EXPECT_EQ(usage_text("ŝtelo✓", 50), USAGE_NON_ASCII_50);
}

TEST(CliTexts, UsageErrorIsUsageThenProgramErrorLine) {
    EXPECT_EQ(usage_error_text("corvane", 80, "port must be between 0 and 65535"),
              USAGE_80 + "corvane: error: port must be between 0 and 65535\n");
    EXPECT_EQ(usage_error_text("a-deliberately-long-program-file-name-here", 60, "x"),
              USAGE_LONG_PROG_60 + "a-deliberately-long-program-file-name-here: error: x\n");
}

TEST(CliTexts, ColumnsAreReadLikePythonInt) {
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {std::nullopt, 80}, {"", 80},     {"0", 80},        {"-5", 80},  {"abc", 80},   {"12.5", 80},
        {"100", 100},       {" 120 ", 120}, {"1_00", 100},  {"٤٠", 40},  {"+60", 60},
    };
    for (const auto& [value, expected] : cases) {
        const auto view = value ? std::optional<std::string_view>(*value) : std::nullopt;
        EXPECT_EQ(columns_from_environment(view), expected) << (value ? *value : "unset");
    }
    // An enormous width lays everything out on single lines instead of overflowing.
    EXPECT_EQ(help_text("corvane", columns_from_environment("99999999999999999999")), HELP_200);
}

// ---------------------------------------------------------------------------
// Parsing: accepted command lines

CommandLine with(void (*edit)(CommandLine&)) {
    CommandLine c;
    edit(c);
    return c;
}

TEST(CliParse, AcceptedCommandLines) {
    const std::vector<std::pair<Args, CommandLine>> cases = {
        {{}, CommandLine{}},
        {{"--demo"}, with([](CommandLine& c) { c.demo = true; })},
        {{"--live", "--live", "--desktop", "--desktop"}, with([](CommandLine& c) { c.live = c.desktop = true; })},
        {{"--port", "0"}, CommandLine{}},
        {{"--port", "65535"}, with([](CommandLine& c) { c.port = 65535; })},
        {{"--port=8080"}, with([](CommandLine& c) { c.port = 8080; })},
        {{"--port", "1", "--port", "2"}, with([](CommandLine& c) { c.port = 2; })},
        // int() accepts surrounding white space (also non-ASCII), a sign, underscores
        // between digits, leading zeros and any decimal digits.
        {{"--port", " 42\n"}, with([](CommandLine& c) { c.port = 42; })},
        {{"--port", "\u00a042\u3000"}, with([](CommandLine& c) { c.port = 42; })},
        {{"--port", "+4_2"}, with([](CommandLine& c) { c.port = 42; })},
        {{"--port", "00042"}, with([](CommandLine& c) { c.port = 42; })},
        {{"--port", "٤٢"}, with([](CommandLine& c) { c.port = 42; })},
        {{"--port", "-0"}, CommandLine{}},
        {{"--poll-seconds", "10"}, with([](CommandLine& c) { c.poll_seconds = 10; })},
        {{"--poll-seconds=3600"}, with([](CommandLine& c) { c.poll_seconds = 3600; })},
        // Unique prefixes, also with '='.
        {{"--por=7", "--pol", "20", "--desk", "--no", "--coll"}, with([](CommandLine& c) {
             c.port = 7;
             c.poll_seconds = 20;
             c.desktop = c.no_browser = c.collect_once = true;
         })},
        {{"--imp", "s.json", "--data=/tmp/h", "--li"}, with([](CommandLine& c) {
             c.import_session = "s.json";
             c.data_dir = "/tmp/h";
             c.live = true;
         })},
        // Values that look like options: a negative number, or text with a blank.
        {{"--data-dir", "-1"}, with([](CommandLine& c) { c.data_dir = "-1"; })},
        {{"--data-dir", "-.5"}, with([](CommandLine& c) { c.data_dir = "-.5"; })},
        {{"--import-session", "--my session"}, with([](CommandLine& c) { c.import_session = "--my session"; })},
        {{"--data-dir=a=b"}, with([](CommandLine& c) { c.data_dir = "a=b"; })},
        {{"--data-dir", "rel/dir"}, with([](CommandLine& c) { c.data_dir = "rel/dir"; })},
        // "--opt=--" keeps "--" as the value (argparse would store an empty list).
        {{"--data-dir=--"}, with([](CommandLine& c) { c.data_dir = "--"; })},
        {{"--import-session", "f", "--desktop", "--no-browser", "--collect-once"}, with([](CommandLine& c) {
             c.import_session = "f";
             c.desktop = c.no_browser = c.collect_once = true;
         })},
    };
    for (const auto& [args, expected] : cases) {
        const ParseResult r = parse_command_line(args, "corvane", 80);
        ASSERT_TRUE(r.options.has_value()) << describe(args) << "\n" << r.err;
        EXPECT_EQ(*r.options, expected) << describe(args);
        EXPECT_EQ(r.out, "") << describe(args);
        EXPECT_EQ(r.err, "") << describe(args);
    }
}

// ---------------------------------------------------------------------------
// Parsing: usage errors

TEST(CliParse, UsageErrors) {
    const std::string many_digits(4301, '1');
    const std::vector<std::pair<Args, std::string>> cases = {
        // Missing values.
        {{"--port"}, "argument --port: expected one argument"},
        {{"--data-dir", "--demo"}, "argument --data-dir: expected one argument"},
        {{"--port", "-1x"}, "argument --port: expected one argument"},
        {{"--port", "--", "5"}, "argument --port: expected one argument"},
        // Not integers, the value shown as Python's repr.
        {{"--port", "x"}, "argument --port: invalid int value: 'x'"},
        {{"--poll-seconds", "ten"}, "argument --poll-seconds: invalid int value: 'ten'"},
        {{"--port", ""}, "argument --port: invalid int value: ''"},
        {{"--port=", "5"}, "argument --port: invalid int value: ''"},
        {{"--port", "1.5"}, "argument --port: invalid int value: '1.5'"},
        {{"--port", "0x10"}, "argument --port: invalid int value: '0x10'"},
        {{"--port", "1__0"}, "argument --port: invalid int value: '1__0'"},
        {{"--port", "_1"}, "argument --port: invalid int value: '_1'"},
        {{"--port", "1_"}, "argument --port: invalid int value: '1_'"},
        {{"--port", "- 1"}, "argument --port: invalid int value: '- 1'"},
        {{"--port", "\x1c" "1"}, "argument --port: invalid int value: '\\x1c1'"},
        {{"--port", "it's"}, "argument --port: invalid int value: \"it's\""},
        {{"--port", "a\tb"}, "argument --port: invalid int value: 'a\\tb'"},
        {{"--port=--"}, "argument --port: invalid int value: '--'"},
        {{"--port", many_digits}, "argument --port: invalid int value: '" + many_digits + "'"},
        // Range checks, huge values included; the port is checked first whatever the argument order.
        {{"--port", "-1"}, "port must be between 0 and 65535"},
        {{"--port", "65536"}, "port must be between 0 and 65535"},
        {{"--port", "99999999999999999999999999"}, "port must be between 0 and 65535"},
        {{"--port", "-99999999999999999999999999"}, "port must be between 0 and 65535"},
        {{"--port", std::string(4300, '9')}, "port must be between 0 and 65535"},
        {{"--poll-seconds", "9"}, "poll-seconds must be between 10 and 3600"},
        {{"--poll-seconds", "3601"}, "poll-seconds must be between 10 and 3600"},
        {{"--poll-seconds", "-99999999999999999999"}, "poll-seconds must be between 10 and 3600"},
        {{"--port", "70000", "--poll-seconds", "5"}, "port must be between 0 and 65535"},
        {{"--poll-seconds", "5", "--port", "70000"}, "port must be between 0 and 65535"},
        // The exclusive pair, named in the order given.
        {{"--demo", "--live"}, "argument --live: not allowed with argument --demo"},
        {{"--liv", "--port", "5", "--dem"}, "argument --demo: not allowed with argument --live"},
        // Flags take no value.
        {{"--demo=1"}, "argument --demo: ignored explicit argument '1'"},
        {{"--demo="}, "argument --demo: ignored explicit argument ''"},
        {{"--help=x"}, "argument -h/--help: ignored explicit argument 'x'"},
        {{"-hx"}, "argument -h/--help: ignored explicit argument 'x'"},
        {{"--vers=1"}, "argument --version: ignored explicit argument '1'"},
        // Unrecognised arguments, listed in order.
        {{"a", "b", "--zz"}, "unrecognized arguments: a b --zz"},
        {{"a", "--demo", "--zz=1", "-q"}, "unrecognized arguments: a --zz=1 -q"},
        {{"--port", "5", "6"}, "unrecognized arguments: 6"},
        {{"--demo", "--", "--live"}, "unrecognized arguments: -- --live"},
        {{"-"}, "unrecognized arguments: -"},
        {{"-5"}, "unrecognized arguments: -5"},
        // Ambiguous abbreviations: every argument is classified before any acts.
        {{"--p", "1"}, "ambiguous option: --p could match --port, --poll-seconds"},
        {{"--po=1"}, "ambiguous option: --po=1 could match --port, --poll-seconds"},
        {{"--d"}, "ambiguous option: --d could match --demo, --desktop, --data-dir"},
        {{"--version", "--p", "1"}, "ambiguous option: --p could match --port, --poll-seconds"},
        // The first problem in argument order wins.
        {{"--zz", "--port", "x"}, "argument --port: invalid int value: 'x'"},
        {{"--port", "x", "--version"}, "argument --port: invalid int value: 'x'"},
        {{"--demo", "--live", "--version"}, "argument --live: not allowed with argument --demo"},
    };
    for (const auto& [args, message] : cases) {
        const ParseResult r = parse_command_line(args, "corvane", 80);
        EXPECT_FALSE(r.options.has_value()) << describe(args);
        EXPECT_EQ(r.exit_status, 2) << describe(args);
        EXPECT_EQ(r.out, "") << describe(args);
        EXPECT_EQ(r.err, usage_error_80(message)) << describe(args);
    }
}

TEST(CliParse, ErrorsUseTheProgramNameAndWidth) {
    const ParseResult r = parse_command_line({"--zz"}, "a-deliberately-long-program-file-name-here", 60);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, USAGE_LONG_PROG_60 + "a-deliberately-long-program-file-name-here: error: unrecognized arguments: --zz\n");
}

// ---------------------------------------------------------------------------
// Parsing: help and --version act as soon as they are met

TEST(CliParse, HelpAndVersionExitWithZero) {
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"--version"}, "0.1.0b3\n"},
        {{"--version", "--port", "x"}, "0.1.0b3\n"},
        {{"--version", "--demo", "--live"}, "0.1.0b3\n"},
        {{"--zz", "--vers"}, "0.1.0b3\n"},
        {{"--port", "70000", "--version"}, "0.1.0b3\n"},
        {{"-h"}, HELP_80},
        {{"--he", "--port", "x"}, HELP_80},
        {{"-hh"}, HELP_80},
        {{"--demo", "--help", "--live"}, HELP_80},
    };
    for (const auto& [args, out] : cases) {
        const ParseResult r = parse_command_line(args, "corvane", 80);
        EXPECT_FALSE(r.options.has_value()) << describe(args);
        EXPECT_EQ(r.exit_status, 0) << describe(args);
        EXPECT_EQ(r.out, out) << describe(args);
        EXPECT_EQ(r.err, "") << describe(args);
    }
    EXPECT_EQ(parse_command_line({"-h"}, "corvane", 40).out, HELP_40);
}

// ---------------------------------------------------------------------------
// Entries

TEST(CliEntries, ExecutableRulesMatchWholeArguments) {
    const std::vector<std::pair<Args, Args>> cases = {
        {{}, {"--desktop", "--live"}},
        {{"--demo"}, {"--desktop", "--demo"}},
        {{"--no-browser"}, {"--live", "--no-browser"}},
        {{"--collect-once"}, {"--collect-once"}},
        {{"--import-session", "f"}, {"--desktop", "--import-session", "f"}},
        {{"--version"}, {"--live", "--version"}},
        {{"-h"}, {"--live", "-h"}},
        {{"--help", "--demo"}, {"--help", "--demo"}},
        {{"--desktop"}, {"--live", "--desktop"}},
        {{"--live", "--port", "5"}, {"--desktop", "--live", "--port", "5"}},
        {{"--demo", "--no-browser"}, {"--demo", "--no-browser"}},
        // Written with '=' or abbreviated, an argument is not recognised by the rules.
        {{"--import-session=f"}, {"--desktop", "--live", "--import-session=f"}},
        {{"--no-b"}, {"--desktop", "--live", "--no-b"}},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(apply_executable_rules(args), expected) << describe(args);
}

TEST(CliEntries, ProgramNameIsTheFileName) {
    EXPECT_EQ(program_name("/usr/local/bin/corvane"), "corvane");
    EXPECT_EQ(program_name("corvane-app"), "corvane-app");
    EXPECT_EQ(program_name("./build/corvane"), "corvane");
    EXPECT_EQ(program_name(nullptr), "corvane");
}

class CliMainEntry : public ::testing::Test {
protected:
    void SetUp() override { columns_.emplace("COLUMNS", "80"); }
    void TearDown() override { columns_.reset(); }

    struct Calls {
        int collect_once = 0;
        std::vector<CommandLine> dashboards;
    };

    Runs recording(Calls& calls, std::function<void()> fail = {}) {
        return Runs{[&calls, fail] {
                        ++calls.collect_once;
                        if (fail) fail();
                        return 0;
                    },
                    [&calls, fail](const CommandLine& c) {
                        calls.dashboards.push_back(c);
                        if (fail) fail();
                        return 0;
                    }};
    }

    std::optional<test::ScopedVariable> columns_;
    std::ostringstream out_, err_;
};

TEST_F(CliMainEntry, DispatchesToTheRuns) {
    Calls calls;
    EXPECT_EQ(main_entry({"--collect-once", "--port", "5"}, "corvane", recording(calls), out_, err_), 0);
    EXPECT_EQ(calls.collect_once, 1);
    EXPECT_TRUE(calls.dashboards.empty());

    EXPECT_EQ(main_entry({"--live", "--port", "8080"}, "corvane", recording(calls), out_, err_), 0);
    ASSERT_EQ(calls.dashboards.size(), 1u);
    EXPECT_TRUE(calls.dashboards[0].live);
    EXPECT_EQ(calls.dashboards[0].port, 8080);
    EXPECT_EQ(calls.collect_once, 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(CliMainEntry, ParserExitsStartNoRun) {
    Calls calls;
    EXPECT_EQ(main_entry({"--version"}, "corvane", recording(calls), out_, err_), 0);
    EXPECT_EQ(main_entry({"--port", "70000", "--collect-once"}, "corvane", recording(calls), out_, err_), 2);
    EXPECT_EQ(calls.collect_once, 0);
    EXPECT_TRUE(calls.dashboards.empty());
    EXPECT_EQ(out_.str(), "0.1.0b3\n");
    EXPECT_EQ(err_.str(), usage_error_80("port must be between 0 and 65535"));
}

TEST_F(CliMainEntry, UsageErrorFromARunGoesThroughTheUsageChannel) {
    Calls calls;
    const int status = main_entry({"--import-session", "big.json"}, "corvane",
                                  recording(calls, [] { throw UsageError("Session file exceeds 16 MiB"); }), out_, err_);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(calls.dashboards.size(), 1u);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), usage_error_80("Session file exceeds 16 MiB"));
}

TEST_F(CliMainEntry, OtherFailureOfARunGivesStatusOneWithItsMessage) {
    Calls calls;
    const int status = main_entry({"--collect-once"}, "corvane",
                                  recording(calls, [] { throw std::runtime_error("Unsupported platform: Plan9"); }),
                                  out_, err_);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err_.str(), "Unsupported platform: Plan9\n");
}

TEST_F(CliMainEntry, TheWindowedEntryShowsWhatNoOneWouldSeeOnStandardErrorInABox) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> fail;
        int status;
        std::string text;  // what standard error gets, or the box shows
    };
    const Case cases[] = {
        {"a usage error of the parser", {"--port", "x"}, {}, 2,
         usage_error_80("argument --port: invalid int value: 'x'")},
        {"a failed start (usage error of the run)", {"--desktop"},
         [] { throw UsageError("Cannot start loopback server: Address already in use"); }, 2,
         usage_error_80("Cannot start loopback server: Address already in use")},
        {"any other failure", {"--desktop"}, [] { throw std::runtime_error("database disk image is malformed"); }, 1,
         "database disk image is malformed\n"},
        {"a run that ends well", {"--desktop"}, {}, 0, ""},
    };
    // Standard error seen; not seen, with a box shown; not seen, and the box
    // cannot be shown either.
    enum class Where { seen, box, no_box };
    for (const Case& c : cases) {
        for (const Where where : {Where::seen, Where::box, Where::no_box}) {
            SCOPED_TRACE(std::string(c.what) + " / " + std::to_string(static_cast<int>(where)));
            Calls calls;
            std::ostringstream out, err;
            std::vector<std::pair<std::string, std::string>> boxes;
            const int status = run_windowed(c.args, "corvane", recording(calls, c.fail), out, err,
                                            where == Where::seen, [&](const std::string& title, const std::string& text) {
                                                boxes.emplace_back(title, text);
                                                return where == Where::box;
                                            });
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(out.str(), "");
            const std::vector<std::pair<std::string, std::string>> one_box = {{"Corvane", c.text}};
            if (c.text.empty() || where == Where::seen) {
                EXPECT_EQ(err.str(), c.text);
                EXPECT_TRUE(boxes.empty());
            } else if (where == Where::box) {
                EXPECT_EQ(err.str(), "");
                EXPECT_EQ(boxes, one_box);
            } else {
                EXPECT_EQ(err.str(), c.text);
                EXPECT_EQ(boxes, one_box);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The built executables, end to end

struct ChildResult {
    int status;
    std::string out, err;
};

#ifndef _WIN32
ChildResult run_child(const std::filesystem::path& program, const std::string& args) {
    test::TempDir dir;
    const auto out = dir.path() / "out";
    const auto err = dir.path() / "err";
    const std::string command = "env COLUMNS=80 '" + program.string() + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}
#endif

TEST(CliExecutables, VersionAndUsageErrorEndToEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the executables through a POSIX shell; the Wine stage runs them as a user would";
#else
    const auto plain = test::binary_dir() / "corvane";
    const auto packaged = test::binary_dir() / "corvane-app";
    ASSERT_TRUE(std::filesystem::exists(plain)) << "build the corvane target first: " << plain;
    ASSERT_TRUE(std::filesystem::exists(packaged)) << "build the corvane-app target first: " << packaged;

    ChildResult r = run_child(plain, "--version --port x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0.1.0b3\n");
    EXPECT_EQ(r.err, "");

    r = run_child(plain, "--port x");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage_error_80("argument --port: invalid int value: 'x'"));

    // The packaged entry inserts --desktop: with --demo and --live both given,
    // the conflict is reported for the arguments as rewritten.
    r = run_child(packaged, "--demo --live");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: corvane-app [-h] [--version] [--demo | --live] [--desktop]\n"
                     "                   [--no-browser] [--data-dir DATA_DIR] [--port PORT]\n"
                     "                   [--poll-seconds POLL_SECONDS]\n"
                     "                   [--import-session IMPORT_SESSION] [--collect-once]\n"
                     "corvane-app: error: argument --live: not allowed with argument --demo\n");
#endif
}

// ---------------------------------------------------------------------------
// Default data directory

PlatformEnvironment fake_environment(std::string system, std::map<std::string, std::string> variables,
                                     std::optional<std::string> account_home = std::nullopt) {
    PlatformEnvironment env;
    env.system = std::move(system);
    env.variable = [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
    env.account_home = [account_home] { return account_home; };
    return env;
}

TEST(CliDataDir, DefaultPerPlatform) {
    struct Case {
        std::string system;
        std::map<std::string, std::string> variables;
        std::optional<std::string> account_home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Linux", {{"HOME", "/home/ana"}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Linux", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", ""}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Linux", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "data"}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Linux", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "~/data"}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Linux", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/srv/data"}}, std::nullopt, "/srv/data/corvane"},
        {"Linux", {{"HOME", "/home/ana"}, {"XDG_DATA_HOME", "/srv/data/"}}, std::nullopt, "/srv/data/corvane"},
        {"Linux", {{"HOME", "/home/ana/"}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Linux", {{"HOME", ""}}, std::nullopt, "/.local/share/corvane"},
        {"Linux", {}, "/home/from-passwd", "/home/from-passwd/.local/share/corvane"},
        {"FreeBSD", {{"HOME", "/home/ana"}}, std::nullopt, "/home/ana/.local/share/corvane"},
        {"Darwin", {{"HOME", "/Users/ana"}, {"XDG_DATA_HOME", "/srv/data"}}, std::nullopt,
         "/Users/ana/Library/Application Support/Corvane"},
        {"Windows", {{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"}, {"USERPROFILE", "C:\\Users\\ana"}},
         std::nullopt, "C:\\Users\\ana\\AppData\\Local\\Corvane"},
        {"Windows", {{"USERPROFILE", "C:\\Users\\ana"}}, std::nullopt, "C:\\Users\\ana\\Corvane"},
        {"Windows", {{"LOCALAPPDATA", ""}, {"USERPROFILE", "C:\\Users\\ana"}}, std::nullopt, "C:\\Users\\ana\\Corvane"},
        {"Windows", {{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\ana"}}, std::nullopt, "D:\\Users\\ana\\Corvane"},
    };
    for (const auto& c : cases) {
        const auto env = fake_environment(c.system, c.variables, c.account_home);
        EXPECT_EQ(default_data_dir(env).string(), c.expected) << c.system << " -> " << c.expected;
    }
}

TEST(CliDataDir, NoHomeDirectoryIsAnError) {
    EXPECT_THROW(default_data_dir(fake_environment("Linux", {})), std::runtime_error);
    EXPECT_THROW(default_data_dir(fake_environment("Windows", {{"LOCALAPPDATA", ""}})), std::runtime_error);
}

TEST(CliDataDir, ProcessEnvironmentIsUsed) {
#ifdef _WIN32
    GTEST_SKIP() << "sets XDG_DATA_HOME, which only Linux reads; the Wine stage checks the LOCALAPPDATA default";
#else
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_DATA_HOME", "/srv/corvane-test-data", 1);
    const auto chosen = default_data_dir();
    setenv("XDG_DATA_HOME", "relative", 1);
    const auto fallback = default_data_dir();
    if (saved) {
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(chosen, std::filesystem::path("/srv/corvane-test-data/corvane"));
    EXPECT_TRUE(fallback.is_absolute()) << fallback;
    EXPECT_EQ(fallback.filename(), "corvane");
    EXPECT_EQ(fallback.parent_path().filename(), "share");
#endif
}

}  // namespace
}  // namespace corvane
