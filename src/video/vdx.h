#pragma once
// VDX videos: an 8-byte header (identifier, four bytes kept as read, frames per
// second) followed by typed chunks, each an 8-byte header and its payload.
// `VdxVideo` is the record the decoder fills and the engine, playback and the
// tools pass around.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Chunk types.
inline constexpr std::uint8_t vdxChunkRepeat = 0x00;
inline constexpr std::uint8_t vdxChunkBitmap = 0x20;
inline constexpr std::uint8_t vdxChunkDelta = 0x25;
inline constexpr std::uint8_t vdxChunkAudio = 0x80;
// `coding` of an LZSS-compressed payload.
inline constexpr std::uint8_t vdxCodingLzss = 0x77;

inline constexpr std::size_t vdxHeaderSize = 8;
inline constexpr std::size_t vdxChunkHeaderSize = 8;
inline constexpr std::size_t vdxPaletteBytes = 768;

// Where the memory of a picture being painted is: written long ago and out of
// the caches (a frame buffer the pool gave back), so painting asks for it a
// little ahead; written lately and cached already (a streamed frame painted
// over again); or new from the system, with no pages behind it yet to ask for.
enum class VdxOutputs { uncached, cached, unmapped };

// A frame buffer: created once by the decoder, then shared and never changed.
using VdxBuffer = std::shared_ptr<const std::vector<std::uint8_t>>;
using VdxPalette = std::array<std::uint8_t, vdxPaletteBytes>;

struct VdxChunk {
    std::uint8_t type = 0;
    std::uint8_t coding = 0;
    std::uint32_t dataSize = 0;
    std::uint8_t lengthMask = 0;
    std::uint8_t lengthBits = 0;
    std::span<const std::uint8_t> payload;

    bool isCompressed() const { return coding == vdxCodingLzss; }
};

inline bool isCompressed(const VdxChunk& chunk) { return chunk.isCompressed(); }

struct VdxVideo {
    std::string name;
    std::uint16_t identifier = 0;
    std::array<std::uint8_t, 4> headerExtra{};
    std::uint16_t fps = 0;
    std::uint8_t rateOverride = 0;
    std::uint16_t decodeFlags = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> ownedBytes;
    std::span<const std::uint8_t> data;
    std::shared_ptr<const std::uint8_t> keepAlive;
    std::vector<VdxChunk> chunks;
    std::vector<VdxBuffer> rgbFrames;
    std::vector<VdxBuffer> indexFrames;
    std::vector<VdxPalette> framePalettes;
    VdxPalette palette{};
    bool paletteMerged = false;
    std::vector<std::uint8_t> pcm;
    bool decoded = false;

    VdxVideo() = default;
    // Frames from the frame pool go back to it (vdx_frame_pool.h).
    ~VdxVideo();
    // A moved byte vector keeps its buffer, so `data` and the chunk views stay valid.
    VdxVideo(VdxVideo&&) noexcept = default;
    VdxVideo& operator=(VdxVideo&&) noexcept = default;
    VdxVideo(const VdxVideo&) = delete;
    VdxVideo& operator=(const VdxVideo&) = delete;
};

// Parses a copy of `bytes`.
VdxVideo parseVdxFromSpan(std::string_view name, std::span<const std::uint8_t> bytes);
// Takes `bytes` over without copying.
VdxVideo parseVdxFromVector(std::string_view name, std::vector<std::uint8_t> bytes);
// Views bytes inside a mapped archive; `keepAlive` owns the mapping.
VdxVideo parseVdxInArchive(std::string_view name, std::span<const std::uint8_t> view,
                           std::shared_ptr<const std::uint8_t> keepAlive);

// The stem of `name`: everything before the last '.' of its file name part
// (folders with dots in their names keep them).
std::string vdxStemName(std::string_view name);
void setVdxStemName(VdxVideo& video, std::string_view name);

// Reads the header and builds the chunk index; a short file gives a zero
// header, a chunk running past the end ends the index. Never fails.
void indexVdxChunks(VdxVideo& video, std::span<const std::uint8_t> data);

}  // namespace tavrin
