#pragma once
// Decoding a parsed VDX into its frames, optionally over a base picture
// supplied by the engine, and a streaming decoder for loose files.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

// Decode flags (the script's video flags).
inline constexpr std::uint16_t vdxFlagStill = 0x0002;
inline constexpr std::uint16_t vdxFlagStillShape = 0x0004;
inline constexpr std::uint16_t vdxFlagPaletteOnly = 0x0020;
inline constexpr std::uint16_t vdxFlagProtectedDeltas = 0x0080;
inline constexpr std::uint16_t vdxFlagFirstFrameOnly = 0x0100;
inline constexpr std::uint16_t vdxFlagFadeIn = 0x0200;
inline constexpr std::uint16_t vdxFlagSilent = 0x8000;

// Bound on what one decode may hold: new frame buffers (RGB and index plane),
// one palette per frame and the audio. 2 GiB holds about 1700 distinct
// 640x480 frames (nearly two minutes at 15 frames per second), or 2600 of the
// 640x320 pictures the game's videos use.
inline constexpr std::uint64_t vdxDecodedBytesLimit = std::uint64_t{2} << 30;

// The picture a decode starts from. Empty views are absent members.
struct VdxDecodeBase {
    std::span<const std::uint8_t> baseRgb;
    std::span<const std::uint8_t> baseIndices;
    std::span<const std::uint8_t> overlay;
    std::span<const std::uint8_t> basePalette;
    bool lockBaseColours = false;
};

// Decodes every chunk of `video`, appending frames, palettes and audio, then
// drops the chunk index and the video's bytes. Throws std::runtime_error with
// the failing step's message followed by the video's name.
void decodeVdx(VdxVideo& video, const VdxDecodeBase& base, std::uint16_t flags);
void decodeVdxWithBase(VdxVideo& video, std::span<const std::uint8_t> baseRgb, std::uint16_t flags);
void decodeVdxFrames(VdxVideo& video);

// One frame at a time for loose files: a single frame buffer and index plane
// are reused for every frame.
struct VdxStream {
    VdxVideo* video = nullptr;
    std::size_t nextChunk = 0;
    std::size_t frameChunkCount = 0;
    VdxPalette palette{};
    std::vector<std::uint8_t> indexPlane;
    std::vector<std::uint8_t> scratch;
    // The buffer that the video's rgbFrames[0] shares with the stream.
    std::shared_ptr<std::vector<std::uint8_t>> frame;
    // Whether `frame` holds `indexPlane` through `palette` already.
    bool rgbFromPlane = false;

    explicit VdxStream(VdxVideo& streamed);
};

// Rebuilds the video's pcm from every audio chunk, in index order.
void collectVdxAudio(VdxStream& stream);
// Decodes the next frame into the single frame buffer; false at the end.
bool decodeNextVdxFrame(VdxStream& stream);
// The chunk's payload, expanded into the stream's scratch buffer when coded.
std::span<const std::uint8_t> loadChunkPayload(VdxStream& stream, const VdxChunk& chunk);

}  // namespace tavrin
