#include "video/vdx_delta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "video/vdx_vector_tiles.h"
#include "video/vdx_write_ahead.h"

namespace tavrin {

namespace {

// Copies a previous picture into the new one a band of four pixel rows (one
// tile row) at a time, ahead of the pixels painted there, so that painting
// finds its rows freshly written in cache instead of far away in memory.
struct BandCopy {
    static constexpr std::size_t bandsAhead = 3;

    const std::uint8_t* fromRgb = nullptr;
    const std::uint8_t* fromIndices = nullptr;  // with `indices` only
    std::uint8_t* rgb = nullptr;
    std::uint8_t* indices = nullptr;
    std::size_t pixels = 0;
    std::size_t band = 0;    // pixels in a band
    std::size_t copied = 0;  // pixels copied so far, from the start
    VdxWriteAhead rgbAhead;
    VdxWriteAhead indicesAhead;  // with `indices` only
    bool askAhead = true;

    // The memory asked for ahead: the next bands after what is copied.
    void boundAhead() {
        const std::size_t until = copied + bandsAhead * band;
        rgbAhead.bound(3 * copied, 3 * until);
        if (indices) indicesAhead.bound(copied, until);
    }

    // Makes pixels [0, end) copied, going on to the end of a band. Each call
    // also asks for a little of the next bands' memory, ahead of the copy.
    void through(std::size_t end) {
        if (askAhead) {
            rgbAhead.ask(2);
            if (indices) indicesAhead.ask(1);
        }
        if (end <= copied) return;
        const std::size_t to = std::min(pixels, (end + band - 1) / band * band);
        std::memcpy(rgb + 3 * copied, fromRgb + 3 * copied, 3 * (to - copied));
        if (indices) std::memcpy(indices + copied, fromIndices + copied, to - copied);
        copied = to;
        if (askAhead) boundAhead();
    }
};

// Paints RGB and, when given, indices, a tile or four pixels of a row at a
// time, from the palette's colours laid out once per delta (after its palette
// update, which comes before any pixel). With a band copy, the pixels are
// copied from the previous picture before they are painted.
template <bool copying, VdxPaintPath path>
struct PlainWriter {
    std::uint8_t* rgb;
    std::uint8_t* indices;
    const std::uint8_t* palette;
    std::size_t width;
    BandCopy* copy = nullptr;
    VdxRowColours colours{};

    void begin() { colours.load(palette); }

    void operator()(std::size_t position, std::uint8_t colour) {
        if constexpr (copying) copy->through(position + 1);
        if (indices) indices[position] = colour;
        std::memcpy(rgb + 3 * position, palette + 3 * colour, 3);
    }

    void twoColour(std::size_t position, std::uint8_t set, std::uint8_t clear, unsigned pattern) {
        if constexpr (copying) copy->through(position + 3 * width + 4);
        if (indices) {
            writeTwoColourTileOn<path, true, true>(indices, rgb, width, position, set, clear, pattern, colours, palette);
        } else {
            writeTwoColourTileOn<path, false, true>(nullptr, rgb, width, position, set, clear, pattern, colours,
                                                    palette);
        }
    }

    void solid(std::size_t position, std::uint8_t colour, std::size_t count) {
        if constexpr (copying) copy->through(position + 3 * width + 4 * count);
        if constexpr (std::endian::native == std::endian::little) {
            // A tile row of one colour: four index bytes and twelve RGB bytes.
            // Locals, so that the stores cannot be taken to change them.
            const std::uint32_t index = colour * 0x01010101u;
            const std::uint64_t low = colours.low[colour];
            const std::uint32_t high = colours.high[colour];
            std::uint8_t* const indexOut = indices;
            std::uint8_t* const rgbOut = rgb;
            const std::size_t rowPixels = width;
            auto tileRow = [&](std::size_t at) {
                if (indexOut) std::memcpy(indexOut + at, &index, 4);
                std::memcpy(rgbOut + 3 * at, &low, 8);
                std::memcpy(rgbOut + 3 * at + 8, &high, 4);
            };
            for (std::size_t t = 0; t < count; ++t, position += 4) {
#if defined(__GNUC__)
                // Runs are short (one to ten tiles): kept from being turned
                // into vector code whose set-up costs more than the run.
                asm("" : "+r"(position));
#endif
                tileRow(position);
                tileRow(position + rowPixels);
                tileRow(position + 2 * rowPixels);
                tileRow(position + 3 * rowPixels);
            }
        } else {
            for (std::size_t t = 0; t < count; ++t, position += 4) twoColour(position, colour, colour, 0xFFFF);
        }
    }

    void pixels(std::size_t position, const std::uint8_t* tile) {
#if defined(__x86_64__)
        if constexpr (path == VdxPaintPath::avx2) {
            if constexpr (copying) copy->through(position + 3 * width + 4);
            writeManyColourTileAvx2(indices, rgb, width, position, tile, colours);
            return;
        }
#endif
        for (unsigned r = 0; r < 4; ++r, position += width, tile += 4) {
            row(position, static_cast<std::uint32_t>(tile[0]) | static_cast<std::uint32_t>(tile[1]) << 8 |
                              static_cast<std::uint32_t>(tile[2]) << 16 | static_cast<std::uint32_t>(tile[3]) << 24);
        }
    }

