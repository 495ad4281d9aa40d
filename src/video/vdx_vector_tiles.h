#pragma once
// Vector forms of the two-colour tile writer and of the index-to-RGB
// conversion, for x86-64. They write exactly what the word-at-a-time code
// writes. The SSE2 forms run on every x86-64 processor; the AVX2 forms are
// compiled for AVX2 and may only run where vdxSupportedPaintPaths() has it.
// Only 128-bit registers are used: wider spills are not safely aligned on
// every target's stack.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "video/vdx_paint_path.h"
#include "video/vdx_tile_writer.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define TAVRIN_AVX2 __attribute__((target("avx2")))
// A whole decoding loop compiled for AVX2, with everything it calls inlined
// into it so that the AVX2 tile writer is inlined too.
#define TAVRIN_AVX2_LOOP __attribute__((target("avx2"), flatten))

namespace tavrin {

// Byte k is 0xFF when bit 0x8000 >> k of the mask is set (pixel k of a tile,
// rows of four, top left first).
inline __m128i vdxTileSelect(unsigned mask) {
    const __m128i bits = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const auto high = static_cast<long long>((mask >> 8 & 0xFF) * 0x0101010101010101ull);
    const auto low = static_cast<long long>((mask & 0xFF) * 0x0101010101010101ull);
    return _mm_cmpeq_epi8(_mm_and_si128(_mm_set_epi64x(low, high), bits), bits);
}

// The RGB bytes of a tile row (12 of 16) that take colour A, by the row's
// four mask bits.
struct alignas(16) VdxRgbSelect {
    std::uint8_t bytes[16];
};

inline constexpr VdxRgbSelect vdxRgbSelects[16] = {
#define TAVRIN_SEL(b)                                                                                               \
    {{(b & 8) ? 0xFF : 0, (b & 8) ? 0xFF : 0, (b & 8) ? 0xFF : 0, (b & 4) ? 0xFF : 0, (b & 4) ? 0xFF : 0,           \
      (b & 4) ? 0xFF : 0, (b & 2) ? 0xFF : 0, (b & 2) ? 0xFF : 0, (b & 2) ? 0xFF : 0, (b & 1) ? 0xFF : 0,           \
      (b & 1) ? 0xFF : 0, (b & 1) ? 0xFF : 0, 0, 0, 0, 0}}
    TAVRIN_SEL(0),  TAVRIN_SEL(1),  TAVRIN_SEL(2),  TAVRIN_SEL(3),  TAVRIN_SEL(4),  TAVRIN_SEL(5),
    TAVRIN_SEL(6),  TAVRIN_SEL(7),  TAVRIN_SEL(8),  TAVRIN_SEL(9),  TAVRIN_SEL(10), TAVRIN_SEL(11),
    TAVRIN_SEL(12), TAVRIN_SEL(13), TAVRIN_SEL(14), TAVRIN_SEL(15),
#undef TAVRIN_SEL
};

// A colour's row of four pixels in bytes 0 to 11.
inline __m128i vdxColourRow(const VdxRowColours& colours, std::uint8_t c) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colours.low[c])),
                              _mm_cvtsi32_si128(static_cast<int>(colours.high[c])));
}

template <bool hasIndex, bool hasRgb>
inline void writeTwoColourTileSse2(std::uint8_t* index, std::uint8_t* rgb, std::size_t width, std::size_t position,
                                   std::uint8_t a, std::uint8_t b, unsigned mask, const VdxRowColours& colours) {
    if constexpr (hasIndex) {
        const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
        const __m128i diff = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(a)), vb);
        __m128i rows = _mm_xor_si128(vb, _mm_and_si128(diff, vdxTileSelect(mask)));
        std::uint8_t* out = index + position;
        for (unsigned r = 0; r < 4; ++r, out += width, rows = _mm_srli_si128(rows, 4)) {
            const int row = _mm_cvtsi128_si32(rows);
            std::memcpy(out, &row, 4);
        }
    }
    if constexpr (hasRgb) {
        const __m128i vb = vdxColourRow(colours, b);
        const __m128i diff = _mm_xor_si128(vdxColourRow(colours, a), vb);
        std::uint8_t* out = rgb + 3 * position;
        for (unsigned r = 0; r < 4; ++r, out += 3 * width) {
            const __m128i select =
                _mm_load_si128(reinterpret_cast<const __m128i*>(vdxRgbSelects[(mask >> (12 - 4 * r)) & 0xF].bytes));
            const __m128i row = _mm_xor_si128(vb, _mm_and_si128(diff, select));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), row);
            const int high = _mm_cvtsi128_si32(_mm_srli_si128(row, 8));
            std::memcpy(out + 8, &high, 4);
        }
    }
}

// The four rows of a tile's indices, four bytes each from `rows`, into an
// index plane `width` bytes wide.
TAVRIN_AVX2 inline void storeIndexTileRows(std::uint8_t* out, std::size_t width, __m128i rows) {
    const int r0 = _mm_cvtsi128_si32(rows), r1 = _mm_extract_epi32(rows, 1), r2 = _mm_extract_epi32(rows, 2),
              r3 = _mm_extract_epi32(rows, 3);
    std::memcpy(out, &r0, 4);
    std::memcpy(out + width, &r1, 4);
    std::memcpy(out + 2 * width, &r2, 4);
    std::memcpy(out + 3 * width, &r3, 4);
}

