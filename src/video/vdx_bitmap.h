#pragma once
// Bitmap chunks: tile counts, a palette part of 2^depth RGB entries and one
// two-colour block (A, B, u16 mask, top-left pixel in the top bit) per 4x4 tile.

#include <cstdint>
#include <span>

#include "video/vdx.h"

namespace tavrin {

// The number of payload bytes a bitmap needs for its header, palette part and
// blocks, or 0 when the payload is shorter than its header or its colour depth
// is above 8. A pure size calculation; nothing is checked against a picture.
std::uint64_t vdxBitmapRequiredBytes(std::span<const std::uint8_t> payload);

// Loads the palette part into `palette` (at least 256 entries). Entries whose
// byte in a non-empty `lockMask` is set keep their colours. False, palette
// untouched, for a short payload or palette, a depth above 8 or a lock mask of
// fewer than 256 bytes.
bool loadVdxPalette(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                    std::span<const std::uint8_t> lockMask);

// Loads the palette part, then draws every block into the outputs given (an
// empty span is absent). The index output must hold exactly the picture's
// pixels; the RGB output three bytes per pixel unless it is absent while an
// index output is given. False on any mismatch or missing block bytes (the
// palette may already be loaded then); nothing is written outside the outputs.
bool decodeVdxBitmap(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                     std::span<std::uint8_t> rgbOut, std::span<std::uint8_t> indexOut,
                     std::span<const std::uint8_t> lockMask, VdxOutputs outputs = VdxOutputs::uncached);

// Converts an index plane to RGB24 through the palette; does nothing when the
// palette has fewer than 256 entries or the output is not three times the plane.
void indicesToRgb(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette,
                  std::span<std::uint8_t> rgbOut);

}  // namespace tavrin
