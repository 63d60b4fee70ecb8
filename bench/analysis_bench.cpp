// The analysis runs afresh on every state request: one comparison with the
// baseline, the findings (which compare again) and the readiness assessment.
// Measured on the demo session's busiest step (demo-3 against demo-0; goal: the
// three calls together within 150 us) and on the largest comparison the
// snapshot bounds allow: 64 displays whose 4 KiB EDIDs differ in every byte
// (goal: within 10 ms, the result's release included).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis.h"
#include "demo.h"
#include "models.h"
#include "readiness.h"
#include "util/byte_changes.h"
#include "util/encoding.h"
#include "util/json_text.h"

namespace {

using corvane::Bytes;
using corvane::Json;

// What the core passes: the settings of its default configuration.
const corvane::Config& core_config() { return corvane::default_config(); }

corvane::ReadinessOptions demo_options() {
    corvane::ReadinessOptions options;
    options.mode = "demo";
    options.settings = core_config().readiness;
    options.poll_seconds = core_config().collection.poll_seconds.value;
    return options;
}

struct DemoPair {
    Json baseline;
    Json current;
};

DemoPair demo_pair() {
    const Json session = corvane::demo_session();
    return {corvane::normalize_snapshot(session.at("snapshots").at(0)),
            corvane::normalize_snapshot(session.at("snapshots").at(3))};
}

void BM_StateRequestDemo3(benchmark::State& state) {
    const DemoPair pair = demo_pair();
    const corvane::Config& config = core_config();
    const corvane::ReadinessOptions options = demo_options();
    for (auto _ : state) {
        Json comparison = corvane::compare_snapshots(&pair.baseline, pair.current);
        Json findings = corvane::analyze(pair.current, &pair.baseline, config.analysis);
        Json readiness = corvane::assess_readiness(pair.current, options);
        benchmark::DoNotOptimize(comparison);
        benchmark::DoNotOptimize(findings);
        benchmark::DoNotOptimize(readiness);
    }
}
BENCHMARK(BM_StateRequestDemo3)->Unit(benchmark::kMicrosecond);

void BM_CompareDemo3(benchmark::State& state) {
    const DemoPair pair = demo_pair();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::compare_snapshots(&pair.baseline, pair.current));
}
BENCHMARK(BM_CompareDemo3)->Unit(benchmark::kMicrosecond);

void BM_AnalyzeDemo3(benchmark::State& state) {
    const DemoPair pair = demo_pair();
    const corvane::Config& config = core_config();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::analyze(pair.current, &pair.baseline, config.analysis));
}
BENCHMARK(BM_AnalyzeDemo3)->Unit(benchmark::kMicrosecond);

void BM_ReadinessDemo3(benchmark::State& state) {
    const DemoPair pair = demo_pair();
    const corvane::ReadinessOptions options = demo_options();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::assess_readiness(pair.current, options));
}
BENCHMARK(BM_ReadinessDemo3)->Unit(benchmark::kMicrosecond);

