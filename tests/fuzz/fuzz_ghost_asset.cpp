// The ghost's video on any bytes: decoded as the loader decodes it, then cut
// into sprites. Every input ends in an asset or one of the known errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "core/little_endian.h"
#include "dungeon/ghost_asset.h"
#include "video/vdx.h"
#include "video/vdx_decode.h"

namespace {

using namespace tavrin;

bool knownGhostError(const std::string& text) {
    return text == ghostInvalidFramesMessage || text == ghostInvalidPlateMessage ||
           text == ghostInvalidFrameSizeMessage || text == ghostNoActorMessage || text == ghostTooManyFramesMessage;
}

// Pictures the fuzzer may decode: the frames of a crafted file, each of them
// up to what its first bitmap claims, kept well inside the fuzzer's memory.
bool withinFuzzBudget(const VdxVideo& video) {
    std::uint64_t pictures = 0;
    std::uint64_t claimed = 0;
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type == vdxChunkBitmap || chunk.type == vdxChunkDelta || chunk.type == vdxChunkRepeat) ++pictures;
        if (chunk.type == vdxChunkBitmap && !chunk.isCompressed() && claimed == 0 && chunk.payload.size() >= 4) {
            claimed = 16ull * readU16Le(chunk.payload.data()) * readU16Le(chunk.payload.data() + 2);
        }
    }
    return pictures * (claimed == 0 ? 1 : claimed) * 4 <= (128ull << 20) && pictures <= 4096;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VdxVideo video = parseVdxFromSpan("m_ghostb.vdx", std::span<const std::uint8_t>(data, size));
    if (!withinFuzzBudget(video)) return 0;
    try {
        decodeVdxFrames(video);
    } catch (const std::runtime_error&) {
        return 0;  // the decoder's own errors
    }
    try {
        const GhostAsset asset = buildGhostAsset(video);
        if (asset.frames.size() != video.indexFrames.size()) std::abort();
        if (asset.firstActorFrame >= asset.actorEndFrame || asset.actorEndFrame > asset.frames.size()) std::abort();
        for (const GhostFrame& frame : asset.frames) {
            if (frame.hasActor() != (frame.rgba.size() == ghostSpriteBytes)) std::abort();
        }
    } catch (const std::runtime_error& error) {
        if (!knownGhostError(error.what())) std::abort();
    }
    return 0;
}
