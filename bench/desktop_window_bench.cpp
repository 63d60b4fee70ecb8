// The desktop window as a user meets it, on a virtual display: time from the
// start of `corvane --desktop --demo` to the window on the screen, to its
// first painted page and to the gauge drawn, and the memory of the whole
// process tree (Corvane and the web view's web and network processes) once
// the page has settled. The browser-mode run is measured beside it.
//
// Times are wall-clock times seen from outside, through screenshots taken
// every few milliseconds, so they include drawing and its arrival on the
// screen (a screenshot costs about 10 ms, which bounds their resolution).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/x11_display.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using corvane::test::VirtualDisplay;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A child process with its standard output in a pipe and a private home.
class Run {
public:
    Run(const std::vector<std::string>& args, const std::string& display, const std::filesystem::path& home) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") &&
                !entry.starts_with("HOME=") && !entry.starts_with("XDG_"))
                env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("HOME=" + home.string());
        std::vector<std::string> argv_text = args;
        std::vector<char*> argv;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // Blocks until the program has printed `lines` lines.
    void read_lines(int lines) {
        char c = 0;
        while (lines > 0 && ::read(out_, &c, 1) == 1)
            if (c == '\n') --lines;
    }

    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    int out_ = -1;
};

// Resident and proportional set sizes in KiB of a process and its descendants
// (PSS shares each shared page among the processes that map it, so the sum
// over a tree counts shared libraries once).
struct Memory {
    double rss_kib = 0;
    double pss_kib = 0;
    int processes = 0;
};

double field_kib(const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(name)) return std::stod(line.substr(name.size()));
    return 0;
}

// Every descendant of `root`: a sandboxed web view starts its processes
// through a helper, one level further down.
std::vector<pid_t> process_tree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent pid)
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = '?';
        long ppid = 0;
        fields >> state >> ppid;
        parents.emplace_back(static_cast<pid_t>(std::stol(name)), static_cast<pid_t>(ppid));
    }
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

Memory tree_memory(pid_t root) {
    Memory total;
    const std::vector<pid_t> pids = process_tree(root);
    for (const pid_t pid : pids) {
        const std::filesystem::path proc = "/proc/" + std::to_string(pid);
        total.rss_kib += field_kib(proc / "status", "VmRSS:");
        total.pss_kib += field_kib(proc / "smaps_rollup", "Pss:");
        ++total.processes;
    }
    return total;
}

std::filesystem::path build_dir() { return CORVANE_BINARY_DIR; }

void BM_DesktopWindow(benchmark::State& state) {
    VirtualDisplay display(1600, 1200);
    double window_ms = 0, paint_ms = 0, gauge_ms = 0, rss = 0, pss = 0, corvane_rss = 0, processes = 0;
    for (auto _ : state) {
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "corvane-desktop-bench";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const auto start = Clock::now();
        Run run({(build_dir() / "corvane").string(), "--desktop", "--demo", "--data-dir", (home / "data").string()},
                display.name(), home);
        const auto deadline = start + std::chrono::seconds(60);
        std::optional<Window> window;
        while (!(window = display.find("Corvane")) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!window) {
            state.SkipWithError("no window within 60 s");
            break;
        }
        window_ms += ms_since(start);
        bool painted = false;
        for (;;) {
            if (Clock::now() > deadline) {
                state.SkipWithError("no gauge within 60 s");
                break;
            }
            const auto shot = display.screenshot(*window);
            if (!shot) continue;
            if (!painted && !corvane::test::blank(*shot)) {
                paint_ms += ms_since(start);
                painted = true;
            }
            if (corvane::test::shows_gauge(*shot)) {
                gauge_ms += ms_since(start);
                state.SetIterationTime(ms_since(start) / 1000.0);
                break;
            }
        }
        // Memory once the page has settled (its first requests and layout done).
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const Memory tree = tree_memory(run.pid());
        rss += tree.rss_kib / 1024.0;
        pss += tree.pss_kib / 1024.0;
        corvane_rss += field_kib("/proc/" + std::to_string(run.pid()) + "/status", "VmRSS:") / 1024.0;
        processes += tree.processes;
        if (run.stop() != 0) state.SkipWithError("the run did not end with status 0");
        std::filesystem::remove_all(home);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = window_ms / n;
    state.counters["first_paint_ms"] = paint_ms / n;
    state.counters["gauge_ms"] = gauge_ms / n;
    state.counters["tree_rss_MiB"] = rss / n;
    state.counters["tree_pss_MiB"] = pss / n;
    state.counters["corvane_rss_MiB"] = corvane_rss / n;
    state.counters["processes"] = processes / n;
}
BENCHMARK(BM_DesktopWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same start-up in browser mode (no browser opened): time to the third
// line and memory, for comparison; the window's library is never loaded here.
void BM_BrowserMode(benchmark::State& state) {
    double rss = 0, pss = 0;
    for (auto _ : state) {
        const std::filesystem::path home = std::filesystem::temp_directory_path() / "corvane-browser-bench";
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const auto start = Clock::now();
        Run run({(build_dir() / "corvane").string(), "--demo", "--no-browser", "--data-dir", (home / "data").string()},
                ":0", home);
        run.read_lines(3);
        state.SetIterationTime(ms_since(start) / 1000.0);
        const Memory tree = tree_memory(run.pid());
        rss += tree.rss_kib / 1024.0;
        pss += tree.pss_kib / 1024.0;
        if (run.stop() != 0) state.SkipWithError("the run did not end with status 0");
        std::filesystem::remove_all(home);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rss_MiB"] = rss / n;
    state.counters["pss_MiB"] = pss / n;
}
BENCHMARK(BM_BrowserMode)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
