#include "video/vdx_decode.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/little_endian.h"
#include "core/log.h"
#include "video/lzss.h"
#include "video/vdx_bitmap.h"
#include "video/vdx_delta.h"
#include "video/vdx_frame_pool.h"

namespace tavrin {

namespace {

constexpr std::uint16_t maxTiles = 4096;

[[noreturn]] void fail(const char* message, const VdxVideo& video) {
    throw std::runtime_error(message + video.name);
}

std::vector<std::uint8_t>& threadScratch() {
    thread_local std::vector<std::uint8_t> scratch;
    return scratch;
}

// The chunk's payload; coded payloads are expanded into `scratch`.
std::span<const std::uint8_t> expandPayload(const VdxVideo& video, const VdxChunk& chunk,
                                            std::vector<std::uint8_t>& scratch) {
    if (!chunk.isCompressed()) return chunk.payload;
    const Status expanded =
        decompressLzssInto(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit, scratch);
    if (!expanded.ok()) throw std::runtime_error("Invalid compressed VDX chunk in " + video.name + ": " + expanded.error());
    return scratch;
}

bool isFrameChunk(std::uint8_t type) {
    return type == vdxChunkBitmap || type == vdxChunkDelta || type == vdxChunkRepeat;
}

// Keeps the memory one decode may hold under vdxDecodedBytesLimit.
class DecodeBudget {
public:
    explicit DecodeBudget(const VdxVideo& video) : video_(video) {}

    // Before the first buffer of a picture size is made: what the chunk index
    // can produce at most, one new buffer pair per picture chunk.
    void checkProjection(std::uint64_t frameBytes, const std::vector<VdxChunk>& chunks, std::size_t from) const {
        std::uint64_t pictures = 0;
        for (std::size_t i = from; i < chunks.size(); ++i) {
            if (chunks[i].type == vdxChunkBitmap || chunks[i].type == vdxChunkDelta) ++pictures;
        }
        if (pictures > 0 && frameBytes > (vdxDecodedBytesLimit - used_) / pictures) over();
    }

    void take(std::uint64_t bytes) {
        if (bytes > vdxDecodedBytesLimit - used_) over();
        used_ += bytes;
    }

private:
    [[noreturn]] void over() const { fail("VDX decoded data exceeds the memory limit in ", video_); }

