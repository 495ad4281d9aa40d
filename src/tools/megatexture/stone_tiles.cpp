#include "tools/megatexture/stone_tiles.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/utf8_path.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/stone_painter.h"
#include "tools/megatexture/tile_encoder_pool.h"

namespace tavrin {

std::string megatextureTileName(std::uint64_t index) { return fmt::format("tile_{:05}.png", index); }

void generateTileRows(std::span<std::uint8_t> tile, int firstColumn, int columnCount, int firstRow, int endRow,
                      const TileGenParams& params, const std::vector<CornerAoEntry>& lookup) {
    StonePainter painter(params);
    for (int y = firstRow; y < endRow; ++y) {
        std::uint8_t* row = tile.data() + static_cast<std::size_t>(y) * megatextureTileSize * 4;
        painter.paintRow(y, firstColumn, columnCount, lookup.data() + firstColumn, row);
    }
}

std::vector<std::uint8_t> paintMegatextureTile(int tileIndex, int stripLength, int stripHeight,
                                               const TileGenParams& params, const std::vector<CornerAoEntry>& lookup,
                                               unsigned workers) {
    constexpr std::size_t tileBytes = std::size_t{megatextureTileSize} * megatextureTileSize * 4;
    std::vector<std::uint8_t> tile(tileBytes, 0);
    const int firstColumn = tileIndex * megatextureTileSize;
    const int columns = std::min(megatextureTileSize, stripLength - firstColumn);
    // The strip is never taller than a tile: rows past it would write past
    // the buffer.
    const int rows = std::min(stripHeight, megatextureTileSize);
    if (columns <= 0 || rows <= 0) return tile;
    const int count = static_cast<int>(std::max(1u, workers));
    const int rowsPerWorker = (rows + count - 1) / count;

    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        const int first = j * rowsPerWorker;
        if (first >= rows) break;
        const int end = std::min(first + rowsPerWorker, rows);
        threads.emplace_back([&, j, first, end] {
            try {
                generateTileRows(tile, firstColumn, columns, first, end, params, lookup);
            } catch (...) {
                failures[static_cast<std::size_t>(j)] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return tile;
}

bool generateMegatextureTiles(const TileGenParams& params, const std::string& outputFolder) {
    return generateMegatextureTiles(params, outputFolder, std::max(1u, std::thread::hardware_concurrency()));
}

bool generateMegatextureTiles(const TileGenParams& params, const std::string& outputFolder, unsigned pngWriters) {
    if (mapEdges.empty() || edgeStripLength == 0 || edgeStripTileUnits == 0) {
        std::cerr << "ERROR: No edges found. Call analyzeMapEdges() first.\n";
        return false;
    }
    const TileGenParams p = sanitizeTileParams(params);
    const int stripLength = edgeStripLength;
    const int stripHeight = edgeStripTileUnits;
    const int tileCount = (stripLength + megatextureTileSize - 1) / megatextureTileSize;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());

    std::cout << "\n=== Megatexture Tile Generation ===\n"
              << fmt::format("Strip dimensions: {} \u00d7 {} px\n", stripLength, stripHeight)
              << fmt::format("Exposed edges: {}\n", mapEdges.size())
              << fmt::format("Tile size: {} \u00d7 {}\n", megatextureTileSize, megatextureTileSize)
              << fmt::format("Number of tiles: {}\n", tileCount)
              << fmt::format("Output directory: {}/\n", outputFolder)
              << fmt::format("Using {} threads per tile...\n", workers);

    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, stripLength);
    std::cout << fmt::format("Corner AO lookup built for {} columns.\n\n", stripLength);

    std::error_code error;
    std::filesystem::create_directories(pathFromUtf8(outputFolder), error);
    if (error) {
        std::cerr << fmt::format("ERROR: Failed to create directory: {}\n", error.message());
        return false;
    }

    // Compressing a tile into PNG takes longer than painting it and runs on
    // one thread, so several tiles are compressed at once while the next ones
    // are painted. Files are written here, one after another in tile order:
    // the lines come out in order, and a tile that fails stops the run before
    // any later tile is written.
    const auto tilePath = [&outputFolder](int t) {
        return outputFolder + "/" + megatextureTileName(static_cast<std::uint64_t>(t));
    };
    TileEncoderPool pool(
        tileCount, pngWriters,
        [&](int t) { return paintMegatextureTile(t, stripLength, stripHeight, p, lookup, workers); },
        [&](int t, const std::vector<std::uint8_t>& tile) {
            return encodePng(tilePath(t), tile, megatextureTileSize, megatextureTileSize, true);
        });
    for (int t = 0; t < tileCount; ++t) {
        const int firstColumn = t * megatextureTileSize;
        const int width = std::min(megatextureTileSize, stripLength - firstColumn);
        std::cout << fmt::format("Tile #{}: u=[{}..{}] ({} px wide)...", t, firstColumn, firstColumn + width - 1, width)
                  << std::flush;
        const std::string path = tilePath(t);
        try {
            writePngBytes(path, pool.takeNext());
        } catch (const std::exception& failure) {
            std::cout << std::flush;
            std::cerr << fmt::format("\nERROR: Failed to write {}: {}\n", path, failure.what());
            return false;
        }
        std::cout << " Written.\n";
    }
    std::cout << fmt::format("\nDone! {} tiles written to {}/\n", tileCount, outputFolder);
    return true;
}

}  // namespace tavrin
