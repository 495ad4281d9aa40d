#pragma once
// Small megatexture files made by the tools themselves: a patch of painted
// stone as a PNG, and an MTX file packed from such patches. Shared by the fuzz
// seeds and the benchmarks.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/archive_fixtures.h"

namespace tavrin::testing {

// Painted stone of the default parameters over a strip of faces with corners:
// the top-left width x height texels of the strip's tile, as RGBA.
Bytes paintedStone(int tileIndex, int width, int height);

// The bytes of a PNG of those texels.
Bytes paintedStonePng(int tileIndex, int width, int height);

// Writes count painted tiles of width x height as tile PNGs into tilesFolder
// and packs them into mtxPath with the default parameters. Throws when the
// packer fails.
void packPaintedTiles(const std::filesystem::path& tilesFolder, const std::filesystem::path& mtxPath, int count,
                      int width, int height);

}  // namespace tavrin::testing