    const VdxVideo& video_;
    std::uint64_t used_ = 0;
};

bool sameSize(std::span<const std::uint8_t> view, std::size_t size) { return view.size() == size; }

void copyInto(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> from) {
    if (!from.empty()) std::memcpy(to.data(), from.data(), from.size());
}

}  // namespace

void decodeVdx(VdxVideo& video, const VdxDecodeBase& base, std::uint16_t flags) {
    VdxPalette framePalette{};
    if (base.basePalette.size() >= vdxPaletteBytes) {
        std::memcpy(framePalette.data(), base.basePalette.data(), vdxPaletteBytes);
    }
    VdxPalette chunkPalette = framePalette;

    std::array<std::uint8_t, 256> lockMask{};
    if (base.lockBaseColours) {
        for (std::uint8_t v : base.baseIndices) lockMask[v] = 1;
    }
    bool lockPending = base.lockBaseColours;

    std::size_t frameChunks = 0;
    for (const VdxChunk& chunk : video.chunks) frameChunks += isFrameChunk(chunk.type) ? 1 : 0;
    video.rgbFrames.reserve(video.rgbFrames.size() + frameChunks);
    video.indexFrames.reserve(video.indexFrames.size() + frameChunks);
    // Palettes are small; their share of the budget is checked as frames are added.
    DecodeBudget budget(video);
    budget.take(frameChunks * vdxPaletteBytes);
    video.framePalettes.reserve(video.framePalettes.size() + frameChunks);
    video.decodeFlags = flags;

    const bool still = flags & vdxFlagStill;
    const bool paletteOnly = flags & (vdxFlagPaletteOnly | vdxFlagProtectedDeltas);
    const bool protectedDeltas = flags & vdxFlagProtectedDeltas;
    std::vector<std::uint8_t>& scratch = threadScratch();
    VdxFramePool& pool = vdxFramePool();
    const auto emptyBuffer = std::make_shared<const std::vector<std::uint8_t>>();
    bool projected = false;
    // Whether the last frame's RGB was made from its index plane in this call.
    bool previousFrameConverted = false;

    for (std::size_t chunkIndex = 0; chunkIndex < video.chunks.size(); ++chunkIndex) {
        const VdxChunk& chunk = video.chunks[chunkIndex];
        const std::span<const std::uint8_t> payload = expandPayload(video, chunk, scratch);

        if (chunk.type == vdxChunkBitmap || chunk.type == vdxChunkDelta) {
            const bool bitmap = chunk.type == vdxChunkBitmap;
            const VdxBuffer previousRgb = video.rgbFrames.empty() ? nullptr : video.rgbFrames.back();
            const VdxBuffer previousIndex = video.indexFrames.empty() ? nullptr : video.indexFrames.back();

            if (bitmap && video.width == 0) {
                if (payload.size() < 6) fail("Truncated VDX bitmap header in ", video);
                const std::uint16_t tilesX = readU16Le(payload.data());
                const std::uint16_t tilesY = readU16Le(payload.data() + 2);
                if (tilesX < 1 || tilesX > maxTiles || tilesY < 1 || tilesY > maxTiles) {
                    fail("Invalid VDX bitmap dimensions in ", video);
                }
                video.width = 4 * tilesX;
                video.height = 4 * tilesY;
            }
            const std::size_t pixels = static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height);
            const std::size_t rgbBytes = 3 * pixels;

            // Bitmaps that draw their blocks must carry them: refuse before
            // making buffers the payload cannot fill.
            if (bitmap && !(paletteOnly && !still)) {
                const std::uint64_t needed = vdxBitmapRequiredBytes(payload);
                const bool fits = needed != 0 && payload.size() >= needed &&
                                  4 * std::int64_t{readU16Le(payload.data())} == video.width &&
                                  4 * std::int64_t{readU16Le(payload.data() + 2)} == video.height;
                if (!fits) {
                    fail(still ? "Invalid VDX foreground still in " : "Invalid VDX bitmap payload in ", video);
                }
            }
            if (!projected) {
                budget.checkProjection(4 * static_cast<std::uint64_t>(pixels), video.chunks, chunkIndex);
                projected = true;
            }
            budget.take(4 * static_cast<std::uint64_t>(pixels));

            // A delta over a previous frame of the same size starts as a copy
            // of it (made while the delta is painted); everything else starts
            // zeroed, except where a bitmap draws every pixel. Pool buffers
            // hold old bytes until written. An index plane that a delta over a
            // previous frame cannot copy is left out of the frame unread.
            const bool copyPrevious = !bitmap && previousRgb && previousRgb->size() == rgbBytes;
            const bool copyPreviousIndex = copyPrevious && previousIndex && previousIndex->size() == pixels;
            const bool drawsAllRgb = (bitmap && (still || !paletteOnly)) || copyPrevious;
            const bool drawsAllIndices = (bitmap && !still && !paletteOnly) || copyPrevious;
            const std::uint64_t allocatedBefore = pool.counts().allocated;
            auto rgb = pool.take(rgbBytes);
            auto indices = pool.take(pixels);
            // New buffers have no pages behind them yet to ask for ahead. (Another
            // thread's allocation in between only makes this frame not ask.)
            const VdxOutputs outputs =
                pool.counts().allocated == allocatedBefore ? VdxOutputs::uncached : VdxOutputs::unmapped;
            if (!drawsAllRgb) std::fill(rgb->begin(), rgb->end(), std::uint8_t{0});
            if (!drawsAllIndices) std::fill(indices->begin(), indices->end(), std::uint8_t{0});
            bool planeValid = false;
            // True when every RGB pixel already equals its index through the
            // frame palette, so the final conversion can be skipped.
            bool rgbMatchesPlane = false;

            if (bitmap) {
                if (still) {
                    std::vector<std::uint8_t> stillPlane(pixels);
                    if (!decodeVdxBitmap(payload, chunkPalette, *rgb, stillPlane, {})) {
                        fail("Invalid VDX foreground still in ", video);
                    }
                    if (sameSize(base.overlay, pixels)) copyInto(*indices, base.overlay);
                    const bool shape = flags & vdxFlagStillShape;
                    for (std::size_t i = 0; i < pixels; ++i) {
                        if (stillPlane[i] != 255) (*indices)[i] = shape ? 255 : stillPlane[i];
                    }
                    planeValid = true;
                } else if (paletteOnly) {
                    const std::span<const std::uint8_t> lock =
                        lockPending ? std::span<const std::uint8_t>(lockMask) : std::span<const std::uint8_t>();
                    if (!loadVdxPalette(payload, chunkPalette, lock)) fail("Invalid VDX bitmap palette in ", video);
                    if (sameSize(base.baseRgb, rgbBytes)) copyInto(*rgb, base.baseRgb);
                    if (sameSize(base.baseIndices, pixels)) {
                        copyInto(*indices, base.baseIndices);
                        planeValid = true;
                    }
                } else {
                    const std::span<const std::uint8_t> lock =
                        lockPending ? std::span<const std::uint8_t>(lockMask) : std::span<const std::uint8_t>();
                    if (!decodeVdxBitmap(payload, chunkPalette, *rgb, *indices, lock, outputs)) {
                        fail("Invalid VDX bitmap payload in ", video);
                    }
                    planeValid = true;
                    framePalette = chunkPalette;
                    rgbMatchesPlane = true;  // every pixel drawn with the committed palette
                }
                if (lockPending) {
                    lockPending = false;
                    video.paletteMerged = true;
                }
            } else {
                if (!previousRgb) {
                    if (sameSize(base.baseRgb, rgbBytes)) {
                        copyInto(*rgb, base.baseRgb);
                        if (sameSize(base.baseIndices, pixels)) {
                            copyInto(*indices, base.baseIndices);
                            planeValid = true;
                        }
                    }
                } else {
                    if (previousRgb->size() != rgbBytes) fail("VDX delta frame dimensions changed in ", video);
                    planeValid = copyPreviousIndex;
                }
                // The previous frame was converted from its plane through the
                // palette recorded with it; if neither that palette nor the
                // colours the delta paints with differ, the result matches too.
                const bool previousConsistent =
                    copyPreviousIndex && !video.framePalettes.empty() && video.framePalettes.back() == framePalette;
                const bool commit = payload.size() >= 2 && readU16Le(payload.data()) != 0 && !protectedDeltas;
                const std::span<std::uint8_t> plane = planeValid ? std::span<std::uint8_t>(*indices)
                                                                 : std::span<std::uint8_t>();
                const std::span<const std::uint8_t> protect =
                    protectedDeltas ? base.overlay : std::span<const std::uint8_t>();
                const bool applied =
                    copyPrevious ? applyVdxDeltaOverPrevious(payload, chunkPalette, *previousRgb,
                                                             planeValid ? std::span<const std::uint8_t>(*previousIndex)
                                                                        : std::span<const std::uint8_t>(),
                                                             *rgb, video.width, plane, protect, outputs)
                                 : applyVdxDelta(payload, chunkPalette, *rgb, video.width, plane, protect, {});
                if (!applied) fail("Invalid VDX delta payload in ", video);
                if (commit) framePalette = chunkPalette;
                rgbMatchesPlane = previousConsistent && previousFrameConverted && chunkPalette == framePalette &&
                                  video.framePalettes.back() == framePalette;
            }

            previousFrameConverted = planeValid;
            if (planeValid) {
                if (!rgbMatchesPlane) indicesToRgb(*indices, framePalette, *rgb);
                video.indexFrames.push_back(std::move(indices));
            } else {
                video.indexFrames.push_back(emptyBuffer);
            }
            video.rgbFrames.push_back(std::move(rgb));
            video.framePalettes.push_back(framePalette);
        } else if (chunk.type == vdxChunkRepeat) {
            if (!video.rgbFrames.empty()) {
                video.rgbFrames.push_back(video.rgbFrames.back());
                video.indexFrames.push_back(video.indexFrames.back());
                video.framePalettes.push_back(video.framePalettes.back());
            }
        } else if (chunk.type == vdxChunkAudio) {
            budget.take(payload.size());
            video.pcm.insert(video.pcm.end(), payload.begin(), payload.end());
        }
    }