    void row(std::size_t position, std::uint32_t word) {
        if constexpr (copying) copy->through(position + 4);
        if constexpr (std::endian::native == std::endian::little) {
            if (indices) std::memcpy(indices + position, &word, 4);
            // Bytes 0 to 2 of a colour's row word are its own RGB.
            constexpr std::uint64_t rgbOnly = 0xFFFFFF;
            const std::uint64_t c0 = colours.low[word & 0xFF] & rgbOnly, c1 = colours.low[(word >> 8) & 0xFF] & rgbOnly,
                                c2 = colours.low[(word >> 16) & 0xFF] & rgbOnly, c3 = colours.low[word >> 24] & rgbOnly;
            const std::uint64_t low = c0 | c1 << 24 | c2 << 48;
            const std::uint32_t high = static_cast<std::uint32_t>(c2 >> 16 | c3 << 8);
            std::memcpy(rgb + 3 * position, &low, 8);
            std::memcpy(rgb + 3 * position + 8, &high, 4);
        } else {
            for (unsigned c = 0; c < 4; ++c) (*this)(position + c, static_cast<std::uint8_t>(word >> (8 * c)));
        }
    }
};

// The checks of applyVdxDelta, then the walk with the writer that fits.
template <VdxPaintPath path>
bool applyDeltaOn(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette, std::span<std::uint8_t> rgb,
                int width, std::span<std::uint8_t> index, std::span<const std::uint8_t> protect,
                std::span<std::uint8_t> written, BandCopy* copy) {
    if (width <= 0) return false;
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    if (rgb.size() % rowBytes != 0) return false;
    const std::size_t pixels = rgb.size() / 3;
    const std::int64_t height = static_cast<std::int64_t>(pixels / static_cast<std::size_t>(width));
    if (!index.empty() && index.size() != pixels) return false;
    if (!protect.empty() && protect.size() != pixels) return false;
    if (!written.empty() && written.size() != pixels) return false;
    if (!written.empty()) std::fill(written.begin(), written.end(), std::uint8_t{0});

    std::uint8_t* out = rgb.data();
    const std::uint8_t* colours = palette.data();
    std::uint8_t* indices = index.empty() ? nullptr : index.data();

    if (protect.empty() && written.empty()) {
        const auto columns = static_cast<std::size_t>(width);
        if (copy) {
            PlainWriter<true, path> writer{out, indices, colours, columns, copy};
            return decodeVdxDeltaTiles(payload, palette, width, height, writer);
        }
        PlainWriter<false, path> writer{out, indices, colours, columns};
        return decodeVdxDeltaTiles(payload, palette, width, height, writer);
    }
    const std::uint8_t* guard = protect.empty() ? nullptr : protect.data();
    std::uint8_t* marks = written.empty() ? nullptr : written.data();
    return decodeVdxDeltaTiles(payload, palette, width, height, [&](std::size_t position, std::uint8_t colour) {
        if (copy) copy->through(position + 1);
        if (guard) {
            if (guard[position] == 255) return;
            if (colour == 255) colour = guard[position];
        }
        if (marks) marks[position] = 255;
        if (indices) indices[position] = colour;
        std::memcpy(out + 3 * position, colours + 3 * colour, 3);
    });
}

#if defined(__x86_64__)
TAVRIN_AVX2_LOOP bool applyDeltaAvx2(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                                     std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                                     std::span<const std::uint8_t> protect, std::span<std::uint8_t> written,
                                     BandCopy* copy) {
    return applyDeltaOn<VdxPaintPath::avx2>(payload, palette, rgb, width, index, protect, written, copy);
}
#endif

bool applyDelta(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette, std::span<std::uint8_t> rgb,
                int width, std::span<std::uint8_t> index, std::span<const std::uint8_t> protect,
                std::span<std::uint8_t> written, BandCopy* copy) {
    switch (vdxPaintPath()) {
#if defined(__x86_64__)
        case VdxPaintPath::avx2:
            return applyDeltaAvx2(payload, palette, rgb, width, index, protect, written, copy);
        case VdxPaintPath::sse2:
            return applyDeltaOn<VdxPaintPath::sse2>(payload, palette, rgb, width, index, protect, written, copy);
#endif
        default:
            return applyDeltaOn<VdxPaintPath::scalar>(payload, palette, rgb, width, index, protect, written, copy);
    }
}

}  // namespace

bool applyVdxDelta(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                   std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                   std::span<const std::uint8_t> protect, std::span<std::uint8_t> written) {
    return applyDelta(payload, palette, rgb, width, index, protect, written, nullptr);
}

bool applyVdxDeltaOverPrevious(std::span<const std::uint8_t> payload, std::span<std::uint8_t> palette,
                               std::span<const std::uint8_t> previousRgb, std::span<const std::uint8_t> previousIndex,
                               std::span<std::uint8_t> rgb, int width, std::span<std::uint8_t> index,
                               std::span<const std::uint8_t> protect, VdxOutputs outputs) {
    if (previousRgb.size() != rgb.size() || previousIndex.size() != index.size()) return false;
    BandCopy copy;
    copy.fromRgb = previousRgb.data();
    copy.fromIndices = previousIndex.data();
    copy.rgb = rgb.data();
    copy.indices = index.empty() ? nullptr : index.data();
    copy.pixels = rgb.size() / 3;
    copy.band = 4 * static_cast<std::size_t>(std::max(width, 1));
    copy.askAhead = outputs == VdxOutputs::uncached;
    copy.rgbAhead = VdxWriteAhead(rgb.data(), rgb.size());
    if (copy.indices) copy.indicesAhead = VdxWriteAhead(index.data(), index.size());
    if (copy.askAhead) copy.boundAhead();
    const bool applied = applyDelta(payload, palette, rgb, width, index, protect, {}, &copy);
    // What the walk did not reach (all of it when the checks failed).
    std::memcpy(rgb.data() + 3 * copy.copied, previousRgb.data() + 3 * copy.copied, rgb.size() - 3 * copy.copied);
    if (copy.indices) std::memcpy(copy.indices + copy.copied, copy.fromIndices + copy.copied, index.size() - copy.copied);
    return applied;
}

}  // namespace tavrin
