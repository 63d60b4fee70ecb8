// The real executable started as a child: start-up lines, signals, usage
// errors of the dashboard run, imports at start-up and the one-shot collection.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "demo.h"
#include "lifecycle.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "support/program.h"
#include "util/encoding.h"
#include "util/json_text.h"

extern char** environ;

namespace corvane {
namespace {

using namespace std::chrono_literals;

using test::Launch;
using test::Program;

// The pattern has to match the whole line, so stray text around the address counts as a failure.
// EXPECT_TRUE does not stop the caller; a mismatch returns 0, and the caller goes on with that as
// its port.
std::uint16_t port_of(const std::string& first_line) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(first_line, match, std::regex(R"(Corvane 0\.1\.0b3: http://127\.0\.0\.1:(\d+))")))
        << first_line;
    return match.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(match[1]));
}

// Port 0 asks for a free port, so runs on one machine do not collide, and the real number has to
// be read back from the first line. The whole start and stop is repeated with a fresh directory
// for SIGTERM and for SIGINT.
TEST(Lifecycle, ThreeLinesThenAnOrderlyStopOnEachSignal) {
    for (const int number : {SIGTERM, SIGINT}) {
        test::TempDir dir;
        Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--port", "0"});
        const auto first = program.line();
        ASSERT_TRUE(first) << program.err();
        const std::uint16_t port = port_of(*first);
        EXPECT_EQ(program.line(), "Mode: demo \u00b7 local metadata only \u00b7 history: " + (dir.path() / "data").string());
        EXPECT_EQ(program.line(), "Press Ctrl+C to stop.");

        // The request carries a Host header and nothing else, and 403 is the expected reply.
        // Getting an answer at all shows that the server is already accepting connections once the
        // start-up lines are out.
        test::RawClient client(port);
        client.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 403);

        // An orderly stop means exit status 0 with nothing on standard error. The history database
        // must still be on disk afterwards, so it was created inside the given data directory.
        program.signal(number);
        EXPECT_EQ(program.wait(), 0) << program.err();
        EXPECT_EQ(program.err(), "");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "history.sqlite3"));
    }
}

TEST(Lifecycle, UsageErrorsOfTheDashboardRun) {
    test::TempDir dir;
    const std::string data = (dir.path() / "data").string();

    // A port already in use.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, so bind picks a free port and getsockname below
    // reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // getsockname reads this as the buffer size and then overwrites it, so it must be set before
    // the call.
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    // The port comes back in network byte order, hence ntohs. The holder keeps listening until the
    // loop over the cases has ended, because closing it sooner would free the port and the
    // "already in use" case would start normally.
    const std::string busy = std::to_string(ntohs(address.sin_port));

    const std::filesystem::path oversized = dir.path() / "big.json";
    {
        // The inner scope closes the empty file before resize_file extends it.
        std::ofstream file(oversized);
    }
    // 16 MiB is 16 * 1024 * 1024 = 16777216 bytes, so this file is one byte over the limit.
    std::filesystem::resize_file(oversized, 16777217);
    const std::filesystem::path bom = dir.path() / "bom.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a child reads it. The three leading bytes are the UTF-8 byte-order mark.
    std::ofstream(bom) << "\xEF\xBB\xBF{}";
    const std::filesystem::path latin = dir.path() / "latin.json";
    // Byte E9 is an accented letter in Latin-1. In UTF-8 it opens a three-byte sequence, and the
    // quote that follows is no continuation byte, so the text is invalid.
    std::ofstream(latin) << "{\"a\": \"\xE9\"}";

    // Files that are not regular files or that report a size of 0: read
    // within the bound or refused, never waited for.
    const std::filesystem::path fifo = dir.path() / "pipe.json";
    // Nothing opens the writing end, so a plain blocking open for reading would hang in the child
    // instead of producing the expected refusal.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Whether this file can be read depends on the kernel and its settings, so one 8-byte entry is
    // tried first and the case is added only if that works.
    const bool pagemap_readable = [] {
        std::ifstream in("/proc/self/pagemap", std::ios::binary);
        char entry[8];
        return static_cast<bool>(in.read(entry, sizeof entry));
    }();

    // The args are appended to the common options, and the message is the text expected right
    // after "corvane: error: ".
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"--import-session", fifo.string()}, "Session file is not a regular file: '" + fifo.string() + "'"},
        {{"--import-session", "/dev/zero"}, "Session file is not a regular file: '/dev/zero'"},
        {{"--port", busy}, "Cannot start loopback server: Address already in use"},
        {{"--import-session", (dir.path() / "missing.json").string()},
         "[Errno 2] No such file or directory: '" + (dir.path() / "missing.json").string() + "'"},
        {{"--import-session", oversized.string()}, "Session file exceeds 16 MiB"},
        {{"--import-session", bom.string()}, "Invalid JSON: unexpected byte-order mark at line 1 column 1"},
        {{"--import-session", latin.string()}, "Session file is not valid UTF-8 text"},
    };
    // A regular /proc file of reported size 0 and far more than 16 MiB of content.
    if (pagemap_readable) cases.push_back({{"--import-session", "/proc/self/pagemap"}, "Session file exceeds 16 MiB"});
    // Status 2 together with the usage text marks a usage error. Empty standard output shows that
    // the run failed before it printed its first start-up line.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--no-browser", "--data-dir", data};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Program program(args);
        EXPECT_EQ(program.wait(), 2) << c.message;
        EXPECT_TRUE(program.err().starts_with("usage: corvane")) << program.err();
        EXPECT_NE(program.err().find("corvane: error: " + c.message), std::string::npos) << program.err();
        EXPECT_EQ(program.out(), "");
    }
    ::close(holder);
}