    video.palette = framePalette;
    logFormatted("VDX", "decoded {} frames={} audio-bytes={} dimensions={}x{} flags=0x{:04X}", video.name,
                 video.rgbFrames.size(), video.pcm.size(), video.width, video.height, flags);
    video.chunks.clear();
    video.chunks.shrink_to_fit();
    video.ownedBytes.clear();
    video.ownedBytes.shrink_to_fit();
    video.data = {};
    video.keepAlive.reset();
}

void decodeVdxWithBase(VdxVideo& video, std::span<const std::uint8_t> baseRgb, std::uint16_t flags) {
    VdxDecodeBase base;
    base.baseRgb = baseRgb;
    decodeVdx(video, base, flags);
}

void decodeVdxFrames(VdxVideo& video) { decodeVdx(video, VdxDecodeBase{}, 0); }

VdxStream::VdxStream(VdxVideo& streamed) : video(&streamed) {
    for (const VdxChunk& chunk : streamed.chunks) frameChunkCount += isFrameChunk(chunk.type) ? 1 : 0;
}

std::span<const std::uint8_t> loadChunkPayload(VdxStream& stream, const VdxChunk& chunk) {
    return expandPayload(*stream.video, chunk, stream.scratch);
}

void collectVdxAudio(VdxStream& stream) {
    VdxVideo& video = *stream.video;
    video.pcm.clear();
    std::uint64_t total = 0;
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type != vdxChunkAudio) continue;
        const std::span<const std::uint8_t> payload = loadChunkPayload(stream, chunk);
        total += payload.size();
        if (total > vdxDecodedBytesLimit) fail("VDX decoded data exceeds the memory limit in ", video);
        video.pcm.insert(video.pcm.end(), payload.begin(), payload.end());
    }
}

