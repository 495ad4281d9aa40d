#include "tools/megatexture/mtx_loader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "core/config.h"
#include "core/utf8_path.h"
#include "dungeon/megatexture_cache.h"
#include "tools/megatexture/mtx_file.h"

namespace tavrin {
namespace {

constexpr std::int32_t defaultResidentHeight = 256;

// What the workers of one load share.
struct MtxLoadJob {
    std::string path;
    const MtxReader* reader = nullptr;
    std::uint8_t* cache = nullptr;
    std::uint64_t bytesPerTile = 0;
    std::int32_t residentWidth = 0;
    std::int32_t residentHeight = 0;
    std::atomic<std::uint32_t> nextTile{0};
    std::atomic<bool> failed{false};
};

void decompressMtxTiles(MtxLoadJob& job) {
    const MtxReader& reader = *job.reader;
    try {
        std::ifstream in(pathFromUtf8(job.path), std::ios::binary);
        if (!in) {
            job.failed.store(true, std::memory_order_relaxed);
            return;
        }
        const bool fullSize = static_cast<std::uint32_t>(job.residentWidth) == reader.tileWidth &&
                              static_cast<std::uint32_t>(job.residentHeight) == reader.tileHeight;
        std::vector<std::uint8_t> scratch;
        // A full-size tile inflates straight into its slot; only a reduced one
        // needs the whole source tile first.
        std::vector<std::uint8_t> tile(fullSize ? 0 : std::size_t{reader.tileWidth} * reader.tileHeight * 4);
        while (!job.failed.load(std::memory_order_relaxed)) {
            const std::uint32_t index = job.nextTile.fetch_add(1, std::memory_order_relaxed);
            if (index >= reader.header.tileCount) return;
            std::uint8_t* destination = job.cache + std::uint64_t{index} * job.bytesPerTile;
            const bool read = fullSize ? readMtxTileInto(in, reader, index, scratch,
                                                         std::span<std::uint8_t>(destination, job.bytesPerTile))
                                       : readMtxTile(in, reader, index, scratch, tile);
            if (!read) {
                job.failed.store(true, std::memory_order_relaxed);
                return;
            }
            if (!fullSize) {
                reduceMtxTileByAlpha(tile.data(), reader.tileWidth, reader.tileHeight, destination, job.residentWidth,
                                     job.residentHeight);
            }
        }
    } catch (const std::exception&) {
        // Out of memory for a worker's buffers: the load fails as a whole.
        job.failed.store(true, std::memory_order_relaxed);
    }
}

}  // namespace

std::int32_t mtxResidentHeight(std::uint32_t sourceHeight) {
    std::int32_t height = defaultResidentHeight;
    const double setting = configNumber("raycastMegatextureResidentHeight", std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(setting)) height = static_cast<std::int32_t>(std::clamp(std::trunc(setting), 128.0, 1024.0));
    return static_cast<std::int32_t>(std::min<std::uint32_t>(static_cast<std::uint32_t>(height), sourceHeight));
}

std::int32_t mtxResidentWidth(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::int32_t residentHeight) {
    const double width =
        std::round(static_cast<double>(sourceWidth) * residentHeight / std::max<double>(1.0, sourceHeight));
    return static_cast<std::int32_t>(std::max(1.0, width));
}

unsigned mtxWorkerCount(unsigned hardwareThreads, std::uint64_t sourceBytesPerTile, std::uint64_t tileCount) {
    const std::uint64_t byBudget = std::max<std::uint64_t>(1, mtxWorkerBufferBudget / std::max<std::uint64_t>(1, sourceBytesPerTile));
    const std::uint64_t count =
        std::min({std::max<std::uint64_t>(1, hardwareThreads), byBudget, tileCount});
    return static_cast<unsigned>(std::max<std::uint64_t>(1, count));
}

void reduceMtxTileByAlpha(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                          std::uint8_t* resident, std::int32_t residentWidth, std::int32_t residentHeight) {
    const std::uint64_t w = sourceWidth;
    const std::uint64_t h = sourceHeight;
    const auto rw = static_cast<std::uint64_t>(residentWidth);
    const auto rh = static_cast<std::uint64_t>(residentHeight);
    // Column blocks are the same on every row.
    std::vector<std::uint32_t> columnStart(rw);
    std::vector<std::uint32_t> columnEnd(rw);
    for (std::uint64_t c = 0; c < rw; ++c) {
        const std::uint64_t x0 = c * w / rw;
        columnStart[c] = static_cast<std::uint32_t>(x0);
        columnEnd[c] = static_cast<std::uint32_t>(std::max(x0 + 1, (c + 1) * w / rw));
    }
    const std::size_t sourcePitch = static_cast<std::size_t>(w) * 4;
    for (std::uint64_t r = 0; r < rh; ++r) {
        const std::uint64_t y0 = r * h / rh;
        const std::uint64_t y1 = std::max(y0 + 1, (r + 1) * h / rh);
        std::uint8_t* out = resident + static_cast<std::size_t>(r * rw) * 4;
        for (std::uint64_t c = 0; c < rw; ++c) {
            const std::uint8_t* best = source + y0 * sourcePitch + std::size_t{columnStart[c]} * 4;
            // Compared against a copy of the best alpha, not reloaded through
            // the pointer for every pixel.
            std::uint8_t bestAlpha = best[3];
            const std::uint32_t x0 = columnStart[c];
            const std::uint32_t x1 = columnEnd[c];
            for (std::uint64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = source + y * sourcePitch;
                for (std::uint32_t x = x0; x < x1; ++x) {
                    const std::uint8_t* pixel = row + std::size_t{x} * 4;
                    if (pixel[3] > bestAlpha) {
                        best = pixel;
                        bestAlpha = pixel[3];
                    }
                }
            }
            std::copy(best, best + 4, out + c * 4);
        }
    }
}

bool loadMtxMegatexture(const std::string& path, unsigned hardwareThreads) {
    std::cout << "\n=== Loading MTX Megatexture ===\n" << fmt::format("Reading: {}\n", path);
    MtxReader reader;
    {
        std::ifstream in(pathFromUtf8(path), std::ios::binary);
        if (!readMtxHeader(in, path, reader)) return false;
    }
    const std::uint64_t tileCount = reader.header.tileCount;
    if (tileCount == 0) {
        std::cerr << "ERROR: Invalid MTX tile count\n";
        return false;
    }
    const std::uint32_t width = reader.tileWidth;
    const std::uint32_t height = reader.tileHeight;
    const std::uint64_t sourceBytesPerTile = std::uint64_t{width} * height * 4;
    const std::int32_t residentHeight = mtxResidentHeight(height);
    const std::int32_t residentWidth = mtxResidentWidth(width, height, residentHeight);
    const std::uint64_t bytesPerTile = static_cast<std::uint64_t>(residentWidth) * residentHeight * 4;
    if (bytesPerTile > std::numeric_limits<std::size_t>::max() / tileCount) {
        std::cerr << "ERROR: MTX resident cache size overflow\n";
        return false;
    }
    const std::uint64_t cacheBytes = bytesPerTile * tileCount;
    if (cacheBytes > mtxResidentCacheCeiling) {
        std::cerr << fmt::format("ERROR: MTX resident cache of {} MB is above the limit of {} MB\n", cacheBytes >> 20,
                                 mtxResidentCacheCeiling >> 20);
        return false;
    }
    const unsigned workers = mtxWorkerCount(hardwareThreads, sourceBytesPerTile, tileCount);

    std::cout << fmt::format("Tiles: {}\n", tileCount)
              << fmt::format("Parallel decompression with {} threads...\n", workers);
    MegatextureCache cache;
    try {
        cache.bytes.resize(static_cast<std::size_t>(cacheBytes));
    } catch (const std::bad_alloc&) {
        std::cerr << fmt::format("ERROR: Failed to allocate {} MB for the MTX cache\n", cacheBytes >> 20);
        return false;
    } catch (const std::length_error&) {
        std::cerr << fmt::format("ERROR: Failed to allocate {} MB for the MTX cache\n", cacheBytes >> 20);
        return false;
    }
    std::cout << fmt::format("  Allocated {} MB contiguous memory\n", cacheBytes >> 20);

    MtxLoadJob job;
    job.path = path;
    job.reader = &reader;
    job.cache = cache.bytes.data();
    job.bytesPerTile = bytesPerTile;
    job.residentWidth = residentWidth;
    job.residentHeight = residentHeight;
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back([&job] { decompressMtxTiles(job); });
    } catch (const std::exception&) {
        // Fewer workers than asked: the ones started (and this thread) still
        // take every tile.
    }
    decompressMtxTiles(job);
    for (std::thread& thread : threads) thread.join();

    if (job.failed.load()) {
        std::cerr << "ERROR: Failed to decompress one or more tiles\n";
        return false;
    }
    cache.residentWidth = residentWidth;
    cache.residentHeight = residentHeight;
    cache.sourceWidth = static_cast<std::int32_t>(width);
    cache.sourceHeight = static_cast<std::int32_t>(height);
    cache.tileCount = tileCount;
    cache.bytesPerTile = bytesPerTile;
    installMegatexture(std::move(cache));
    std::cout << fmt::format("  Decompressed {} tiles in parallel\n", tileCount) << "Megatexture loaded successfully!\n"
              << fmt::format("Memory usage: {} MB (contiguous)\n\n", cacheBytes >> 20);
    return true;
}

}  // namespace tavrin
