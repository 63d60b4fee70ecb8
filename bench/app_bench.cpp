// The core's heavy operations: the state view in demo mode and on a full store,
// importing a 16 MiB session of 10,000 snapshots, and exporting it again; and
// its everyday steps: the dashboard's actions and one live collection cycle.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "analysis.h"
#include "app.h"
#include "collectors/base.h"
#include "collectors/capture_platforms.h"
#include "demo.h"
#include "models.h"
#include "storage.h"
#include "util/digest.h"
#include "util/json_text.h"
#include "util/timestamp.h"

namespace {

using namespace corvane;

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A session of `count` distinct one-display snapshots, padded so that 10,000
// of them make a document of about 16 MiB (a little below the import limit).
std::string session_text(std::size_t count) {
    const Json demo = demo_session();
    Json base = demo.at("snapshots").at(1);
    base["displays"].erase(1);
    base.erase("observations");
    base.erase("coverage");
    const std::size_t plain = json_text_length(base) + 40;
    const std::size_t target = 16'700'000 / 10000;
    base["displays"][0]["metadata"]["note"] = std::string(target > plain ? target - plain : 0, 'n');
    Json snapshots = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        Json row = base;
        row["id"] = "row-" + std::to_string(i);
        row["captured_at"] = canonical_timestamp(1'800'000'000'000'000 + static_cast<std::int64_t>(i) * 1'000'000);
        row["displays"][0]["settings"]["refresh_hz"] = 30 + static_cast<int>(i % 90);
        snapshots.push_back(std::move(row));
    }
    Json session = Json::object();
    session["format"] = "corvane-session";
    session["version"] = 1;
    session["baseline_id"] = "row-0";
    session["snapshots"] = std::move(snapshots);
    return json_text(session);
}

void BM_StateDemoIndex5(benchmark::State& state) {
    TempDir dir;
    Application app(dir.path / "h.sqlite3");
    app.action(Json::parse(R"({"action": "replay", "index": 5})"));
    for (auto _ : state) benchmark::DoNotOptimize(app.state());
}
BENCHMARK(BM_StateDemoIndex5)->Unit(benchmark::kMicrosecond);

void BM_StateFullStore(benchmark::State& state) {
    TempDir dir;
    const auto path = dir.path / "h.sqlite3";
    {
        // 10,000 snapshots and 50,000 events, then the limits that keep them.
        Storage store(path);
        Json config = Json::object();
        store.set_setting("config", Json::parse(R"({"max_snapshots": 10000, "max_events": 50000})"));
        const Json rows = read_json(session_text(10000)).at("snapshots");
        const Json event = compare_snapshots(nullptr, normalize_snapshot(rows.at(0))).at("events").at(0);
        store.transaction([&] {
            for (const Json& raw : rows) store.save(normalize_snapshot(raw), false);
            Json events = Json::array();
            for (int i = 0; i < 50000; ++i) {
                Json e = event;
                e["snapshot_id"] = "row-" + std::to_string(i % 10000);
                e["source"] = i % 2 ? "demo" : "live";
                events.push_back(std::move(e));
            }
            store.add_events(events);
        });
        store.close();
    }
    Application app(path);
    app.action(Json::parse(R"({"action": "replay", "index": 5})"));
    for (auto _ : state) benchmark::DoNotOptimize(app.state());
    state.counters["snapshots"] = app.state().at("resources").at("snapshots").get<double>();
}
BENCHMARK(BM_StateFullStore)->Unit(benchmark::kMillisecond);

void BM_ImportAndExport16MiB(benchmark::State& state) {
    const std::string text = session_text(10000);
    for (auto _ : state) {
        TempDir dir;
        Application app(dir.path / "h.sqlite3");
        const double before = peak_rss_mib();
        const auto start = std::chrono::steady_clock::now();
        Json body = Json::object();
        body["encoding"] = "json";
        body["content"] = text;
        app.import_data(body);
        const auto imported = std::chrono::steady_clock::now();
        const Json exported = app.export_session();
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        state.counters["document_MiB"] = static_cast<double>(text.size()) / 1048576.0;
        state.counters["import_s"] = std::chrono::duration<double>(imported - start).count();
        state.counters["export_s"] = std::chrono::duration<double>(done - imported).count();
        state.counters["exported_rows"] = static_cast<double>(exported.at("snapshots").size());
        state.counters["peak_rss_MiB"] = peak_rss_mib();
        state.counters["rss_before_MiB"] = before;
    }
}
BENCHMARK(BM_ImportAndExport16MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Every action answers with the state view, so each step below costs a view
// as well as its own work: that is what the dashboard waits for. Each
// iteration runs `there` and then `back` on a demo core.
void alternate_actions(benchmark::State& state, const Json& there, const Json& back) {
    TempDir dir;
    Application app(dir.path / "h.sqlite3");
    for (auto _ : state) {
        benchmark::DoNotOptimize(app.action(there));
        benchmark::DoNotOptimize(app.action(back));
    }
}

// Pinning the current snapshot as the baseline, then restoring the first one
// (the dashboard's undo; demo-0 is the demo session's baseline).
void BM_ActionPinUnpinBaseline(benchmark::State& state) {
    alternate_actions(state, Json::parse(R"({"action": "baseline"})"),
                      Json::parse(R"({"action": "baseline", "snapshot_id": "demo-0"})"));
}
BENCHMARK(BM_ActionPinUnpinBaseline)->Unit(benchmark::kMicrosecond);

// One step back and one forward through the demo session.
void BM_ActionReplayStep(benchmark::State& state) {
    alternate_actions(state, Json::parse(R"({"action": "replay", "index": 4})"),
                      Json::parse(R"({"action": "replay", "index": 5})"));
}
BENCHMARK(BM_ActionReplayStep)->Unit(benchmark::kMicrosecond);

// A settings change stored and applied (it prunes the history), then undone.
void BM_ActionSettingsUpdate(benchmark::State& state) {
    alternate_actions(state, Json::parse(R"({"action": "config", "config": {"poll_seconds": 30}})"),
                      Json::parse(R"({"action": "config", "config": {"poll_seconds": 60}})"));
}
BENCHMARK(BM_ActionSettingsUpdate)->Unit(benchmark::kMicrosecond);

// A collector that reads nothing: the demo session's second snapshot, with a
// refresh rate that alternates so that every collection is a new row.
class RecordedCollector : public Collector {
public:
    RecordedCollector() : raw_(demo_session().at("snapshots").at(1)) {
        raw_["source"] = "live";
        raw_.erase("id");
    }
    Json collect() override {
        Json raw = raw_;
        raw["id"] = uuid4();
        raw["captured_at"] = utc_timestamp_micros();
        raw["displays"][0]["settings"]["refresh_hz"] = 60 + static_cast<int>(count_++ % 2);
        return raw;
    }

private:
    Json raw_;
    std::size_t count_ = 0;
};

// A capture probe that finds nothing, so no folder or process of this machine is read.
class QuietProbe : public Probe {
public:
    std::vector<std::filesystem::path> screenshot_directories() override { return {}; }
    FolderStamp folder_stamp(const std::filesystem::path&) override { return {}; }
    FolderListing list_folder(const std::filesystem::path&, std::size_t, const WantedName&) override { return {}; }
    ProcessNames process_names() override { return ProcessNames{{}, true, 0}; }
    ClipboardState clipboard() override { return {}; }
    bool screenshot_tag(const std::filesystem::path&) override { return false; }
};

// One live cycle as the dashboard's refresh runs it: a collection through the
// live path, its row compared, stored with its events, and the view answered.
void BM_LiveCycle(benchmark::State& state) {
    TempDir dir;
    ApplicationOptions options;
    options.collector_factory = [] { return std::make_unique<RecordedCollector>(); };
    options.capture_probe = std::make_shared<QuietProbe>();
    Application app(dir.path / "h.sqlite3", Mode::live, options);
    const Json collect = Json::parse(R"({"action": "collect"})");
    for (auto _ : state) benchmark::DoNotOptimize(app.action(collect));
    state.counters["snapshots"] = app.state().at("resources").at("snapshots").get<double>();
}
BENCHMARK(BM_LiveCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