bool decodeNextVdxFrame(VdxStream& stream) {
    VdxVideo& video = *stream.video;
    if (!stream.frame) {
        stream.frame = std::make_shared<std::vector<std::uint8_t>>();
        if (!video.rgbFrames.empty() && video.rgbFrames[0]) *stream.frame = *video.rgbFrames[0];
    }
    if (video.rgbFrames.empty()) {
        video.rgbFrames.push_back(stream.frame);
    } else if (video.rgbFrames[0] != stream.frame) {
        video.rgbFrames[0] = stream.frame;
    }
    std::vector<std::uint8_t>& frame = *stream.frame;

    while (stream.nextChunk < video.chunks.size()) {
        const VdxChunk& chunk = video.chunks[stream.nextChunk++];
        if (chunk.type == vdxChunkRepeat) return !frame.empty();
        if (chunk.type == vdxChunkBitmap) {
            const std::span<const std::uint8_t> payload = loadChunkPayload(stream, chunk);
            if (payload.size() < 6) fail("Truncated VDX bitmap header in ", video);
            const std::uint16_t tilesX = readU16Le(payload.data());
            const std::uint16_t tilesY = readU16Le(payload.data() + 2);
            if (tilesX < 1 || tilesX > maxTiles || tilesY < 1 || tilesY > maxTiles) {
                fail("Invalid VDX bitmap dimensions in ", video);
            }
            if ((video.width != 0 && video.width != 4 * tilesX) || (video.height != 0 && video.height != 4 * tilesY)) {
                fail("VDX frame dimensions changed in ", video);
            }
            // The blocks must be there before buffers of that size are made.
            const std::uint64_t needed = vdxBitmapRequiredBytes(payload);
            if (needed == 0 || payload.size() < needed) fail("Invalid VDX bitmap payload in ", video);
            video.width = 4 * tilesX;
            video.height = 4 * tilesY;
            const std::size_t pixels = static_cast<std::size_t>(video.width) * static_cast<std::size_t>(video.height);
            stream.rgbFromPlane = false;
            frame.resize(3 * pixels);
            stream.indexPlane.resize(pixels);
            if (!decodeVdxBitmap(payload, stream.palette, frame, stream.indexPlane, {}, VdxOutputs::cached)) {
                fail("Invalid VDX bitmap payload in ", video);
            }
            // Every pixel was drawn with the palette just loaded.
            stream.rgbFromPlane = true;
        } else if (chunk.type == vdxChunkDelta) {
            const std::span<const std::uint8_t> payload = loadChunkPayload(stream, chunk);
            if (frame.empty() || video.width <= 0) fail("VDX delta frame has no reference frame in ", video);
            const VdxPalette before = stream.palette;
            if (!applyVdxDelta(payload, stream.palette, frame, video.width, stream.indexPlane, {}, {})) {
                stream.rgbFromPlane = false;
                fail("Invalid VDX delta payload in ", video);
            }
            // Painted pixels took the updated palette's colours; the others
            // still match only when the update changed nothing.
            stream.rgbFromPlane = stream.rgbFromPlane && before == stream.palette;
        } else {
            continue;
        }
        // The frame is its index plane through the palette; when it already
        // is, converting it again would write the same bytes.
        if (!stream.rgbFromPlane) {
            indicesToRgb(stream.indexPlane, stream.palette, frame);
            stream.rgbFromPlane = frame.size() == 3 * stream.indexPlane.size();
        }
        video.palette = stream.palette;
        return true;
    }
    return false;
}

}  // namespace tavrin
