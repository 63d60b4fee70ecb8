// Normalisation of the demo-3 fixture, and measuring JSON text without
// building it (normalisation does it twice per snapshot).
#include <benchmark/benchmark.h>

#include "demo.h"
#include "models.h"
#include "util/json_text.h"

namespace {

using corvane::Json;

const Json& demo_three() {
    static const Json raw = corvane::demo_session().at("snapshots").at(3);
    return raw;
}

void BM_NormalizeDemo3(benchmark::State& state) {
    const Json& raw = demo_three();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::normalize_snapshot(raw));
}
BENCHMARK(BM_NormalizeDemo3)->Unit(benchmark::kMicrosecond);

void BM_NormalizeDemo3Normalised(benchmark::State& state) {
    // A stored row loaded back: the input already carries decoded EDID trees.
    static const Json normal = corvane::normalize_snapshot(demo_three());
    for (auto _ : state) benchmark::DoNotOptimize(corvane::normalize_snapshot(normal));
}
BENCHMARK(BM_NormalizeDemo3Normalised)->Unit(benchmark::kMicrosecond);

// About 1 MiB of snapshot text: demo displays with long notes in several scripts.
Json one_mebibyte_snapshot() {
    Json snapshot = corvane::normalize_snapshot(demo_three());
    Json& displays = snapshot["displays"];
    const Json prototype = displays.at(0);
    std::size_t i = 0;
    while (corvane::json_text_length(snapshot) < (1u << 20)) {
        Json record = prototype;
        record["id"] = "bench-" + std::to_string(i++);
        record["metadata"]["note"] = std::string(2000, 'x') + "Écran \u4e2d\u6587 \U0001F5A5 \"quoted\"\n";
        displays.push_back(std::move(record));
    }
    return snapshot;
}

void BM_JsonTextLength1MiB(benchmark::State& state) {
    const Json snapshot = one_mebibyte_snapshot();
    const std::size_t length = corvane::json_text_length(snapshot);
    for (auto _ : state) benchmark::DoNotOptimize(corvane::json_text_length(snapshot));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_JsonTextLength1MiB)->Unit(benchmark::kMicrosecond);

void BM_JsonText1MiB(benchmark::State& state) {
    const Json snapshot = one_mebibyte_snapshot();
    const std::size_t length = corvane::json_text_length(snapshot);
    for (auto _ : state) benchmark::DoNotOptimize(corvane::json_text(snapshot));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(BM_JsonText1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace
