#include "video/vdx_bitmap.h"

#include <cstring>
#include <type_traits>

#include "core/little_endian.h"
#include "video/vdx.h"
#include "video/vdx_vector_tiles.h"

namespace tavrin {

namespace {

constexpr std::size_t bitmapHeaderSize = 6;
// While a tile row is drawn into far outputs, the memory of the one this many
// rows below is asked for.
constexpr std::size_t bandsAhead = 3;

std::uint64_t paletteEntries(unsigned depth) { return std::uint64_t{1} << depth; }

// Draws every block, tile rows top to bottom, tiles left to right.
template <VdxPaintPath path, bool hasIndex, bool hasRgb>
void drawBlocksOn(const std::uint8_t* block, std::uint64_t tilesX, std::uint64_t tilesY, std::uint8_t* index,
                std::uint8_t* rgb, const std::uint8_t* palette, bool askAhead) {
    VdxRowColours colours;
    if constexpr (hasRgb) colours.load(palette);
    const std::size_t width = 4 * tilesX;
    // A tile row's RGB and index bytes take tilesX lines (12 and 4 bytes per
    // pixel column, 64 bytes a line): one line per tile drawn.
    const std::size_t rgbRowBytes = hasRgb ? 12 * width : 0;
    const std::size_t indexRowBytes = hasIndex ? 4 * width : 0;
    // One tile row, asking for memory ahead or not (two loops, so that the
    // plain one stays as it was).
    auto drawRow = [&](std::size_t band, auto asking) {
        const std::size_t ahead = band + bandsAhead * 4 * width;
        for (std::uint64_t tx = 0; tx < tilesX; ++tx, block += 4) {
            if constexpr (asking) {
                const std::size_t line = 64 * tx;
                if (line < rgbRowBytes) {
                    __builtin_prefetch(rgb + 3 * ahead + line, 1, 3);
                } else if (line - rgbRowBytes < indexRowBytes) {
                    __builtin_prefetch(index + ahead + (line - rgbRowBytes), 1, 3);
                }
            }
            writeTwoColourTileOn<path, hasIndex, hasRgb>(index, rgb, width, band + 4 * tx, block[0], block[1],
                                                         readU16Le(block + 2), colours, palette);
        }
    };
    for (std::uint64_t ty = 0; ty < tilesY; ++ty) {
        const std::size_t band = 4 * ty * width;
        if (askAhead && ty + bandsAhead < tilesY) {
            drawRow(band, std::true_type{});
        } else {
            drawRow(band, std::false_type{});
        }
    }
}

#if defined(__x86_64__)
template <bool hasIndex, bool hasRgb>
TAVRIN_AVX2_LOOP void drawBlocksAvx2(const std::uint8_t* block, std::uint64_t tilesX, std::uint64_t tilesY,
                                     std::uint8_t* index, std::uint8_t* rgb, const std::uint8_t* palette,
                                     bool askAhead) {
    drawBlocksOn<VdxPaintPath::avx2, hasIndex, hasRgb>(block, tilesX, tilesY, index, rgb, palette, askAhead);
}
#endif

template <bool hasIndex, bool hasRgb>
void drawBlocks(const std::uint8_t* block, std::uint64_t tilesX, std::uint64_t tilesY, std::uint8_t* index,
                std::uint8_t* rgb, const std::uint8_t* palette, bool askAhead) {
    switch (vdxPaintPath()) {
#if defined(__x86_64__)
        case VdxPaintPath::avx2:
            drawBlocksAvx2<hasIndex, hasRgb>(block, tilesX, tilesY, index, rgb, palette, askAhead);
            return;
        case VdxPaintPath::sse2:
            drawBlocksOn<VdxPaintPath::sse2, hasIndex, hasRgb>(block, tilesX, tilesY, index, rgb, palette, askAhead);
            return;
#endif
        default:
            drawBlocksOn<VdxPaintPath::scalar, hasIndex, hasRgb>(block, tilesX, tilesY, index, rgb, palette, askAhead);
    }
}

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
                     std::span<const std::uint8_t> lockMask, VdxOutputs outputs) {
    if (payload.size() < bitmapHeaderSize) return false;
    const std::uint64_t tilesX = readU16Le(payload.data());
    const std::uint64_t tilesY = readU16Le(payload.data() + 2);
    const unsigned depth = readU16Le(payload.data() + 4);
    const std::uint64_t pixels = tilesX * tilesY * 16;

    const bool hasIndex = !indexOut.empty();
    const bool hasRgb = !rgbOut.empty();
    if (hasIndex && indexOut.size() != pixels) return false;
    if (!(rgbOut.size() == 3 * pixels || (!hasRgb && hasIndex))) return false;

    if (!loadVdxPalette(payload, palette, lockMask)) return false;

    const std::uint64_t blocksAt = bitmapHeaderSize + 3 * paletteEntries(depth);
    const std::uint64_t tiles = tilesX * tilesY;
    if ((payload.size() - blocksAt) / 4 < tiles) return false;

    const std::uint8_t* block = payload.data() + blocksAt;
    const bool askAhead = outputs == VdxOutputs::uncached;
    if (hasIndex && hasRgb) {
        drawBlocks<true, true>(block, tilesX, tilesY, indexOut.data(), rgbOut.data(), palette.data(), askAhead);
    } else if (hasIndex) {
        drawBlocks<true, false>(block, tilesX, tilesY, indexOut.data(), nullptr, palette.data(), askAhead);
    } else if (hasRgb) {
        drawBlocks<false, true>(block, tilesX, tilesY, nullptr, rgbOut.data(), palette.data(), askAhead);
    }
    return true;
}

void indicesToRgb(std::span<const std::uint8_t> indices, std::span<const std::uint8_t> palette,
                  std::span<std::uint8_t> rgbOut) {
    if (palette.size() < vdxPaletteBytes || rgbOut.size() != 3 * indices.size()) return;
    const std::uint8_t* colours = palette.data();
    std::uint8_t* out = rgbOut.data();
    const std::size_t n = indices.size();
#if defined(__x86_64__)
    if (vdxPaintPath() == VdxPaintPath::avx2) {
        indicesToRgbAvx2(indices.data(), n, colours, out);
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* c = colours + 3 * indices[i];
        out[3 * i] = c[0];
        out[3 * i + 1] = c[1];
        out[3 * i + 2] = c[2];
    }
}

}  // namespace tavrin
