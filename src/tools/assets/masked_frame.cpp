#include "tools/assets/masked_frame.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "video/lzss.h"
#include "video/vdx_delta.h"

namespace tavrin {
namespace {

constexpr std::array<std::array<std::uint8_t, 3>, 4> backgroundColours = {{
    {0, 0, 0},  // unused: mode 0 keeps the frame's colours
    {255, 0, 255},
    {0, 0, 255},
    {0, 255, 0},
}};

// Marks 255 where the delta of `chunk` writes, 0 elsewhere.
void markDeltaWrites(const VdxVideo& video, std::size_t frame, const VdxChunk& chunk,
                     std::span<const std::uint8_t> rgb, std::vector<std::uint8_t>& support) {
    std::vector<std::uint8_t> expanded;
    std::span<const std::uint8_t> payload = chunk.payload;
    if (isCompressed(chunk)) {
        auto result = decompressLzss(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit);
        if (!result) throw std::runtime_error(result.error());
        expanded = std::move(result.value());
        payload = expanded;
    }
    std::vector<std::uint8_t> scratch(rgb.begin(), rgb.end());
    VdxPalette palette = video.framePalettes.at(frame);
    if (!applyVdxDelta(payload, palette, scratch, video.width, {}, {}, support)) {
        throw std::runtime_error("Invalid delta while extracting alpha");
    }
}

}  // namespace

std::vector<std::uint8_t> composeMaskedFrame(const VdxVideo& video, std::size_t frame, const VdxChunk& chunk,
                                             bool alphaMode, int backgroundMode,
                                             std::span<const std::uint8_t> edits) {
    const VdxBuffer& buffer = video.rgbFrames.at(frame);
    static const std::vector<std::uint8_t> noPicture;
    const std::vector<std::uint8_t>& rgb = buffer ? *buffer : noPicture;
    const std::size_t pixels = rgb.size() / 3;
    std::vector<std::uint8_t> support(pixels, 255);

    if (alphaMode && chunk.type != vdxChunkBitmap) {
        std::fill(support.begin(), support.end(), 0);
        if (chunk.type == vdxChunkDelta) markDeltaWrites(video, frame, chunk, rgb, support);
    }
    if (alphaMode && edits.size() == support.size()) {
        for (std::size_t i = 0; i < pixels; ++i) {
            if (edits[i] == 255) {
                support[i] = 255;
            } else if (edits[i] == 1) {
                support[i] = 0;
            }
        }
    }
    const int mode = std::clamp(backgroundMode, 0, 3);

    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const bool actor = support[i] != 0;
        const std::uint8_t* colour = actor || mode == 0 ? &rgb[3 * i] : backgroundColours[mode].data();
        rgba[4 * i] = colour[0];
        rgba[4 * i + 1] = colour[1];
        rgba[4 * i + 2] = colour[2];
        rgba[4 * i + 3] = actor || mode != 0 ? 255 : 0;
    }
    return rgba;
}

}  // namespace tavrin
