// The real executable started as a child: start-up lines, signals, usage
// errors of the dashboard run, imports at start-up and the one-shot collection.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "demo.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "util/json_text.h"

extern char** environ;

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A running `corvane` with its standard output and error captured.
class Program {
public:
    explicit Program(std::vector<std::string> args, std::vector<std::string> env = {}) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string program = (test::binary_dir() / "corvane").string();
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
        for (std::string& e : env) environment.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // The next line of standard output, or nullopt when none comes in time.
    std::optional<std::string> line(std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto at = out_text_.find('\n'); at != std::string::npos) {
                std::string text = out_text_.substr(0, at);
                out_text_.erase(0, at + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(out_, out_text_, static_cast<int>(left.count()))) return std::nullopt;
        }
    }

    void signal(int number) { ::kill(pid_, number); }

    // Waits for the exit status (minus the signal number when killed), reading both streams.
    int wait(std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return 999;
            read_some(out_, out_text_, 20);
            read_some(err_, err_text_, 20);
        }
        pid_ = 0;
        while (read_some(out_, out_text_, 0)) {
        }
        while (read_some(err_, err_text_, 0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    static bool read_some(int fd, std::string& into, int timeout_ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
};

std::uint16_t port_of(const std::string& first_line) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(first_line, match, std::regex(R"(Corvane 0\.1\.0b3: http://127\.0\.0\.1:(\d+))")))
        << first_line;
    return match.empty() ? 0 : static_cast<std::uint16_t>(std::stoi(match[1]));
}

TEST(Lifecycle, ThreeLinesThenAnOrderlyStopOnEachSignal) {
    for (const int number : {SIGTERM, SIGINT}) {
        test::TempDir dir;
        Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--port", "0"});
        const auto first = program.line();
        ASSERT_TRUE(first) << program.err();
        const std::uint16_t port = port_of(*first);
        EXPECT_EQ(program.line(), "Mode: demo \u00b7 local metadata only \u00b7 history: " + (dir.path() / "data").string());
        EXPECT_EQ(program.line(), "Press Ctrl+C to stop.");

        test::RawClient client(port);
        client.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        const auto response = client.read_response();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 403);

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
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string busy = std::to_string(ntohs(address.sin_port));

    const std::filesystem::path oversized = dir.path() / "big.json";
    {
        std::ofstream file(oversized);
    }
    std::filesystem::resize_file(oversized, 16777217);
    const std::filesystem::path bom = dir.path() / "bom.json";
    std::ofstream(bom) << "\xEF\xBB\xBF{}";
    const std::filesystem::path latin = dir.path() / "latin.json";
    std::ofstream(latin) << "{\"a\": \"\xE9\"}";

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--port", busy}, "Cannot start loopback server: Address already in use"},
        {{"--import-session", (dir.path() / "missing.json").string()},
         "[Errno 2] No such file or directory: '" + (dir.path() / "missing.json").string() + "'"},
        {{"--import-session", oversized.string()}, "Session file exceeds 16 MiB"},
        {{"--import-session", bom.string()}, "Invalid JSON: unexpected byte-order mark at line 1 column 1"},
        {{"--import-session", latin.string()}, "Session file is not valid UTF-8 text"},
        {{"--desktop"}, "The native window needs the optional desktop component"},
    };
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

TEST(Lifecycle, ImportAtStartUpEntersImportMode) {
    test::TempDir dir;
    const std::filesystem::path session = dir.path() / "session.json";
    std::ofstream(session) << json_text(demo_session());
    Program program({"--no-browser", "--data-dir", (dir.path() / "data").string(), "--import-session", session.string()});
    ASSERT_TRUE(program.line()) << program.err();
    EXPECT_EQ(program.line(), "Mode: import \u00b7 local metadata only \u00b7 history: " + (dir.path() / "data").string());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(Lifecycle, CollectOncePrintsOneSnapshotAndCreatesNothing) {
    test::TempDir dir;
    Program program({"--collect-once"}, {"HOME=" + dir.path().string(), "XDG_DATA_HOME=" + (dir.path() / "xdg").string()});
    EXPECT_EQ(program.wait(60s), 0) << program.err();
    const Json row = read_json(program.out());
    EXPECT_EQ(program.out().back(), '\n');
    EXPECT_NE(program.out().find("\n  \"captured_at\": "), std::string::npos);
    EXPECT_EQ(row.at("display_sampled_at"), row.at("captured_at"));
    EXPECT_EQ(row.at("source"), "live");
    int activity = 0;
    for (const Json& obs : row.at("observations"))
        if (obs.at("id").get<std::string>().starts_with("activity:")) ++activity;
    EXPECT_EQ(activity, 6);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "xdg" / "corvane"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".local"));
}

}  // namespace
}  // namespace corvane
