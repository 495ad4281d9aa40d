#pragma once
// Writing 4x4 tiles into an index plane and an RGB24 picture, four pixels of a
// row at a time. Bitmap blocks and the delta frames' pattern and fill tiles
// are all two-colour tiles: pixel k (row k / 4, column k % 4) takes colour A
// when bit 0x8000 >> k of the mask is set, else colour B.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrin {

// Each palette entry's colour repeated over the four pixels of a tile row
// (12 bytes), as the little-endian words written for them: bytes 0 to 7 and
// bytes 8 to 11. Made once per palette, so a tile costs two look-ups.
struct VdxRowColours {
    std::array<std::uint64_t, 256> low;
    std::array<std::uint32_t, 256> high;

    void load(const std::uint8_t* palette) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint64_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
            low[i] = r | g << 8 | b << 16 | r << 24 | g << 32 | b << 40 | r << 48 | g << 56;
            high[i] = static_cast<std::uint32_t>(b | r << 8 | g << 16 | b << 24);
        }
    }
};

// For the four mask bits of one tile row (the top bit is the left pixel): the
// bytes that take colour A among the row's 4 index bytes and 12 RGB bytes.
struct VdxRowSelect {
    std::uint32_t index;
    std::uint64_t rgbLow;
    std::uint32_t rgbHigh;
};

inline constexpr std::array<VdxRowSelect, 16> vdxRowSelects = [] {
    std::array<VdxRowSelect, 16> table{};
    for (unsigned bits = 0; bits < 16; ++bits) {
        for (unsigned c = 0; c < 4; ++c) {
            if (!(bits & (8u >> c))) continue;
            table[bits].index |= 0xFFu << (8 * c);
            for (unsigned k = 3 * c; k < 3 * c + 3; ++k) {
                if (k < 8) {
                    table[bits].rgbLow |= std::uint64_t{0xFF} << (8 * k);
                } else {
                    table[bits].rgbHigh |= 0xFFu << (8 * (k - 8));
                }
            }
        }
    }
    return table;
}();

// Writes one whole two-colour tile whose top-left pixel is `position`, rows
// `width` pixels apart; `index` or `rgb` may be null (not written). The RGB
// bytes come from `colours`, loaded with the palette in force.
template <bool hasIndex, bool hasRgb>
inline void writeTwoColourTile(std::uint8_t* index, std::uint8_t* rgb, std::size_t width, std::size_t position,
                               std::uint8_t a, std::uint8_t b, unsigned mask, const VdxRowColours& colours,
                               const std::uint8_t* palette) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t indexA = a * 0x01010101u;
        const std::uint32_t indexB = b * 0x01010101u;
        const std::uint64_t lowA = colours.low[a], lowB = colours.low[b];
        const std::uint32_t highA = colours.high[a], highB = colours.high[b];
        for (unsigned r = 0; r < 4; ++r, position += width) {
            const VdxRowSelect& select = vdxRowSelects[(mask >> (12 - 4 * r)) & 0xF];
            if constexpr (hasIndex) {
                const std::uint32_t row = (indexA & select.index) | (indexB & ~select.index);
                std::memcpy(index + position, &row, 4);
            }
            if constexpr (hasRgb) {
                const std::uint64_t low = (lowA & select.rgbLow) | (lowB & ~select.rgbLow);
                const std::uint32_t high = (highA & select.rgbHigh) | (highB & ~select.rgbHigh);
                std::memcpy(rgb + 3 * position, &low, 8);
                std::memcpy(rgb + 3 * position + 8, &high, 4);
            }
        }
    } else {
        for (unsigned k = 0; k < 16; ++k) {
            const std::uint8_t colour = (mask & (0x8000u >> k)) ? a : b;
            const std::size_t at = position + (k / 4) * width + k % 4;
            if constexpr (hasIndex) index[at] = colour;
            if constexpr (hasRgb) std::memcpy(rgb + 3 * at, palette + 3 * colour, 3);
        }
    }
}

}  // namespace tavrin
