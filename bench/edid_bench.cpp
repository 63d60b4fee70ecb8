// parse_edid runs for every display record at every normalisation and again for
// every comparison, so it is measured on typical monitor EDIDs: a full base block
// alone, and a base block with a CTA-861 extension, both as bytes and as hex text;
// beside it decode_edid alone (the decoded result reused, no tree) and the EDID
// report of the same EDID. Each decoding benchmark also reports `allocs`, the
// heap allocations of one call once its buffers have grown, counted by the
// operator new below.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "edid.h"
#include "edid_report.h"
#include "util/encoding.h"
#include "util/json_text.h"

// Allocations through operator new (every container and string allocates
// through it); the benchmarks run on one thread.
namespace {
std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using corvane::Bytes;

// Allocations of one more call of `f`, after a first call has grown what it reuses.
template <typename F>
double allocations_of(F&& f) {
    f();
    const std::size_t before = allocations;
    f();
    return static_cast<double>(allocations - before);
}

void put(Bytes& b, std::size_t pos, std::initializer_list<int> values) {
    for (int v : values) b[pos++] = static_cast<std::uint8_t>(v);
}

void put_timing(Bytes& b, std::size_t pos, unsigned clock, unsigned h_active, unsigned h_blank, unsigned v_active,
                unsigned v_blank) {
    put(b, pos,
        {static_cast<int>(clock & 0xFF), static_cast<int>(clock >> 8), static_cast<int>(h_active & 0xFF),
         static_cast<int>(h_blank & 0xFF), static_cast<int>(((h_active >> 8) << 4) | (h_blank >> 8)),
         static_cast<int>(v_active & 0xFF), static_cast<int>(v_blank & 0xFF),
         static_cast<int>(((v_active >> 8) << 4) | (v_blank >> 8)), 0x58, 0x2C, 0x45, 0x00, 0x56, 0x50, 0x21, 0x00,
         0x00, 0x1E});
}

void put_text(Bytes& b, std::size_t pos, int tag, const char* text) {
    put(b, pos, {0, 0, 0, tag, 0});
    std::size_t i = 0;
    for (; text[i] != '\0' && i < 13; ++i) b[pos + 5 + i] = static_cast<std::uint8_t>(text[i]);
    if (i < 13) b[pos + 5 + i++] = 0x0A;
    for (; i < 13; ++i) b[pos + 5 + i] = 0x20;
}

void fix_checksums(Bytes& b) {
    for (std::size_t block = 0; block + 128 <= b.size(); block += 128) {
        unsigned sum = 0;
        for (std::size_t i = block; i < block + 127; ++i) sum += b[i];
        b[block + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    }
}

// A 27-inch DisplayPort monitor: preferred 2560x1440 timing, range limits,
// name and serial descriptors, six standard timings.
Bytes base_block(int extensions) {
    Bytes b(128, 0);
    put(b, 0, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x10, 0xAC, 0x5A, 0xA1, 0x4C, 0x53, 0x4B, 0x30});
    put(b, 16, {12, 32, 1, 4, 0xB5, 60, 34, 120, 0x3A});
    put(b, 38, {0xD1, 0xC0, 0x81, 0x80, 0x81, 0xC0, 0xA9, 0xC0, 0xB3, 0x00, 0x95, 0x00, 0x01, 0x01, 0x01, 0x01});
    put_timing(b, 54, 24150, 2560, 160, 1440, 41);
    put(b, 72, {0, 0, 0, 0xFD, 0, 48, 75, 30, 114, 25, 0, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20});
    put_text(b, 90, 0xFC, "STUDIO 27Q");
    put_text(b, 108, 0xFF, "CV4K0042137");
    b[126] = static_cast<std::uint8_t>(extensions);
    return b;
}

Bytes with_cta() {
    Bytes b = base_block(1);
    b.resize(256, 0);
    put(b, 128, {0x02, 0x03, 0x2A, 0xF1});
    put(b, 132, {0x4B, 0x90, 0x05, 0x04, 0x03, 0x02, 0x07, 0x16, 0x01, 0x14, 0x1F, 0x12,  // video, 11 VICs
                 0x23, 0x09, 0x07, 0x07,                                                // audio
                 0x83, 0x01, 0x00, 0x00,                                                // speakers
                 0x65, 0x03, 0x0C, 0x00, 0x10, 0x00,                                    // HDMI vendor block
                 0xE3, 0x05, 0xC0, 0x00,                                                // colorimetry
                 0xE3, 0x06, 0x0D, 0x01});                                              // HDR static metadata
    put_timing(b, 128 + 0x2A, 14850, 1920, 280, 1080, 45);
    put_timing(b, 128 + 0x2A + 18, 7425, 1280, 370, 720, 30);
    fix_checksums(b);
    return b;
}

Bytes base_only() {
    Bytes b = base_block(0);
    fix_checksums(b);
    return b;
}

void check_valid(benchmark::State& state, const corvane::Json& tree) {
    const corvane::Json* valid = corvane::find_member(tree, "valid");
    if (valid == nullptr || !valid->is_boolean() || !valid->get<bool>())
        state.SkipWithError("sample EDID did not decode cleanly");
}

// The decoder's own cost: trees are kept in a batch and freed with the timer
// stopped, so the figure is the time of the call (reported per parse).
template <typename Input>
void parse_only(benchmark::State& state, const Input& input) {
    check_valid(state, corvane::parse_edid(input));
    state.counters["allocs"] = allocations_of([&] { benchmark::DoNotOptimize(corvane::parse_edid(input)); });
    constexpr std::size_t BATCH = 64;
    std::vector<corvane::Json> trees;
    trees.reserve(BATCH);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BATCH; ++i) trees.push_back(corvane::parse_edid(input));
        state.PauseTiming();
        trees.clear();
        state.ResumeTiming();
    }
    state.counters["per_parse"] = benchmark::Counter(static_cast<double>(state.iterations() * BATCH),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What a caller pays in all: the call plus freeing the tree it returns.
template <typename Input>
void parse_and_free(benchmark::State& state, const Input& input) {
    check_valid(state, corvane::parse_edid(input));
    for (auto _ : state) benchmark::DoNotOptimize(corvane::parse_edid(input));
}

// decode_edid alone into one reused result: no tree, and no allocation once
// the result's lists have grown.
void decode_only(benchmark::State& state, const Bytes& input) {
    corvane::DecodedEdid decoded;
    corvane::decode_edid(input.data(), input.size(), decoded);
    if (!decoded.valid()) state.SkipWithError("sample EDID did not decode cleanly");
    state.counters["allocs"] =
        allocations_of([&] { corvane::decode_edid(input.data(), input.size(), decoded); });
    for (auto _ : state) {
        corvane::decode_edid(input.data(), input.size(), decoded);
        benchmark::DoNotOptimize(decoded);
    }
}

void BM_ParseEdidBase128(benchmark::State& state) { parse_only(state, base_only()); }
void BM_ParseEdidCta256(benchmark::State& state) { parse_only(state, with_cta()); }
void BM_ParseEdidHexBase128(benchmark::State& state) { parse_only(state, corvane::hex_encode(base_only())); }
void BM_ParseEdidHexCta256(benchmark::State& state) { parse_only(state, corvane::hex_encode(with_cta())); }
void BM_ParseAndFreeEdidBase128(benchmark::State& state) { parse_and_free(state, base_only()); }
void BM_ParseAndFreeEdidCta256(benchmark::State& state) { parse_and_free(state, with_cta()); }
void BM_DecodeEdidBase128(benchmark::State& state) { decode_only(state, base_only()); }
void BM_DecodeEdidCta256(benchmark::State& state) { decode_only(state, with_cta()); }

// The report, which corvane-edid and /api/edid?format=report build per EDID;
// with its JSON text, what corvane-edid pays per line.
void BM_EdidReportCta256(benchmark::State& state) {
    const Bytes edid = with_cta();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::edid_report(edid));
}
void BM_EdidReportTextCta256(benchmark::State& state) {
    const Bytes edid = with_cta();
    for (auto _ : state) benchmark::DoNotOptimize(corvane::json_text(corvane::edid_report(edid)));
}
// The same text written as the report is read, without the tree (what
// corvane-edid writes per file).
void BM_EdidReportJsonCta256(benchmark::State& state) {
    const Bytes edid = with_cta();
    std::string text;
    for (auto _ : state) {
        text.clear();
        corvane::append_edid_report_json(text, edid.data(), edid.size());
        benchmark::DoNotOptimize(text.data());
    }
}

