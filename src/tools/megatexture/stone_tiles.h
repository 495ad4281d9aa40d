#pragma once
// Paints the megatexture strip laid along the maze's wall faces into square
// tiles of 1024 x 1024 RGBA and writes each as "tile_NNNNN.png". Progress goes
// to standard output, "ERROR: " lines to standard error. Needs the edge
// analysis to have run.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/megatexture/stone_texture.h"

namespace tavrin {

inline constexpr int megatextureTileSize = 1024;

// "tile_" + index in at least five digits with leading zeros + ".png".
std::string megatextureTileName(std::uint64_t index);

// Paints rows [firstRow, endRow) of the tile starting at strip column
// firstColumn, columnCount columns wide, into a 1024-column RGBA buffer.
void generateTileRows(std::span<std::uint8_t> tile, int firstColumn, int columnCount, int firstRow, int endRow,
                      const TileGenParams& params, const std::vector<CornerAoEntry>& lookup);

// Paints one whole tile (1024 x 1024 x 4 bytes, columns past the strip's end
// left transparent) with rows split over the given number of workers.
std::vector<std::uint8_t> paintMegatextureTile(int tileIndex, int stripLength, int stripHeight,
                                               const TileGenParams& params, const std::vector<CornerAoEntry>& lookup,
                                               unsigned workers);

// Writes tile_00000.png, tile_00001.png, ... into the folder (made with its
// parents). False, with an "ERROR: " line, when no edges were analysed or a
// file cannot be written.
bool generateMegatextureTiles(const TileGenParams& params, const std::string& outputFolder);
// The same with `pngWriters` tiles compressed at once (the form above uses one
// per hardware thread); the files, their bytes and the lines printed do not
// depend on it.
bool generateMegatextureTiles(const TileGenParams& params, const std::string& outputFolder, unsigned pngWriters);

}  // namespace tavrin
