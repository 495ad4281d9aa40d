#pragma once
// The ghost of the dungeon chase, cut out of the game's own video "m_ghostb"
// of archive "MC": in every frame the largest region whose palette indices
// differ from the first frame (the empty room) becomes a 256 x 256 RGBA
// sprite, its bottom and height steadied over the neighbouring frames. The
// loader runs on a worker thread and touches nothing but the archive loader
// (which guards its own caches) and its own objects.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

inline constexpr int ghostSpriteSide = 256;
inline constexpr std::size_t ghostSpriteBytes = std::size_t{256} * 256 * 4;  // 262,144
// A region smaller than this is noise, not the ghost.
inline constexpr std::size_t ghostMinimumRegionPixels = 128;
// Sprite memory one asset may hold: 512 frames of 256 KiB. The game's clip
// needs a small part of it; a clip of thousands of tiny actor frames fails
// with ghostTooManyFramesMessage instead of exhausting memory.
inline constexpr std::size_t ghostSpriteBytesLimit = std::size_t{512} * ghostSpriteBytes;

inline constexpr const char* ghostInvalidFramesMessage = "Invalid ghost bitmap frames";
inline constexpr const char* ghostInvalidPlateMessage = "Invalid ghost room plate";
inline constexpr const char* ghostInvalidFrameSizeMessage = "Invalid ghost frame size";
inline constexpr const char* ghostNoActorMessage = "Ghost has no actor frames";
inline constexpr const char* ghostTooManyFramesMessage = "Ghost sprite frames exceed the memory limit";

struct GhostFrame {
    std::int32_t width = 0;   // 256 when the frame has an actor, else 0
    std::int32_t height = 0;  // likewise
    // 256 x 256 texels, rows top to bottom, R, G, B, A; empty without an actor.
    std::vector<std::uint8_t> rgba;

    bool hasActor() const { return width != 0; }
};

// The extraction's working record of one video frame.
struct GhostPart {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = -1;
    std::int32_t maxY = -1;
    // Pixel indices (row * width + column) in discovery order; empty without
    // an actor.
    std::vector<std::size_t> pixels;
};

struct GhostAsset {
    std::vector<GhostFrame> frames;  // one per video frame
    // The video's 8-bit PCM sound, shared between copies; empty without sound.
    std::shared_ptr<std::vector<std::uint8_t>> audio = std::make_shared<std::vector<std::uint8_t>>();
    double frameRate = 15.0;
    double actorStartTime = 0.0;  // firstActorFrame / frameRate, seconds
    std::size_t firstActorFrame = 0;
    std::size_t actorEndFrame = 0;  // one past the last actor frame
    // Tells apart the frames of two loads, even when they land at the same
    // addresses (the billboard copies a frame only when it changed).
    std::uint64_t loadId = 0;
};

// The sprites of a decoded video. Throws std::runtime_error with one of the
// messages above on malformed input.
std::vector<GhostFrame> extractGhostFrames(const VdxVideo& video);

// The asset of a decoded video: rate, sound copy, sprites and actor range.
// Throws as extractGhostFrames, and ghostNoActorMessage.
GhostAsset buildGhostAsset(const VdxVideo& video);

// The loader task: "m_ghostb" of "MC", decoded and built. Throws the archive
// loader's error text, the decoder's, or buildGhostAsset's.
GhostAsset loadGhostAsset();

}  // namespace tavrin
