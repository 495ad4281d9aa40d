#pragma once
// What the Vulkan back end's dungeon view uploads each frame, decided from its
// bookkeeping alone: the tile block (the maze and its explored flags) only
// when the maze or the explored layer changed or its buffer was made anew,
// the ghost block while the ghost is visible and on the first frame after,
// and nothing at all on a frame where neither changed. The Windows adapter
// records the copies the plan asks for.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

// The maze's 6,431 bytes, then its 6,431 explored flags, rounded up to whole
// 32-bit words.
inline constexpr std::uint64_t raycastMazeBytes = 59 * 109;
inline constexpr std::uint64_t raycastTileBlockBytes = 12864;

// What the device holds from earlier frames. A size of 0 means the buffer
// does not exist.
struct RaycastUploadRecord {
    std::uint64_t tileBufferSize = 0;
    std::uint64_t ghostBufferSize = 0;
    std::uint64_t uploadSliceSize = 0;  // each of the two slices of the upload buffer
    const void* uploadedMap = nullptr;  // identity only
    std::int32_t uploadedMapWidth = 0;
    std::int32_t uploadedMapHeight = 0;
    std::uint64_t uploadedExploredRevision = 0;
    bool ghostWasVisible = false;
};

// What this frame shows.
struct RaycastUploadInputs {
    const void* map = nullptr;
    std::int32_t mapWidth = 59;
    std::int32_t mapHeight = 109;
    std::uint64_t exploredRevision = 0;
    std::size_t ghostWords = 0;
    bool ghostVisible = false;
};

struct RaycastUploadPlan {
    bool recordNothing = false;
    // Buffers are made anew only while the device is idle.
    bool waitIdle = false;
    bool recreateTileBuffer = false;    // raycastTileBlockBytes, device-local
    bool recreateGhostBuffer = false;   // ghostBytes, device-local
    bool recreateUploadBuffer = false;  // two slices of uploadSliceSize, host-visible
    std::uint64_t ghostBytes = 0;
    std::uint64_t uploadSliceSize = 0;  // the slice size once the plan is carried out
    bool uploadTiles = false;           // else only the ghost block is copied
    bool descriptorsDirty = false;
};

// The ghost block's bytes: 4 per word, at least 4.
std::uint64_t raycastGhostBytes(std::size_t ghostWords);

RaycastUploadPlan planRaycastUploads(const RaycastUploadRecord& record, const RaycastUploadInputs& inputs);

// The bookkeeping once the plan's buffers exist and its copies are recorded.
void noteRaycastUploads(RaycastUploadRecord& record, const RaycastUploadPlan& plan, const RaycastUploadInputs& inputs);

// Fills the tile block of a slice: zeros, the maze rows, and the explored
// flags at byte raycastMazeBytes when the layer holds exactly one flag per
// cell (else the flags stay zero). block holds raycastTileBlockBytes bytes;
// maze holds raycastMazeBytes bytes.
void writeRaycastTileBlock(std::span<std::uint8_t> block, std::span<const std::uint8_t> maze,
                           std::span<const std::uint8_t> explored);

// Fills the ghost block of a slice: zeros, then the words as they are.
void writeRaycastGhostBlock(std::span<std::uint8_t> block, std::span<const std::uint32_t> words);

}  // namespace tavrin
