// Time of the script tools on scripts that fill most of the 16-bit address
// space: the analysis (decode, loops, scene candidates), the listing writer
// and the assembler, and the analysis of a script where thousands of videos
// meet on one long run of code.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace {

using namespace tavrin;
using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
void putWord(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// Rooms of 30 bytes: a video, a loop with two hotspots to the neighbouring
// rooms and an edge hotspot, a transition and a jump back.
Bytes manyRooms() {
    constexpr std::size_t roomSize = 30;
    constexpr std::size_t rooms = 2100;
    Bytes script;
    for (std::size_t r = 0; r < rooms; ++r) {
        const std::size_t start = r * roomSize;
        const std::size_t next = ((r + 1) % rooms) * roomSize;
        const std::size_t previous = ((r + rooms - 1) % rooms) * roomSize;
        put(script, {0x09});
        putWord(script, r & 0x3FF);  // 3 VIDEOREF
        put(script, {0x0B});         // 1 INPUTLOOPSTART
        put(script, {0x0E});
        putWord(script, start + 18);  // 3 HOTSPOT_LEFT -> transition
        put(script, {0x0F});
        putWord(script, previous);  // 3 HOTSPOT_RIGHT -> previous room
        put(script, {0x2C});
        putWord(script, next);
        put(script, {0x04});        // 4 SET_HOTSPOT_TOP
        put(script, {0x13, 0x2A});  // 2 INPUTLOOPEND, ENDSCRIPT
        put(script, {0x00, 0x00});  // 2 padding
        put(script, {0x1C});
        putWord(script, 0x0800 | (r & 0x3FF));  // 3 VIDEO_TRANSITION_REF
        put(script, {0x1F, 0x05, 0x00});        // 3 INC
        put(script, {0x15});
        putWord(script, next);  // 3 JMP
        put(script, {0x00, 0x00});  // 2 padding
        put(script, {0x00});        // 1 padding
    }
    return script;
}

Bytes videosMeetingOnAChain() {
    Bytes script;
    const std::size_t pairs = 6000;
    const std::size_t chainStart = pairs * 6 + 1;
    for (std::size_t i = 0; i < pairs; ++i) {
        put(script, {0x09});
        putWord(script, i & 0x3FF);
        put(script, {0x18});
        putWord(script, chainStart);
    }
    script.push_back(0x2A);
    script.resize(script.size() + 29000, 0x00);
    put(script, {0x0B, 0x13, 0x2A});
    return script;
}

void BM_AnalyseManyRooms(benchmark::State& state) {
    const Bytes script = manyRooms();
    for (auto _ : state) {
        QsxAnalysis analysis = analyseQsxBytes(script, "ROOMS.QSX", {}, 0);
        benchmark::DoNotOptimize(analysis);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}

void BM_ListManyRooms(benchmark::State& state) {
    const QsxAnalysis analysis = analyseQsxBytes(manyRooms(), "ROOMS.QSX", {}, 0);
    for (auto _ : state) {
        std::string listing = writeQsxListing(analysis);
        benchmark::DoNotOptimize(listing);
    }
}

void BM_AssembleManyRooms(benchmark::State& state) {
    const std::string listing = writeQsxListing(analyseQsxBytes(manyRooms(), "ROOMS.QSX", {}, 0));
    for (auto _ : state) {
        Bytes bytes = assembleQsxListing(listing);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing.size()));
}

void BM_AnalyseVideosMeetingOnAChain(benchmark::State& state) {
    const Bytes script = videosMeetingOnAChain();
    for (auto _ : state) {
        QsxAnalysis analysis = analyseQsxBytes(script, "CHAIN.QSX", {}, 0);
        benchmark::DoNotOptimize(analysis);
    }
}

BENCHMARK(BM_AnalyseManyRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListManyRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleManyRooms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyseVideosMeetingOnAChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
