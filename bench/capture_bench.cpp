// Capture sampling over eight unchanged folders of 2048 image files each
// (reused and forced), the /proc name inventory, and the CPU use of an idle
// uevent watcher thread.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "collectors/capture.h"
#include "collectors/capture_platforms.h"
#include "collectors/linux.h"

namespace {

namespace fs = std::filesystem;
using corvane::Json;

// Eight folders of MAX_DIRECTORY_ENTRIES image files, made once per run.
class Folders {
public:
    Folders() {
        std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int f = 0; f < 8; ++f) {
            const fs::path folder = root_ / ("shots-" + std::to_string(f));
            fs::create_directory(folder);
            for (std::size_t i = 0; i < corvane::MAX_DIRECTORY_ENTRIES; ++i) {
                const fs::path file = folder / ("IMG_" + std::to_string(i) + ".png");
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
            settings_.directories.push_back(folder.string());
        }
    }
    ~Folders() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Processes on (the real /proc), clipboard off as by default.
    corvane::CaptureSettings config(double poll_seconds) const {
        corvane::CaptureSettings settings = settings_;
        settings.poll_seconds = {poll_seconds, true};
        return settings;
    }

private:
    fs::path root_;
    corvane::CaptureSettings settings_;
};

const Folders& folders() {
    static const Folders instance;
    return instance;
}

void BM_CaptureSampleUnchangedFolders(benchmark::State& state) {
    // A poll interval of 0 and a clock that stands still: every call runs a
    // full, unforced sample, and every folder is within its 60-second reuse,
    // which is the steady state between rescans.
    corvane::CaptureMonitor monitor(folders().config(0), nullptr, [] { return 1000.0; });
    monitor.sample(true);  // baseline
    for (auto _ : state) benchmark::DoNotOptimize(monitor.sample());
    state.counters["scanned_entries"] = static_cast<double>(monitor.state().at("resources").at("scanned_entries").get<std::int64_t>());
    state.counters["readable_folders_8"] = monitor.observations().at(0).at("status") == "not_observed" ? 1 : 0;
}
BENCHMARK(BM_CaptureSampleUnchangedFolders)->Unit(benchmark::kMillisecond);

void BM_CaptureSampleForced(benchmark::State& state) {
    corvane::CaptureMonitor monitor(folders().config(5), nullptr, [] { return 1000.0; });
    monitor.sample(true);
    for (auto _ : state) benchmark::DoNotOptimize(monitor.sample(true));
    state.counters["scanned_entries"] = static_cast<double>(monitor.state().at("resources").at("scanned_entries").get<std::int64_t>());
}
BENCHMARK(BM_CaptureSampleForced)->Unit(benchmark::kMillisecond);

void BM_LinuxProcessNames(benchmark::State& state) {
    std::size_t names = 0;
    for (auto _ : state) {
        const auto inventory = corvane::detail::linux_process_names("/proc");
        names = inventory.names.size();
        benchmark::DoNotOptimize(names);
    }
    std::size_t processes = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++processes;
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(BM_LinuxProcessNames)->Unit(benchmark::kMillisecond);

// CPU ticks (utime + stime) and context switches of one thread of this process.
struct ThreadUsage {
    long ticks = -1;
    long switches = -1;
};

ThreadUsage usage_of(const std::string& thread_name) {
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != thread_name) continue;
        ThreadUsage usage;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) usage.ticks = std::stol(field);
            if (i == 15) usage.ticks += std::stol(field);
        }
        std::ifstream status(entry.path() / "status");
        std::string line;
        long voluntary = 0;
        long involuntary = 0;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) voluntary = std::stol(line.substr(24));
            if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) involuntary = std::stol(line.substr(27));
        }
        usage.switches = voluntary + involuntary;
        return usage;
    }
    return {};
}

void BM_IdleUeventWatcher(benchmark::State& state) {
    // Watches for 5 seconds of wall time per iteration and reports the
    // watcher thread's CPU ticks (1/100 s) and wake-ups over that time.
    corvane::LinuxCollector collector("/nonexistent");
    if (!collector.start_watching([] {})) {
        state.SkipWithError("no kernel-uevent netlink socket");
        return;
    }
    double ticks = 0;
    double switches = 0;
    for (auto _ : state) {
        const ThreadUsage before = usage_of("corvane-drm");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const ThreadUsage after = usage_of("corvane-drm");
        ticks += static_cast<double>(after.ticks - before.ticks);
        switches += static_cast<double>(after.switches - before.switches);
    }
    collector.stop_watching();
    state.counters["cpu_ticks_per_5s"] = ticks / static_cast<double>(state.iterations());
    state.counters["wakeups_per_5s"] = switches / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleUeventWatcher)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
