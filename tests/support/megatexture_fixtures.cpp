#include "support/megatexture_fixtures.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "dungeon/map_edges.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/mtx_file.h"
#include "tools/megatexture/stone_tiles.h"

namespace tavrin::testing {

Bytes paintedStone(int tileIndex, int width, int height) {
    // Faces of a third of a tile each, corners at every other end.
    std::vector<MapEdge> edges;
    for (int i = 0; i < 3 * (tileIndex + 1); ++i) {
        MapEdge edge;
        edge.offset = i * 341;
        edge.width = 341;
        edge.dirFlag = 1;
        edge.cornerAtStart = i % 2 == 0;
        edge.cornerAtEnd = i % 2 == 1;
        edges.push_back(edge);
    }
    const int stripLength = (tileIndex + 1) * megatextureTileSize;
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(edges, stripLength);
    std::vector<std::uint8_t> tile(std::size_t{megatextureTileSize} * megatextureTileSize * 4, 0);
    // Rows around the middle, where the corner shade is deepest.
    const int firstRow = (megatextureTileSize - height) / 2;
    generateTileRows(tile, tileIndex * megatextureTileSize, width, firstRow, firstRow + height,
                     sanitizeTileParams({}), lookup);
    Bytes patch(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* row = tile.data() + (static_cast<std::size_t>(firstRow + y) * megatextureTileSize) * 4;
        std::copy(row, row + static_cast<std::size_t>(width) * 4, patch.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    return patch;
}

Bytes paintedStonePng(int tileIndex, int width, int height) {
    TempDir dir("stone-png");
    const std::filesystem::path path = dir / "tile.png";
    writePng(path.string(), paintedStone(tileIndex, width, height), width, height, true);
    return readFileBytes(path);
}

void packPaintedTiles(const std::filesystem::path& tilesFolder, const std::filesystem::path& mtxPath, int count,
                      int width, int height) {
    std::filesystem::create_directories(tilesFolder);
    for (int i = 0; i < count; ++i) {
        writePng((tilesFolder / megatextureTileName(static_cast<std::uint64_t>(i))).string(),
                 paintedStone(i, width, height), width, height, true);
    }
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const bool packed = packMtxArchive(mtxPath.string(), tilesFolder.string(), {});
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    if (!packed) throw std::runtime_error("packing the painted tiles failed: " + err.str());
}

}  // namespace tavrin::testing