TEST(Lifecycle, DesktopWindowThatCannotOpenIsAUsageErrorNamingWhatWorks) {
    // Both executables must end their message with this sentence. The final newline is part of it,
    // so the ends_with check below also fails if something is printed after the message.
    const std::string tail =
        " Browser mode needs no packages: run corvane without --desktop (add --live for this computer's displays).\n";
    struct Case {
        std::string executable;
        std::string message;  // the start of the error line's message
    };
    const std::vector<Case> cases = {
        // A build without the window says how to get it.
        {"corvane-without-desktop",
         "The native window needs the optional desktop component, which this build of Corvane does not include: "
         "install WebKitGTK for building it (Debian: apt-get install libwebkit2gtk-4.1-dev) and rebuild Corvane." +
             tail},
        // This build, wherever it has no display to open a window on.
        {"corvane", "The native window needs the optional desktop component, "},
    };
    // The program name in the usage and error lines is expected to follow the executable's file
    // name, so both prefixes are built from c.executable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        test::TempDir dir;
        Launch launch;
        launch.executable = test::binary_dir() / c.executable;
        // Without these two variables the child finds no X11 or Wayland display, so the result is
        // the same on a developer's desktop as on a headless machine.
        launch.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        Program program({"--desktop", "--data-dir", (dir.path() / "data").string()}, launch);
        EXPECT_EQ(program.wait(), 2);
        EXPECT_EQ(program.out(), "");
        EXPECT_TRUE(program.err().starts_with("usage: " + c.executable + " ")) << program.err();
        const std::string prefix = c.executable + ": error: " + c.message;
        // The leading newline pins the error to the start of a line of its own, after the usage
        // text.
        EXPECT_NE(program.err().find("\n" + prefix), std::string::npos) << program.err();
        EXPECT_TRUE(program.err().ends_with(tail)) << program.err();
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "data"));  // nothing started
    }
}

// Status 1 without usage text separates failures of the environment from the status 2 given for
// wrong arguments.
TEST(Lifecycle, OtherStartUpFailuresEndWithStatusOneAfterTheShutdown) {
    // A history file that is not a database is no usage error.
    {
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "data");
        // 4096 bytes of 'x' lack the header SQLite looks for, so the file is rejected when the
        // database is read. The directory is created first because an ofstream does not create
        // missing parents.
        std::ofstream(dir.path() / "data" / "history.sqlite3") << std::string(4096, 'x');
        Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--port", "0"});
        EXPECT_EQ(program.wait(), 1);
        EXPECT_NE(program.err().find("file is not a database"), std::string::npos) << program.err();
        EXPECT_EQ(program.err().find("usage:"), std::string::npos) << program.err();
    }

    // Few descriptors: start-up fails at one step or another (the database,
    // the server, the signal pipe after the HTTP thread runs), but always with
    // a message and status 1 or 2, never by a signal; from some limit on the
    // run comes up and stops cleanly.
    bool failed_after_the_server = false;
    bool sanitizer_starved = false;
    bool came_up = false;
    // The limit grows by one per run, so the point of failure moves through start-up from one step
    // to the next. The loop ends at the first limit that lets the program come up, and 64 has to
    // be enough.
    for (rlim_t limit = 10; limit <= 64 && !came_up; ++limit) {
        SCOPED_TRACE("open files " + std::to_string(limit));
        test::TempDir dir;
        Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--port", "0"},
                        Launch{{}, false, limit, {}, {}});
        // An empty result means no first line came within five seconds, which is the normal
        // outcome for the low limits.
        const auto first = program.line(5s);
        if (first) {
            EXPECT_TRUE(program.line(5s));
            // The third line completes start-up. SIGTERM is sent even when it is missing, so that
            // a half-started child does not leave wait() hanging.
            came_up = program.line(5s).has_value();
            program.signal(SIGTERM);
        }
        // A negative result stands for the signal that ended the child, as the message's -status
        // shows, so a crash is told apart from an ordinary error status.
        const int status = program.wait();
        EXPECT_GE(status, 0) << "ended by signal " << -status << ": " << program.err();
        // The undefined-behaviour sanitizer probes memory through a pipe of its
        // own; starved of descriptors it reports false type errors and stops
        // the program itself. Such a run shows only that no signal ended it.
        if (program.err().find("<memory cannot be printed>") != std::string::npos) {
            sanitizer_starved = true;
            continue;
        }
        if (came_up) {
            EXPECT_EQ(status, 0) << program.err();
            continue;
        }
        EXPECT_TRUE(status == 1 || status == 2) << status << " " << program.err();
        EXPECT_FALSE(program.err().empty());
        // These three conditions together single out a run that hit the descriptor limit and was
        // reported as a start-up failure, not as a usage error.
        if (status == 1 && program.err().find("Too many open files") != std::string::npos &&
            program.err().find("usage:") == std::string::npos)
            failed_after_the_server = true;
    }
    EXPECT_TRUE(came_up);
    // Starved runs skip the checks above, and the failure looked for may have been among them, so
    // the flag is required only when no run was skipped.
    if (!sanitizer_starved) {
        EXPECT_TRUE(failed_after_the_server);
    }
}

