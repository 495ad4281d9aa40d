#include "video/vdx_bitmap.h"

#include <array>
#include <bit>
#include <cstring>

#include "video/vdx.h"

namespace tavrin {

namespace {

constexpr std::size_t bitmapHeaderSize = 6;

std::uint64_t paletteEntries(unsigned depth) { return std::uint64_t{1} << depth; }

// For the four mask bits of one tile row (the top bit is the left pixel):
// byte masks selecting colour A over the row's 4 index bytes and 12 RGB bytes,
// as little-endian words.
struct RowMasks {
    std::uint32_t index;
    std::uint64_t rgbLow;   // RGB bytes 0 to 7
    std::uint32_t rgbHigh;  // RGB bytes 8 to 11
};

constexpr std::array<RowMasks, 16> makeRowMasks() {
    std::array<RowMasks, 16> table{};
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
}

constexpr std::array<RowMasks, 16> rowMasks = makeRowMasks();

}  // namespace

std::uint64_t vdxBitmapRequiredBytes(std::span<const std::uint8_t> payload) {
    if (payload.size() < bitmapHeaderSize) return 0;
    const std::uint64_t tiles = std::uint64_t{readU16Le(payload.data())} * readU16Le(payload.data() + 2);
    const unsigned depth = readU16Le(payload.data() + 4);
    if (depth > 8) return 0;
    return bitmapHeaderSize + 3 * paletteEntries(depth) + 4 * tiles;
}

bool loadVdxPalette(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                    std::span<const std::uint8_t> lockMask) {
    if (payload.size() < bitmapHeaderSize || palette.size() < vdxPaletteBytes) return false;
    const unsigned depth = readU16Le(payload.data() + 4);
    if (depth > 8) return false;
    if (!lockMask.empty() && lockMask.size() < 256) return false;
    const std::uint64_t entries = paletteEntries(depth);
    if (payload.size() < bitmapHeaderSize + 3 * entries) return false;
    const std::uint8_t* source = payload.data() + bitmapHeaderSize;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (!lockMask.empty() && lockMask[i] != 0) continue;
        std::memcpy(palette.data() + 3 * i, source + 3 * i, 3);
    }
    return true;
}

bool decodeVdxBitmap(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                     std::span<std::uint8_t> rgbOut, std::span<std::uint8_t> indexOut,
                     std::span<const std::uint8_t> lockMask) {
    if (payload.size() < bitmapHeaderSize) return false;
    const std::uint64_t tilesX = readU16Le(payload.data());
    const std::uint64_t tilesY = readU16Le(payload.data() + 2);
    const unsigned depth = readU16Le(payload.data() + 4);
    const std::uint64_t pixels = tilesX * tilesY * 16;
    const std::uint64_t width = 4 * tilesX;

    const bool hasIndex = !indexOut.empty();
    const bool hasRgb = !rgbOut.empty();
    if (hasIndex && indexOut.size() != pixels) return false;
    if (!(rgbOut.size() == 3 * pixels || (!hasRgb && hasIndex))) return false;

    if (!loadVdxPalette(payload, palette, lockMask)) return false;

    const std::uint64_t blocksAt = bitmapHeaderSize + 3 * paletteEntries(depth);
    const std::uint64_t tiles = tilesX * tilesY;
    if ((payload.size() - blocksAt) / 4 < tiles) return false;

    const std::uint8_t* block = payload.data() + blocksAt;
    std::uint8_t* index = indexOut.data();
    std::uint8_t* rgb = rgbOut.data();
    const std::uint8_t* colours = palette.data();
    for (std::uint64_t ty = 0; ty < tilesY; ++ty) {
        for (std::uint64_t tx = 0; tx < tilesX; ++tx, block += 4) {
            const std::uint8_t a = block[0];
            const std::uint8_t b = block[1];
            const unsigned mask = readU16Le(block + 2);
            const std::uint64_t origin = 4 * ty * width + 4 * tx;
            if constexpr (std::endian::native == std::endian::little) {
                // Four pixels of a tile row at a time: each row's four mask
                // bits select, byte by byte, between the two colours repeated.
                const std::uint32_t indexA = a * 0x01010101u;
                const std::uint32_t indexB = b * 0x01010101u;
                auto repeated = [&](std::uint8_t entry, std::uint64_t& low, std::uint32_t& high) {
                    const std::uint64_t r = colours[3 * entry], g = colours[3 * entry + 1], bl = colours[3 * entry + 2];
                    low = r | g << 8 | bl << 16 | r << 24 | g << 32 | bl << 40 | r << 48 | g << 56;
                    high = static_cast<std::uint32_t>(bl | r << 8 | g << 16 | bl << 24);
                };
                std::uint64_t lowA, lowB;
                std::uint32_t highA, highB;
                repeated(a, lowA, highA);
                repeated(b, lowB, highB);
                for (unsigned r = 0; r < 4; ++r) {
                    const RowMasks& select = rowMasks[(mask >> (12 - 4 * r)) & 0xF];
                    const std::uint64_t rowAt = origin + r * width;
                    if (hasIndex) {
                        const std::uint32_t row = (indexA & select.index) | (indexB & ~select.index);
                        std::memcpy(index + rowAt, &row, 4);
                    }
                    if (hasRgb) {
                        const std::uint64_t low = (lowA & select.rgbLow) | (lowB & ~select.rgbLow);
                        const std::uint32_t high = (highA & select.rgbHigh) | (highB & ~select.rgbHigh);
                        std::memcpy(rgb + 3 * rowAt, &low, 8);
                        std::memcpy(rgb + 3 * rowAt + 8, &high, 4);
                    }
                }
            } else {
                for (unsigned k = 0; k < 16; ++k) {
                    const std::uint8_t colour = (mask & (0x8000u >> k)) ? a : b;
                    const std::uint64_t at = origin + (k / 4) * width + k % 4;
                    if (hasIndex) index[at] = colour;
                    if (hasRgb) std::memcpy(rgb + 3 * at, colours + 3 * colour, 3);
                }
            }
        }
    }
    return true;
}

void indicesToRgb(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette,
                  std::span<std::uint8_t> rgbOut) {
    if (palette.size() < vdxPaletteBytes || rgbOut.size() != 3 * indices.size()) return;
    const std::uint8_t* colours = palette.data();
    std::uint8_t* out = rgbOut.data();
    const std::size_t n = indices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* c = colours + 3 * indices[i];
        out[3 * i] = c[0];
        out[3 * i + 1] = c[1];
        out[3 * i + 2] = c[2];
    }
}

}  // namespace tavrin