// Every EDID of the real-monitor corpus in the tests' fixtures, as bytes, in
// file-name order; what bench/edid_decode_bench.sh sets beside the
// interpreted decoder.
const std::vector<Bytes>& corpus() {
    static const std::vector<Bytes> edids = [] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(CORVANE_EDID_CORPUS))
            if (entry.path().extension() == ".hex") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<Bytes> out;
        for (const auto& file : files) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (auto bytes = corvane::hex_decode(text)) out.push_back(std::move(*bytes));
        }
        return out;
    }();
    return edids;
}

// Parse and free, per EDID of the corpus (the counter is the time per EDID).
void BM_ParseEdidCorpus(benchmark::State& state) {
    const auto& edids = corpus();
    if (edids.empty()) state.SkipWithError("no EDIDs in the corpus folder");
    for (auto _ : state)
        for (const Bytes& edid : edids) benchmark::DoNotOptimize(corvane::parse_edid(edid));
    state.counters["per_edid"] = benchmark::Counter(static_cast<double>(state.iterations() * edids.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// decode_edid per EDID of the corpus, one result reused and no tree (the
// counter is the time per EDID; `allocs` those of a whole pass).
void BM_DecodeEdidCorpus(benchmark::State& state) {
    const auto& edids = corpus();
    if (edids.empty()) state.SkipWithError("no EDIDs in the corpus folder");
    corvane::DecodedEdid decoded;
    const auto pass = [&] {
        for (const Bytes& edid : edids) {
            corvane::decode_edid(edid.data(), edid.size(), decoded);
            benchmark::DoNotOptimize(decoded);
        }
    };
    state.counters["allocs"] = allocations_of(pass);
    for (auto _ : state) pass();
    state.counters["per_edid"] = benchmark::Counter(static_cast<double>(state.iterations() * edids.size()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ParseEdidBase128);
BENCHMARK(BM_ParseEdidCta256);
BENCHMARK(BM_ParseEdidHexBase128);
BENCHMARK(BM_ParseEdidHexCta256);
BENCHMARK(BM_ParseAndFreeEdidBase128);
BENCHMARK(BM_ParseAndFreeEdidCta256);
BENCHMARK(BM_DecodeEdidBase128);
BENCHMARK(BM_DecodeEdidCta256);
BENCHMARK(BM_EdidReportCta256);
BENCHMARK(BM_EdidReportTextCta256);
BENCHMARK(BM_EdidReportJsonCta256);
BENCHMARK(BM_ParseEdidCorpus);
BENCHMARK(BM_DecodeEdidCorpus);

// The report written directly as JSON text (what corvane-edid writes per
// line), per EDID of the corpus; "allocs_per_edid" is the heap allocations
// per report, the output buffer reused as corvane-edid reuses it.
void BM_EdidReportJsonCorpus(benchmark::State& state) {
    const auto& edids = corpus();
    if (edids.empty()) state.SkipWithError("no EDIDs in the corpus folder");
    std::string text;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        for (const Bytes& edid : edids) {
            text.clear();
            const std::size_t before = allocations;
            corvane::append_edid_report_json(text, edid.data(), edid.size());
            allocated += allocations - before;
            benchmark::DoNotOptimize(text.data());
        }
    }
    const auto reports = static_cast<double>(state.iterations() * edids.size());
    state.counters["per_edid"] = benchmark::Counter(reports, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_edid"] = benchmark::Counter(static_cast<double>(allocated) / reports);
}

// The report's tree, per EDID of the corpus (what the server and --text build).
void BM_EdidReportCorpus(benchmark::State& state) {
    const auto& edids = corpus();
    if (edids.empty()) state.SkipWithError("no EDIDs in the corpus folder");
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        for (const Bytes& edid : edids) {
            const std::size_t before = allocations;
            benchmark::DoNotOptimize(corvane::edid_report(edid.data(), edid.size()));
            allocated += allocations - before;
        }
    }
    const auto reports = static_cast<double>(state.iterations() * edids.size());
    state.counters["per_edid"] = benchmark::Counter(reports, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_edid"] = benchmark::Counter(static_cast<double>(allocated) / reports);
}

BENCHMARK(BM_EdidReportJsonCorpus);
BENCHMARK(BM_EdidReportCorpus);

}  // namespace