// A 4 KiB EDID: the built-in demo panel's base block declaring 31 extensions,
// followed by 31 CTA-861 blocks with a video data block and one detailed timing.
Bytes large_edid(std::uint32_t serial) {
    Bytes edid = corvane::make_edid("JXQ", 7, serial, "Wall Panel", 3840, 2160);
    edid[126] = 31;
    for (int block = 1; block < 32; ++block) {
        Bytes ext(128, 0);
        ext[0] = 0x02;
        ext[1] = 0x03;
        ext[2] = 10;  // detailed timings start after a 5-byte video block
        ext[3] = 0x70;
        ext[4] = 0x44;  // video data block, 4 codes
        ext[5] = 0x90;
        ext[6] = 0x04;
        ext[7] = 0x03;
        ext[8] = static_cast<std::uint8_t>(block);
        std::copy(edid.begin() + 54, edid.begin() + 72, ext.begin() + 10);
        edid.insert(edid.end(), ext.begin(), ext.end());
    }
    for (std::size_t start = 0; start < edid.size(); start += 128) {
        unsigned sum = 0;
        for (std::size_t i = start; i < start + 127; ++i) sum += edid[i];
        edid[start + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    }
    return edid;
}

Json large_snapshot(bool inverted) {
    Json snapshot = Json::object();
    snapshot["id"] = inverted ? "large-b" : "large-a";
    snapshot["captured_at"] = "2026-10-27T09:00:00Z";
    Json displays = Json::array();
    for (int i = 0; i < 64; ++i) {
        Bytes edid = large_edid(static_cast<std::uint32_t>(1000 + i));
        if (inverted)
            for (auto& byte : edid) byte = static_cast<std::uint8_t>(~byte);
        Json record = Json::object();
        record["id"] = "linux:card0-DP-" + std::to_string(i);
        record["name"] = "Wall " + std::to_string(i);
        record["status"] = "connected";
        record["edid_hex"] = corvane::hex_encode(edid);
        record["settings"] = Json{{"width", 3840}, {"height", 2160}, {"refresh_hz", 60.0}};
        record["bounds"] = Json{{"x", 3840 * i}, {"y", 0}, {"width", 3840}, {"height", 2160}};
        displays.push_back(std::move(record));
    }
    snapshot["displays"] = std::move(displays);
    return corvane::normalize_snapshot(snapshot);
}

void BM_Compare64DisplaysEveryByteDiffers(benchmark::State& state) {
    const Json before = large_snapshot(false);
    const Json after = large_snapshot(true);
    std::size_t byte_changes = 0;
    for (auto _ : state) {
        Json result = corvane::compare_snapshots(&before, after);
        byte_changes = result.at("summary").at("byte_changes").get<std::size_t>();
        benchmark::DoNotOptimize(result);
    }
    state.counters["byte_changes"] = static_cast<double>(byte_changes);
}
BENCHMARK(BM_Compare64DisplaysEveryByteDiffers)->Unit(benchmark::kMillisecond);

// The same call with the result's destruction left out of the timing: the
// caller owns the result (the state view writes it out before dropping it).
void BM_Compare64DisplaysCallOnly(benchmark::State& state) {
    const Json before = large_snapshot(false);
    const Json after = large_snapshot(true);
    for (auto _ : state) {
        Json result = corvane::compare_snapshots(&before, after);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        result = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Compare64DisplaysCallOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeLargeEdid(benchmark::State& state) {
    const Json snapshot = large_snapshot(false);
    const Json& record = snapshot.at("displays").at(0);
    for (auto _ : state) benchmark::DoNotOptimize(corvane::analysis_detail::edid_of(record));
}
BENCHMARK(BM_DecodeLargeEdid)->Unit(benchmark::kMicrosecond);

// What listing the large comparison's 262,144 byte changes as objects of the
// tree type would cost (two allocations each): the form the compact node
// replaces. Kept beside BM_ByteChangesCompactOnly for comparison.
void BM_ByteChangeObjectsOnly(benchmark::State& state) {
    for (auto _ : state) {
        Json displays = Json::array();
        for (int display = 0; display < 64; ++display) {
            Json bytes(Json::value_t::array);
            auto& list = bytes.get_ref<Json::array_t&>();
            list.reserve(4096);
            for (std::size_t offset = 0; offset < 4096; ++offset) {
                Json change(Json::value_t::object);
                auto& members = change.get_ref<Json::object_t&>();
                members.reserve(3);
                members.emplace_back("offset", offset);
                members.emplace_back("before", offset & 0xFF);
                members.emplace_back("after", ~offset & 0xFF);
                list.push_back(std::move(change));
            }
            displays.push_back(std::move(bytes));
        }
        benchmark::DoNotOptimize(displays);
        state.PauseTiming();
        displays = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ByteChangeObjectsOnly)->Unit(benchmark::kMillisecond);

// The same changes as the comparison holds them: one compact node per display.
void BM_ByteChangesCompactOnly(benchmark::State& state) {
    Bytes before(4096), after(4096);
    for (std::size_t offset = 0; offset < 4096; ++offset) {
        before[offset] = static_cast<std::uint8_t>(offset);
        after[offset] = static_cast<std::uint8_t>(~offset);
    }
    for (auto _ : state) {
        Json displays = Json::array();
        for (int display = 0; display < 64; ++display) displays.push_back(corvane::byte_changes(before, after));
        benchmark::DoNotOptimize(displays);
        state.PauseTiming();
        displays = Json();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ByteChangesCompactOnly)->Unit(benchmark::kMillisecond);

// Writing the large comparison as the state view does: about 14 MB of text,
// most of it the byte changes.
void BM_WriteCompare64Displays(benchmark::State& state) {
    const Json result = corvane::compare_snapshots(large_snapshot(false), large_snapshot(true));
    std::size_t length = 0;
    for (auto _ : state) {
        const std::string text = corvane::json_text(result);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_WriteCompare64Displays)->Unit(benchmark::kMillisecond);

}  // namespace

