// History store speed on this machine's disk: saving demo rows one
// transaction each, pruning a full store (10,000 snapshots with 200 distinct
// EDIDs, 50,000 events) to the default limits, a prune with nothing left to
// delete, and the state view's reads (history(200) plus events(1000)).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "config.h"
#include "demo.h"
#include "models.h"
#include "storage.h"
#include "util/encoding.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr int FULL_SNAPSHOTS = 10000;
// Snapshot i takes EDID i % 200, so each EDID text lands in 10,000 / 200 = 50 snapshots, and the
// blob count checked on the template must equal this number.
constexpr int DISTINCT_EDIDS = 200;
// Keep this a multiple of the 500-event batch: 50,000 / 500 gives 100 full batches, and the fill
// loop writes only full ones.
constexpr int FULL_EVENTS = 50000;

fs::path bench_directory() {
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string and is itself returned as the path.
    std::string pattern = (fs::temp_directory_path() / "corvane-storage-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::vector<Json> demo_rows() {
    const Json session = demo_session();
    std::vector<Json> rows;
    for (const Json& raw : session.at("snapshots")) rows.push_back(normalize_snapshot(raw));
    return rows;
}

// An event shaped like the timeline's: five members plus snapshot_id and source.
Json event_for(int n) {
    // Five consecutive events share a snapshot_id while display_id cycles through three values: n
    // = 7 gives linux:card0-DP-1 and snapshot-1.
    return Json{{"kind", "display_changed"},
                {"title", "Display settings changed: Studio Panel"},
                {"detail", "The operating system reported different display settings; a driver update, a "
                           "docking change or a user choice can explain this."},
                {"display_id", "linux:card0-DP-" + std::to_string(n % 3)},
                {"evidence", Json::array({"refresh_hz: 60.0 -> 59.94", "width: 2560 -> 1920"})},
                {"snapshot_id", "snapshot-" + std::to_string(n / 5)},
                {"source", "live"}};
}

// Removes its directory when the program ends.
struct ScratchDirectory {
    fs::path path = bench_directory();
    ~ScratchDirectory() {
        // With an error_code, remove_all reports a filesystem error there instead of throwing,
        // which from a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Builds the full store once and keeps its closed file as a template.
const fs::path& full_store_template() {
    // Declared before path because the initialiser of path uses it; both are built on the first
    // call and reused by later ones.
    static const ScratchDirectory scratch;
    static const fs::path path = [] {
        const fs::path file = scratch.path / "template.sqlite3";
        // This store is destroyed when the lambda returns, so the file is closed before the first
        // copy is taken from it.
        Storage store(file);
        std::vector<Json> rows = demo_rows();
        std::vector<std::string> edids;
        for (int i = 0; i < DISTINCT_EDIDS; ++i)
            edids.push_back(hex_encode(make_edid("JXQ", static_cast<std::uint32_t>(i + 1), 5000u + i)));
        // One transaction call wraps the whole fill, so the saves and event batches are grouped
        // instead of committed row by row.
        store.transaction([&] {
            for (int i = 0; i < FULL_SNAPSHOTS; ++i) {
                // The demo rows are reused in rotation and edited in place; the new id is what
                // makes each save a separate snapshot.
                Json& row = rows[static_cast<std::size_t>(i) % rows.size()];
                row["id"] = "full-" + std::to_string(i);
                for (Json& display : row["displays"])
                    if (!display.at("edid_hex").is_null())
                        display["edid_hex"] = edids[static_cast<std::size_t>(i) % edids.size()];
                store.save(row, false);
            }
            Json batch = Json::array();
            for (int n = 0; n < FULL_EVENTS; ++n) {
                batch.push_back(event_for(n));
                if (batch.size() == 500) {
                    store.add_events(batch, "2026-10-27T09:00:00.000+00:00");
                    batch = Json::array();
                }
            }
        });
        const Json metrics = store.metrics();
        if (metrics.at("snapshots") != FULL_SNAPSHOTS || metrics.at("edid_blobs") != DISTINCT_EDIDS)
            throw std::runtime_error("unexpected template store: " + metrics.dump());
        return file;
    }();
    return path;
}

fs::path fresh_copy(const fs::path& directory) {
    const fs::path target = directory / "history.sqlite3";
    // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes;
    // ones left from an earlier run must not be paired with the new copy. Removing a file that
    // does not exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target.string() + suffix);
    fs::copy_file(full_store_template(), target);
    return target;
}

void BM_SaveDemoRowsWithoutDeduplication(benchmark::State& state) {
    const fs::path directory = bench_directory();
    Storage store(directory / "history.sqlite3");
    std::vector<Json> rows = demo_rows();
    std::size_t n = 0;
    for (auto _ : state) {
        Json& row = rows[n % rows.size()];
        // Each iteration needs an unused id, and the post-increment leaves n equal to the number
        // of saves reported as items below.
        row["id"] = "save-" + std::to_string(n++);
        benchmark::DoNotOptimize(store.save(row, false));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    store.close();
    fs::remove_all(directory);
}
BENCHMARK(BM_SaveDemoRowsWithoutDeduplication)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

void BM_PruneFullStoreToDefaults(benchmark::State& state) {
    const fs::path directory = bench_directory();
    const RetentionSettings config = default_config().retention;  // max_snapshots 1000, max_events 5000
    for (auto _ : state) {
        // A prune uses up its store, so each iteration starts from a new copy; the copying and
        // opening stay outside the measured span.
        const fs::path file = fresh_copy(directory);
        Storage store(file);
        const auto start = std::chrono::steady_clock::now();
        store.prune(config);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (store.metrics().at("snapshots") != 1000) state.SkipWithError("prune kept the wrong number");
    }
    fs::remove_all(directory);
}
// Only the time given to SetIterationTime counts, and the fixed three iterations bound the number
// of untimed template copies.
BENCHMARK(BM_PruneFullStoreToDefaults)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PruneWithNothingToDelete(benchmark::State& state) {
    const fs::path directory = bench_directory();
    const RetentionSettings config = default_config().retention;
    Storage store(fresh_copy(directory));
    // This untimed prune does the real deleting, so the timed ones find the store already within
    // its limits.
    store.prune(config);
    for (auto _ : state) store.prune(config);
    store.close();
    fs::remove_all(directory);
}
BENCHMARK(BM_PruneWithNothingToDelete)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HistoryAndEventsOnFullStore(benchmark::State& state) {
    const fs::path directory = bench_directory();
    Storage store(fresh_copy(directory));
    for (auto _ : state) {
        Json history = store.history(200);
        Json events = store.events(1000);
        if (history.size() != 200 || events.size() != 1000) state.SkipWithError("short read");
        benchmark::DoNotOptimize(history);
        benchmark::DoNotOptimize(events);
    }
    store.close();
    fs::remove_all(directory);
}
BENCHMARK(BM_HistoryAndEventsOnFullStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two reads apart, to see where the time goes.
void BM_ReadOnFullStore(benchmark::State& state) {
    const fs::path directory = bench_directory();
    Storage store(fresh_copy(directory));
    const bool events = state.range(0) == 1;
    // Argument 0 times history(200) and argument 1 times events(1000).
    for (auto _ : state) benchmark::DoNotOptimize(events ? store.events(1000) : store.history(200));
    store.close();
    fs::remove_all(directory);
}
BENCHMARK(BM_ReadOnFullStore)->ArgName("events")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace corvane
