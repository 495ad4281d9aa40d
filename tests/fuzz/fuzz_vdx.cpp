// The VDX parser and both decoders on any file. The header's four
// uninterpreted bytes choose the decode flags and the base picture, so the
// fuzzer reaches every decode rule from the file alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/little_endian.h"
#include "video/lzss.h"
#include "video/vdx.h"
#include "video/vdx_decode.h"
#include "video/vdx_delta.h"

namespace {

using namespace tavrin;

// What decoding may make at most, from the first uncompressed bitmap's claim;
// the decoder bounds this itself at vdxDecodedBytesLimit, the fuzzer keeps
// well below its own memory limit.
bool withinFuzzBudget(const VdxVideo& video) {
    std::uint64_t pictures = 0;
    std::uint64_t claimed = 0;
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type == vdxChunkBitmap || chunk.type == vdxChunkDelta) ++pictures;
        if (chunk.type == vdxChunkBitmap && claimed == 0) {
            std::vector<std::uint8_t> expanded;
            std::span<const std::uint8_t> payload = chunk.payload;
            if (chunk.isCompressed()) {
                if (!decompressLzssInto(chunk.payload, chunk.lengthMask, chunk.lengthBits, 1 << 24, expanded).ok()) {
                    continue;
                }
                payload = expanded;
            }
            if (payload.size() >= 4) claimed = 16ull * readU16Le(payload.data()) * readU16Le(payload.data() + 2);
        }
    }
    return pictures * claimed * 4 <= (256ull << 20);
}

void checkInvariants(const VdxVideo& video) {
    if (video.rgbFrames.size() != video.indexFrames.size() || video.rgbFrames.size() != video.framePalettes.size()) {
        std::abort();
    }
    const std::size_t pixels = static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height);
    for (std::size_t i = 0; i < video.rgbFrames.size(); ++i) {
        if (!video.rgbFrames[i] || !video.indexFrames[i]) std::abort();
        if (video.rgbFrames[i]->size() != 3 * pixels) std::abort();
        if (!video.indexFrames[i]->empty() && video.indexFrames[i]->size() != pixels) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    VdxVideo video = parseVdxFromSpan("fuzz.vdx", bytes);
    if (!withinFuzzBudget(video)) return 0;

    const std::uint16_t flags = static_cast<std::uint16_t>(video.headerExtra[0] | video.headerExtra[1] << 8);
    const std::uint8_t baseChoice = video.headerExtra[2];

    // A base picture of the size the first bitmap claims, when asked for.
    std::vector<std::uint8_t> baseRgb, baseIndices, overlay, basePalette(768);
    for (std::size_t i = 0; i < basePalette.size(); ++i) basePalette[i] = static_cast<std::uint8_t>(i * 7);
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type != vdxChunkBitmap || chunk.isCompressed() || chunk.payload.size() < 4) continue;
        const std::size_t pixels = 16ull * readU16Le(chunk.payload.data()) * readU16Le(chunk.payload.data() + 2);
        if (pixels > (1u << 20)) break;
        if (baseChoice & 1) baseRgb.assign(3 * pixels, 0x40);
        if (baseChoice & 2) {
            baseIndices.resize(pixels);
            for (std::size_t i = 0; i < pixels; ++i) baseIndices[i] = static_cast<std::uint8_t>(i * 13);
        }
        if (baseChoice & 4) {
            overlay.resize(pixels);
            for (std::size_t i = 0; i < pixels; ++i) overlay[i] = (i % 5 == 0) ? 255 : static_cast<std::uint8_t>(i);
        }
        break;
    }
    VdxDecodeBase base;
    base.baseRgb = baseRgb;
    base.baseIndices = baseIndices;
    base.overlay = overlay;
    if (baseChoice & 8) base.basePalette = basePalette;
    base.lockBaseColours = baseChoice & 16;

    // The delta routine with every optional plane, on a small picture.
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type != vdxChunkDelta || chunk.isCompressed()) continue;
        std::vector<std::uint8_t> palette(768, 1), rgb(36 * 20 * 3, 2), index(36 * 20, 3), protect(36 * 20),
            written(36 * 20);
        for (std::size_t i = 0; i < protect.size(); ++i) protect[i] = (i % 3 == 0) ? 255 : static_cast<std::uint8_t>(i);
        applyVdxDelta(chunk.payload, palette, rgb, 36, index, protect, written);
        for (std::size_t i = 0; i < protect.size(); ++i) {
            if (protect[i] == 255 && (written[i] != 0 || index[i] != 3)) std::abort();
        }
        // The row-at-a-time writer and the pixel writer paint the same picture.
        std::vector<std::uint8_t> paletteA(768), paletteB(768), rgbA(36 * 20 * 3), rgbB(36 * 20 * 3),
            indexA(36 * 20), indexB(36 * 20), mask(36 * 20);
        for (std::size_t i = 0; i < 768; ++i) paletteA[i] = paletteB[i] = static_cast<std::uint8_t>(i * 5);
        const bool plain = applyVdxDelta(chunk.payload, paletteA, rgbA, 36, indexA, {}, {});
        const bool marked = applyVdxDelta(chunk.payload, paletteB, rgbB, 36, indexB, {}, mask);
        if (plain != marked || rgbA != rgbB || indexA != indexB || paletteA != paletteB) std::abort();
        break;
    }

    try {
        decodeVdx(video, base, flags);
        checkInvariants(video);
    } catch (const std::runtime_error&) {
        checkInvariants(video);
    }

    VdxVideo loose = parseVdxFromSpan("fuzz.vdx", bytes);
    try {
        VdxStream stream(loose);
        collectVdxAudio(stream);
        int frames = 0;
        while (decodeNextVdxFrame(stream) && frames < 10000) ++frames;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