// The same with the selection spread by byte shuffles and rows stored as
// elements straight from the register.
template <bool hasIndex, bool hasRgb>
TAVRIN_AVX2 inline void writeTwoColourTileAvx2(std::uint8_t* index, std::uint8_t* rgb, std::size_t width,
                                               std::size_t position, std::uint8_t a, std::uint8_t b, unsigned mask,
                                               const VdxRowColours& colours) {
    const __m128i select = vdxTileSelect(mask);
    if constexpr (hasIndex) {
        const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
        const __m128i diff = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(a)), vb);
        const __m128i rows = _mm_xor_si128(vb, _mm_and_si128(diff, select));
        storeIndexTileRows(index + position, width, rows);
    }
    if constexpr (hasRgb) {
        // Colour bytes 8 to 11 of a row repeat bytes 2 to 5.
        const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, -1, -1, -1, -1);
        const __m128i vb = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colours.low[b])), spread);
        const __m128i va = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colours.low[a])), spread);
        const __m128i diff = _mm_xor_si128(va, vb);
        std::uint8_t* out = rgb + 3 * position;
        const __m128i rowSpread[4] = {
            _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, -1, -1, -1, -1),
            _mm_setr_epi8(4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, -1, -1, -1, -1),
            _mm_setr_epi8(8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, -1, -1, -1, -1),
            _mm_setr_epi8(12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15, -1, -1, -1, -1),
        };
        for (unsigned r = 0; r < 4; ++r, out += 3 * width) {
            const __m128i row = _mm_xor_si128(vb, _mm_and_si128(diff, _mm_shuffle_epi8(select, rowSpread[r])));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), row);
            const int high = _mm_extract_epi32(row, 2);
            std::memcpy(out + 8, &high, 4);
        }
    }
}

// A whole tile of sixteen colours (rows of four, top left first); `index` may
// be null (not written).
TAVRIN_AVX2 inline void writeManyColourTileAvx2(std::uint8_t* index, std::uint8_t* rgb, std::size_t width,
                                                std::size_t position, const std::uint8_t* tile,
                                                const VdxRowColours& colours) {
    if (index) {
        const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile));
        storeIndexTileRows(index + position, width, rows);
    }
    // Bytes 0 to 2 of a colour's first word are its RGB.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    std::uint8_t* out = rgb + 3 * position;
    for (unsigned r = 0; r < 4; ++r, out += 3 * width, tile += 4) {
        __m128i four = _mm_cvtsi32_si128(static_cast<int>(colours.low[tile[0]]));
        four = _mm_insert_epi32(four, static_cast<int>(colours.low[tile[1]]), 1);
        four = _mm_insert_epi32(four, static_cast<int>(colours.low[tile[2]]), 2);
        four = _mm_insert_epi32(four, static_cast<int>(colours.low[tile[3]]), 3);
        const __m128i row = _mm_shuffle_epi8(four, pack);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), row);
        const int high = _mm_extract_epi32(row, 2);
        std::memcpy(out + 8, &high, 4);
    }
}

// Four pixels' colours, from a table of one word per palette entry, packed
// into bytes 0 to 11.
TAVRIN_AVX2 inline __m128i vdxFourColours(const std::uint32_t* table, const std::uint8_t* at) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    return _mm_shuffle_epi8(_mm_setr_epi32(static_cast<int>(table[at[0]]), static_cast<int>(table[at[1]]),
                                           static_cast<int>(table[at[2]]), static_cast<int>(table[at[3]])),
                            pack);
}

// Index plane to RGB24 through a 768-byte palette, sixteen pixels (48 bytes)
// per step.
TAVRIN_AVX2 inline void indicesToRgbAvx2(const std::uint8_t* indices, std::size_t n, const std::uint8_t* palette,
                                         std::uint8_t* out) {
    alignas(16) std::uint32_t table[256];
    for (unsigned i = 0; i < 256; ++i) {
        table[i] = palette[3 * i] | palette[3 * i + 1] << 8 | static_cast<std::uint32_t>(palette[3 * i + 2]) << 16;
    }
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16, out += 48) {
        const __m128i p0 = vdxFourColours(table, indices + i), p1 = vdxFourColours(table, indices + i + 4),
                      p2 = vdxFourColours(table, indices + i + 8), p3 = vdxFourColours(table, indices + i + 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
    for (; i < n; ++i, out += 3) std::memcpy(out, palette + 3 * indices[i], 3);
}

}  // namespace tavrin

#endif

namespace tavrin {

// writeTwoColourTile in the form of `path`.
template <VdxPaintPath path, bool hasIndex, bool hasRgb>
inline void writeTwoColourTileOn(std::uint8_t* index, std::uint8_t* rgb, std::size_t width, std::size_t position,
                                 std::uint8_t a, std::uint8_t b, unsigned mask, const VdxRowColours& colours,
                                 const std::uint8_t* palette) {
#if defined(__x86_64__)
    if constexpr (path == VdxPaintPath::sse2) {
        writeTwoColourTileSse2<hasIndex, hasRgb>(index, rgb, width, position, a, b, mask, colours);
        return;
    } else if constexpr (path == VdxPaintPath::avx2) {
        writeTwoColourTileAvx2<hasIndex, hasRgb>(index, rgb, width, position, a, b, mask, colours);
        return;
    }
#endif
    writeTwoColourTile<hasIndex, hasRgb>(index, rgb, width, position, a, b, mask, colours, palette);
}

}  // namespace tavrin
