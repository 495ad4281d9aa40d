#pragma once
// Delta chunks: an optional palette update, then a byte-coded walk over the
// picture's 4x4 tiles that skips, fills or patterns them. Ninety-six common
// two-colour patterns are built in and addressed by the instruction byte.

#include <array>
#include <cstdint>
#include <span>

#include "core/little_endian.h"
#include "video/vdx.h"

namespace tavrin {

inline constexpr std::array<std::uint16_t, 96> vdxTilePatterns = {
    0xC800, 0xEC80, 0xFEC8, 0xFFEC, 0xFFFE, 0x3100, 0x7310, 0xF731,  //
    0xFF73, 0xFFF7, 0x6C80, 0x36C8, 0x136C, 0x6310, 0xC631, 0x8C63,  //
    0xF000, 0xFF00, 0xFFF0, 0x1111, 0x3333, 0x7777, 0x6666, 0xCCCC,  //
    0x0FF0, 0x00FF, 0xFFCC, 0x0776, 0xFF33, 0x0EE6, 0xCCFF, 0x6770,  //
    0x33FF, 0x6EE0, 0x4800, 0x2480, 0x1248, 0x0124, 0x0012, 0x2100,  //
    0x4210, 0x8421, 0x0842, 0x0084, 0xF888, 0x0744, 0x0032, 0x111F,  //
    0x22E0, 0x4C00, 0x888F, 0x4470, 0x2300, 0xF111, 0x0E22, 0x00C4,  //
    0xF33F, 0xFCCF, 0xFF99, 0x99FF, 0x4444, 0x2222, 0xCCEE, 0x7733,  //
    0x01F8, 0x08F1, 0x09BB, 0x0CDD, 0x0F0F, 0x0F88, 0x13F1, 0x19B3,  //
    0x1F80, 0x226F, 0x27EC, 0x3077, 0x3267, 0x37E4, 0x38E3, 0x3F90,  //
    0x44CF, 0x4CD9, 0x4C99, 0x5555, 0x603F, 0x6077, 0x6237, 0x64C9,  //
    0x64CD, 0x6CD9, 0x70EF, 0x0F00, 0x00F0, 0x0000, 0x4444, 0x2222,
};

// For four pattern bits of a tile row (the top bit is the left pixel): byte c
// of the word is 0xFF when column c takes the set colour.
inline constexpr std::array<std::uint32_t, 16> vdxRowSelect = [] {
    std::array<std::uint32_t, 16> table{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (unsigned c = 0; c < 4; ++c) {
            if (bits & (8u >> c)) table[bits] |= 0xFFu << (8 * c);
        }
    }
    return table;
}();

// The built-in pattern of instruction bytes 0x00 to 0x5F (0 for other bytes).
inline std::uint16_t vdxTilePattern(std::uint8_t byte) { return byte < 0x60 ? vdxTilePatterns[byte] : 0; }

// A pattern instruction's pattern bits known from its first byte: the table's
// pattern for 0x00 to 0x5F, the low byte itself from 0x80 up (0 for others).
inline constexpr std::array<std::uint16_t, 256> vdxDeltaOpPatterns = [] {
    std::array<std::uint16_t, 256> patterns{};
    for (unsigned op = 0; op < 256; ++op) {
        if (op < 0x60) patterns[op] = vdxTilePatterns[op];
        if (op >= 0x80) patterns[op] = static_cast<std::uint16_t>(op);
    }
    return patterns;
}();

// Applies one delta payload to `rgb` (the previous picture on entry, width
// pixels wide) and, when given, its index plane. A pixel whose `protect` byte
// is 255 is never written; elsewhere colour 255 paints the protect plane's own
// index. `written`, when given, is cleared and then marked 255 wherever a
// pixel was written. Empty spans are absent planes. False for a bad width,
// mismatched planes or an invalid payload; nothing is written outside the planes.
bool applyVdxDelta(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                   std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                   std::span<const std::uint8_t> protect, std::span<std::uint8_t> written);

// applyVdxDelta (without a written mask) onto a copy of a previous picture:
// `rgb` and `index` (when given) start as copies of `previousRgb` and
// `previousIndex`, which must have their sizes (`previousIndex` empty without
// `index`). The copy is made a band of four pixel rows at a time, just ahead
// of the tiles painted into it, so the painting finds its rows in cache. The
// result equals copying first and then calling applyVdxDelta; the copy is
// complete when it returns, also after a failure.
bool applyVdxDeltaOverPrevious(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                               std::span<const std::uint8_t> previousRgb, std::span<const std::uint8_t> previousIndex,
                               std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                               std::span<const std::uint8_t> protect, VdxOutputs outputs = VdxOutputs::uncached);

// The palette update and the instruction walk, painting through `write`
// (called as write(position, colour) with 0 <= position < width * height).
// A writer may also offer: begin(), called once the palette update is done;
// row(position, word) for four pixels of one row inside the picture, byte c of
// the word being column c's colour; twoColour(position, set, clear, pattern)
// for a whole tile inside the picture whose top-left pixel is `position`;
// solid(position, colour, count) for `count` solid tiles of one colour side by
// side, all inside the picture; pixels(position, colours) for a whole tile
// inside the picture with its sixteen colours, rows of four, top left first.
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
    // The palette is final from here on.
    if constexpr (requires { write.begin(); }) write.begin();

