#pragma once
// Writes cursor archives (ROB.HVB layout) for tests: blobs compressed with
// the cursor archive's LZSS variant at the fixed blob offsets, and the seven
// 96-byte palettes at the end.

#include <array>
#include <cstdint>
#include <vector>

#include "video/cursors.h"

namespace tavrin::testing {

// Compresses bytes in the cursor LZSS variant (greedy matches of 3 to 18
// bytes within a 4095-byte window), ending with the 00 00 end marker.
std::vector<std::uint8_t> compressCursorLzss(const std::vector<std::uint8_t>& data);

// The decompressed form of a blob: width, height, frame count, two unused
// bytes, then the pixels.
std::vector<std::uint8_t> cursorBlobBytes(const CursorImage& image);

// A whole archive: blob i at cursorBlobTable[i].offset, then the palettes.
// Throws std::runtime_error when a compressed blob does not fit before the
// next blob's offset.
std::vector<std::uint8_t> writeCursorArchive(const std::array<CursorImage, 9>& images,
                                             const std::array<std::array<std::uint8_t, 96>, 7>& palettes);

// A small picture with a recognisable pattern per blob and frame, using
// palette indices 0..31 (0 transparent) with noise in the top three bits.
CursorImage makeTestCursorImage(int blob, int width, int height, int frames);

// Seven palettes with distinct colours for every index.
std::array<std::array<std::uint8_t, 96>, 7> makeTestCursorPalettes();

}  // namespace tavrin::testing