// This run leaves out --no-browser, so the program really starts an opener. The test then checks
// that an interrupt sent to the program's process group stops the program but leaves that opener
// running.
TEST(Lifecycle, CtrlCNeverReachesTheBrowserOpener) {
    test::TempDir dir;
    // A stand-in for the desktop's opener that stays until it is stopped.
    const std::filesystem::path bin = dir.path() / "bin";
    const std::filesystem::path pid_file = dir.path() / "opener.pid";
    std::filesystem::create_directories(bin);
    // The pid is written to a temporary name and then renamed, so the polling loop cannot read a
    // half-written number. exec replaces the shell with sleep under the same pid, so the recorded
    // pid stays right.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".tmp'\nmv '"
                                    << pid_file.string() << ".tmp' '" << pid_file.string() << "'\nexec sleep 60\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    Program program({"--data-dir", (dir.path() / "data").string(), "--port", "0"},
                    Launch{{"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}, true, std::nullopt, {}, {}});
    ASSERT_TRUE(program.line()) << program.err();
    pid_t opener = 0;
    // Polls for up to 1000 * 10 ms = 10 seconds. While the file is missing the extraction fails
    // and leaves opener at 0, which keeps the loop going.
    for (int i = 0; i < 1000 && opener == 0; ++i) {
        std::ifstream(pid_file) >> opener;
        if (opener == 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(opener, 0);

    program.signal_group(SIGINT);  // Ctrl+C in the terminal
    EXPECT_EQ(program.wait(), 0) << program.err();
    // The opener lives on, in a session of its own.
    std::ifstream stat("/proc/" + std::to_string(opener) + "/stat");
    std::string line;
    // If the process is gone the file cannot be opened and line stays empty, so the search for ')'
    // below fails the assertion before substr is reached.
    std::getline(stat, line);
    ASSERT_NE(line.rfind(')'), std::string::npos) << "opener gone";
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so parsing starts after the last ')'. Adding 2 skips it and the space, which
    // leaves state, parent, group and session in that order.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = '?';
    long parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    EXPECT_NE(state, 'Z');  // not stopped by the Ctrl+C
    // A session's id is the pid of the process that created it, so equality means the opener leads
    // its own session, out of reach of the program's terminal signals.
    EXPECT_EQ(session, opener);
    ::kill(opener, SIGKILL);
}

TEST(Lifecycle, ImportAtStartUpEntersImportMode) {
    test::TempDir dir;
    const std::filesystem::path session = dir.path() / "session.json";
    // The demo session serves as a valid import file, so the word "import" in the Mode line can
    // come only from the option, not from a different kind of content.
    std::ofstream(session) << json_text(demo_session());
    Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--import-session", session.string()});
    ASSERT_TRUE(program.line()) << program.err();
    EXPECT_EQ(program.line(), "Mode: import \u00b7 local metadata only \u00b7 history: " + (dir.path() / "data").string());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

// --import-session takes what the dashboard's import takes: a session or
// snapshot as JSON, and a raw EDID in any form, sent to the core as Base64
// and named as the page names it.
TEST(Lifecycle, SessionFileBodiesForEveryImportForm) {
    const Bytes edid = make_edid();
    const std::string hex = hex_encode(edid);
    // Builds the hex text as UTF-16 little-endian: the mark FF FE, then a zero byte after each
    // ASCII character, so 'A' becomes 41 00.
    std::string powershell = "\xFF\xFE";
    for (const char c : hex + "\r\n") powershell += std::string{c, '\0'};
    // The empty last argument leaves the panel without a name, so the body is expected to carry
    // the plain file name "raw.bin" instead of the "Studio Panel (panel.hex)" form.
    Bytes unnamed = make_edid("JXQ", 1, 10247, "");
    struct Case {
        const char* file;
        std::string content;
        std::string body;   // the body as JSON text, or empty when refused
        std::string error;  // the usage error's message
    };
    // The second raw string uses the delimiter x because its text contains a parenthesis followed
    // by a quote, which would end an undelimited raw string early.
    const std::string edid_body =
        R"({"encoding": "base64", "content": ")" + base64_encode(edid) + R"x(", "filename": "Studio Panel (panel.hex)"})x";
    // JSON text is passed on unchanged, with its leading space or byte-order mark. The four
    // panel.hex contents, namely hex, UTF-16 hex, Base64 and raw bytes, must all lead to the same
    // body.
    const std::vector<Case> cases = {
        {"session.json", " {\"format\": \"corvane-session\"}",
         R"({"encoding": "json", "content": " {\"format\": \"corvane-session\"}"})", ""},
        {"bom.json", "\xEF\xBB\xBF[]", R"({"encoding": "json", "content": "\ufeff[]"})", ""},
        {"latin.json", "{\"a\": \"\xE9\"}", "", "Session file is not valid UTF-8 text"},
        {"panel.hex", hex + "\n", edid_body, ""},
        {"panel.hex", powershell, edid_body, ""},
        {"panel.hex", base64_encode(edid), edid_body, ""},
        {"panel.hex", std::string(edid.begin(), edid.end()), edid_body, ""},
        {"raw.bin", std::string(unnamed.begin(), unnamed.end()),
         R"({"encoding": "base64", "content": ")" + base64_encode(unnamed) + R"(", "filename": "raw.bin"})", ""},
        {"empty.hex", "", "", "Session file is not an EDID or a session: The input is empty."},
        {"notes.txt", "Some notes", "",
         "Session file is not an EDID or a session: The file is text, but neither hexadecimal nor Base64 EDID data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.content.substr(0, 12));
        try {
            // The directory does not have to exist, since the content is passed in and the path
            // supplies just the file name for the body.
            const Json body = session_file_import_body(c.content, std::filesystem::path("/some/dir") / c.file);
            EXPECT_TRUE(c.error.empty()) << "accepted";
            // The expected text is parsed and written again, so its spacing plays no part in the
            // comparison.
            EXPECT_EQ(json_text(body), json_text(read_json(c.body)));
        } catch (const UsageError& error) {
            // A refusal where a body was expected fails here too, because c.error is then empty
            // and differs from the message.
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

// Covers the raw EDID form through the real executable, where the test above calls the conversion
// directly.
TEST(Lifecycle, ImportAtStartUpTakesARawEdidFile) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "panel.hex";
    std::ofstream(file) << hex_encode(make_edid()) << "\n";
    Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--import-session", file.string()});
    ASSERT_TRUE(program.line()) << program.err();
    EXPECT_EQ(program.line(), "Mode: import \u00b7 local metadata only \u00b7 history: " + (dir.path() / "data").string());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(Lifecycle, CollectOncePrintsOneSnapshotAndCreatesNothing) {
    test::TempDir dir;
    // Both variables point into the temporary directory, so a default data directory created by
    // mistake would show up there and the user's real one stays untouched.
    Program program({"--collect-once"}, {"HOME=" + dir.path().string(), "XDG_DATA_HOME=" + (dir.path() / "xdg").string()});
    EXPECT_EQ(program.wait(60s), 0) << program.err();
    const Json row = read_json(program.out());
    EXPECT_EQ(program.out().back(), '\n');
    // The newline and two spaces before the key show that the snapshot is printed indented, with
    // captured_at at the top level.
    EXPECT_NE(program.out().find("\n  \"captured_at\": "), std::string::npos);
    EXPECT_EQ(row.at("display_sampled_at"), row.at("captured_at"));
    EXPECT_EQ(row.at("source"), "live");
    int activity = 0;
    for (const Json& obs : row.at("observations"))
        if (obs.at("id").get<std::string>().starts_with("activity:")) ++activity;
    EXPECT_EQ(activity, 6);
    // Checks both places where a history could have been put: under XDG_DATA_HOME, and under the
    // .local directory of HOME.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "xdg" / "corvane"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".local"));
}

}  // namespace
}  // namespace corvane