    // A tile is painted from a word per tile row whose byte c is the colour of
    // column c. A tile wholly inside the picture goes to the writer's tile
    // operations where it has them; one across an edge is cut pixel by pixel.
    auto inside = [&] { return x + 4 <= width && y + 4 <= height; };
    auto rowsTile = [&](auto&& rowWord) {
        std::int64_t row = y * width + x;
        for (unsigned r = 0; r < 4; ++r, row += width) {
            const std::uint32_t word = rowWord(r);
            if constexpr (requires { write.row(std::size_t{}, std::uint32_t{}); }) {
                write.row(static_cast<std::size_t>(row), word);
            } else {
                for (unsigned c = 0; c < 4; ++c) {
                    write(static_cast<std::size_t>(row + c), static_cast<std::uint8_t>(word >> (8 * c)));
                }
            }
        }
    };
    auto edgeTile = [&](auto&& rowWord) {
        for (unsigned r = 0; r < 4; ++r) {
            const std::int64_t row = y + r;
            if (row >= height) break;
            const std::uint32_t word = rowWord(r);
            for (unsigned c = 0; c < 4; ++c) {
                const std::int64_t position = row * width + x + c;
                if (position < pixels) {
                    write(static_cast<std::size_t>(position), static_cast<std::uint8_t>(word >> (8 * c)));
                }
            }
        }
    };
    auto patternTile = [&](unsigned pattern, std::uint8_t set, std::uint8_t clear) {
        auto rowWord = [&](unsigned r) {
            const std::uint32_t select = vdxRowSelect[(pattern >> (12 - 4 * r)) & 0xF];
            return (set * 0x01010101u & select) | (clear * 0x01010101u & ~select);
        };
        if (!inside()) {
            edgeTile(rowWord);
        } else if constexpr (requires { write.twoColour(std::size_t{}, set, clear, pattern); }) {
            write.twoColour(static_cast<std::size_t>(y * width + x), set, clear, pattern);
        } else {
            rowsTile(rowWord);
        }
        x += 4;
    };
    // `count` solid tiles of one colour from the cursor on.
    auto solidTiles = [&](std::uint8_t colour, std::int64_t count) {
        if constexpr (requires { write.solid(std::size_t{}, colour, std::size_t{}); }) {
            if (x + 4 * count <= width && y + 4 <= height) {
                write.solid(static_cast<std::size_t>(y * width + x), colour, static_cast<std::size_t>(count));
                x += 4 * count;
                return;
            }
        }
        for (std::int64_t t = 0; t < count; ++t) patternTile(0xFFFF, colour, colour);
    };
    auto pixelsTile = [&](const std::uint8_t* colours) {
        if constexpr (requires { write.pixels(std::size_t{}, colours); }) {
            if (inside()) {
                write.pixels(static_cast<std::size_t>(y * width + x), colours);
                x += 4;
                return;
            }
        }
        auto rowWord = [colours](unsigned r) {
            const std::uint8_t* q = colours + 4 * r;
            return static_cast<std::uint32_t>(q[0]) | static_cast<std::uint32_t>(q[1]) << 8 |
                   static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[3]) << 24;
        };
        if (inside()) {
            rowsTile(rowWord);
        } else {
            edgeTile(rowWord);
        }
        x += 4;
    };

    // The kinds of instruction follow each other with little order, so each
    // costs the processor a guess: both forms of pattern tile share one path
    // and one guess.
    std::size_t at = n + 2;
    while (at < size) {
        const std::uint8_t op = p[at++];
        const std::size_t left = size - at;
        if (static_cast<std::uint8_t>(op - 0x60) >= 0x20) {
            // From the table (one byte) or given (bit 7 set: a second byte above it).
            const std::size_t wide = op >> 7;
            if (left < 2 + wide) return false;
            const unsigned high = static_cast<unsigned>(p[at]) << 8 & (0u - static_cast<unsigned>(wide));
            patternTile(vdxDeltaOpPatterns[op] | high, p[at + wide], p[at + 1 + wide]);
            at += 2 + wide;
        } else if (op == 0x60) {
            if (left < 16) return false;
            pixelsTile(p + at);
            at += 16;
        } else if (op == 0x61) {
            x = 0;
            y += 4;
        } else if (op <= 0x6B) {
            x += 4 * (op - 0x62);
        } else if (op <= 0x75) {
            if (left < 1) return false;
            solidTiles(p[at], op - 0x6B);
            at += 1;
        } else {
            const std::size_t count = op - 0x75u;
            if (left < count) return false;
            for (std::size_t t = 0; t < count; ++t) solidTiles(p[at + t], 1);
            at += count;
        }
    }
    return true;
}

}  // namespace tavrin
