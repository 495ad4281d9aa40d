// The megatexture tools' speed: painting stone tiles (texels per second on 1
// and 8 workers) and loading an MTX file of 64 generated tiles (gigabytes of
// inflated RGBA per second on 8 workers and on 1, at full size and at resident
// height 256), beside a plain read of the same file.
//
//   bench_megatexture [--full-strip FOLDER [WRITERS]]
//
// --full-strip also paints and writes every tile of the maze's strip into
// FOLDER and reports the time of the whole generation, with WRITERS tiles
// compressed at once (default: one per hardware thread).

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/map_edges.h"
#include "dungeon/megatexture_cache.h"
#include "support/archive_fixtures.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/mtx_file.h"
#include "tools/megatexture/mtx_loader.h"
#include "tools/megatexture/stone_tiles.h"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs f with standard output and error swallowed; gives its result.
template <class F>
auto quietly(F&& f) {
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    auto result = f();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    if (!result) std::fprintf(stderr, "failed: %s\n", err.str().c_str());
    return result;
}

// Processor time of the whole process: on a shared machine the wall clock
// also counts the time other work held the cores.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchPainting(const std::vector<CornerAoEntry>& lookup, const TileGenParams& params) {
    for (unsigned workers : {1u, 8u}) {
        const int tiles = workers == 1 ? 2 : 8;
        std::vector<double> rates;
        std::vector<double> cpuRates;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            const double cpuStart = processSeconds();
            for (int t = 0; t < tiles; ++t) {
                const std::vector<std::uint8_t> tile =
                    paintMegatextureTile(t, edgeStripLength, edgeStripTileUnits, params, lookup, workers);
                if (tile.size() != std::size_t{1024} * 1024 * 4) std::abort();
            }
            rates.push_back(tiles * 1024.0 * 1024.0 / secondsSince(start));
            cpuRates.push_back(tiles * 1024.0 * 1024.0 / (processSeconds() - cpuStart));
        }
        std::printf("tile painting, %u worker%s: %.1f million texels/s wall, %.1f million per processor second "
                    "(median of 3, %d tiles each)\n",
                    workers, workers == 1 ? "" : "s", median(rates) / 1e6, median(cpuRates) / 1e6, tiles);
    }
}

void benchLoad(const std::string& mtx, int tiles) {
    std::vector<double> reads;
    std::vector<char> buffer(std::size_t{8} << 20);
    std::uint64_t fileBytes = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        std::ifstream in(mtx, std::ios::binary);
        fileBytes = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            fileBytes += static_cast<std::uint64_t>(in.gcount());
        }
        reads.push_back(secondsSince(start));
    }
    std::printf("plain read of the MTX file (%.1f MB): %.2f GB/s (median of 5)\n", fileBytes / 1e6,
                fileBytes / median(reads) / 1e9);

    const double inflated = tiles * 1024.0 * 1024.0 * 4.0;
    for (int residentHeight : {1024, 256}) {
        appConfig["raycastMegatextureResidentHeight"] = residentHeight;
        for (unsigned workers : {8u, 1u}) {
            std::vector<double> times;
            std::vector<double> cpuTimes;
            for (int run = 0; run < (workers == 1 ? 3 : 7); ++run) {
                clearMegatexture();
                const auto start = Clock::now();
                const double cpuStart = processSeconds();
                if (!quietly([&] { return loadMtxMegatexture(mtx, workers); })) std::abort();
                times.push_back(secondsSince(start));
                cpuTimes.push_back(processSeconds() - cpuStart);
            }
            std::printf("MTX load, %d tiles, resident height %d, %u worker%s: %.2f GB/s inflated RGBA "
                        "(median %.1f ms wall, %.1f ms processor time)\n",
                        tiles, residentHeight, workers, workers == 1 ? "" : "s", inflated / median(times) / 1e9,
                        median(times) * 1e3, median(cpuTimes) * 1e3);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    appConfig = nlohmann::json::object();
    analyzeMapEdges(basementMap);
    const TileGenParams params = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, edgeStripLength);
    std::printf("maze strip: %d columns, %d tiles\n", edgeStripLength, (edgeStripLength + 1023) / 1024);

    benchPainting(lookup, params);

    // 64 generated tiles of the maze's strip, packed.
    testing::TempDir dir("bench-megatexture");
    constexpr int tiles = 64;
    const auto paintStart = Clock::now();
    std::filesystem::create_directories(dir / "tiles");
    for (int t = 0; t < tiles; ++t) {
        const std::vector<std::uint8_t> tile =
            paintMegatextureTile(t, edgeStripLength, edgeStripTileUnits, params, lookup, 8);
        writePng((dir / "tiles" / megatextureTileName(static_cast<std::uint64_t>(t))).string(), tile, 1024, 1024, true);
    }
    std::printf("64 tiles painted and written in %.1f s\n", secondsSince(paintStart));
    const std::string mtx = (dir / "bench.mtx").string();
    const auto packStart = Clock::now();
    if (!quietly([&] { return packMtxArchive(mtx, (dir / "tiles").string(), params); })) return 1;
    std::printf("64 tiles packed in %.1f s\n", secondsSince(packStart));

    benchLoad(mtx, tiles);

    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--full-strip") == 0) {
        const unsigned writers = argc == 4 ? static_cast<unsigned>(std::max(1, std::atoi(argv[3])))
                                           : std::max(1u, std::thread::hardware_concurrency());
        const auto start = Clock::now();
        const double cpuStart = processSeconds();
        if (!quietly([&] { return generateMegatextureTiles(params, argv[2], writers); })) return 1;
        std::printf("whole maze strip painted and written, %u PNG writer%s: %.1f s (%.1f s processor time)\n", writers,
                    writers == 1 ? "" : "s", secondsSince(start), processSeconds() - cpuStart);
    }
    return 0;
}
