#pragma once
// Delta chunks: an optional palette update, then a byte-coded walk over the
// picture's 4x4 tiles that skips, fills or patterns them. Ninety-six common
// two-colour patterns are built in and addressed by the instruction byte.

#include <array>
#include <cstdint>
#include <span>

#include "video/vdx.h"

namespace tavrin {

extern const std::array<std::uint16_t, 96> vdxTilePatterns;

// The built-in pattern of instruction bytes 0x00 to 0x5F (0 for other bytes).
inline std::uint16_t vdxTilePattern(std::uint8_t byte) { return byte < 0x60 ? vdxTilePatterns[byte] : 0; }

// Applies one delta payload to `rgb` (the previous picture on entry, width
// pixels wide) and, when given, its index plane. A pixel whose `protect` byte
// is 255 is never written; elsewhere colour 255 paints the protect plane's own
// index. `written`, when given, is cleared and then marked 255 wherever a
// pixel was written. Empty spans are absent planes. False for a bad width,
// mismatched planes or an invalid payload; nothing is written outside the planes.
bool applyVdxDelta(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                   std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                   std::span<const std::uint8_t> protect, std::span<std::uint8_t> written);

// The palette update and the instruction walk, painting through `write`
// (called as write(position, colour) with 0 <= position < width * height).
// `paintTile` gets the tile's 16 colours and the cursor; it calls `write`
// for every pixel of the tile inside the picture.
template <class Writer>
bool decodeVdxDeltaTiles(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                         std::int64_t width, std::int64_t height, Writer&& write) {
    const std::uint8_t* p = payload.data();
    const std::size_t size = payload.size();
    if (size < 2 || palette.size() < vdxPaletteBytes) return false;
    const std::size_t n = readU16Le(p);
    if (n > size - 2) return false;
    if (n != 0) {
        if (n < 32) return false;
        const std::size_t end = n + 2;
        std::size_t at = 34;
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned bits = readU16Le(p + 2 + 2 * i);
            for (unsigned j = 0; j < 16; ++j) {
                if (!(bits & (0x8000u >> j))) continue;
                if (end < at + 3) return false;
                const std::size_t entry = 16 * i + j;
                palette[3 * entry] = p[at];
                palette[3 * entry + 1] = p[at + 1];
                palette[3 * entry + 2] = p[at + 2];
                at += 3;
            }
        }
    }

    const std::int64_t pixels = width * height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint8_t colours[16];

    auto paintTile = [&]() {
        if (x + 4 <= width && y + 4 <= height) {
            // Wholly inside: four runs of four pixels.
            std::int64_t row = y * width + x;
            for (int r = 0; r < 4; ++r, row += width) {
                for (int c = 0; c < 4; ++c) write(static_cast<std::size_t>(row + c), colours[4 * r + c]);
            }
        } else {
            for (int k = 0; k < 16; ++k) {
                const std::int64_t row = y + k / 4;
                if (row >= height) break;
                const std::int64_t position = row * width + x + (k % 4);
                if (position < pixels) write(static_cast<std::size_t>(position), colours[k]);
            }
        }
        x += 4;
    };
    auto solidTile = [&](std::uint8_t colour) {
        if (x + 4 <= width && y + 4 <= height) {
            std::int64_t row = y * width + x;
            for (int r = 0; r < 4; ++r, row += width) {
                for (int c = 0; c < 4; ++c) write(static_cast<std::size_t>(row + c), colour);
            }
            x += 4;
            return;
        }
        for (int k = 0; k < 16; ++k) colours[k] = colour;
        paintTile();
    };
    auto patternTile = [&](unsigned pattern, std::uint8_t set, std::uint8_t clear) {
        for (int k = 0; k < 16; ++k) colours[k] = (pattern & (0x8000u >> k)) ? set : clear;
        paintTile();
    };

    std::size_t at = n + 2;
    while (at < size) {
        const std::uint8_t op = p[at++];
        const std::size_t left = size - at;
        if (op < 0x60) {
            if (left < 2) return false;
            patternTile(vdxTilePatterns[op], p[at], p[at + 1]);
            at += 2;
        } else if (op == 0x60) {
            if (left < 16) return false;
            for (int k = 0; k < 16; ++k) colours[k] = p[at + k];
            paintTile();
            at += 16;
        } else if (op == 0x61) {
            x = 0;
            y += 4;
        } else if (op <= 0x6B) {
            x += 4 * (op - 0x62);
        } else if (op <= 0x75) {
            if (left < 1) return false;
            for (int t = 0; t < op - 0x6B; ++t) solidTile(p[at]);
            at += 1;
        } else if (op <= 0x7F) {
            const std::size_t count = op - 0x75u;
            if (left < count) return false;
            for (std::size_t t = 0; t < count; ++t) solidTile(p[at + t]);
            at += count;
        } else {
            if (left < 3) return false;
            patternTile(static_cast<unsigned>(p[at]) << 8 | op, p[at + 1], p[at + 2]);
            at += 3;
        }
    }
    return true;
}

}  // namespace tavrin
