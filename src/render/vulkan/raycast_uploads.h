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

// The tile block of a maze of width x height cells: its cells, then as many
// explored flags, one byte each, rounded up to whole 32-bit words (12,864
// bytes for the game's 59 x 109 maze).
std::uint64_t raycastTileBlockBytes(std::uint32_t width, std::uint32_t height);

// What the device holds from earlier frames. A size of 0 means the buffer
// does not exist.
struct RaycastUploadRecord {
    std::uint64_t tileBufferSize = 0;
    std::uint64_t ghostBufferSize = 0;
    std::uint64_t uploadSliceSize = 0;  // each of the two slices of the upload buffer
    const void* uploadedMap = nullptr;  // identity only
    std::uint32_t uploadedMapWidth = 0;
    std::uint32_t uploadedMapHeight = 0;
    std::uint64_t uploadedExploredRevision = 0;
    bool ghostWasVisible = false;
};

// What this frame shows.
struct RaycastUploadInputs {
    const void* map = nullptr;  // the maze's cells
    std::uint32_t mapWidth = 0;
    std::uint32_t mapHeight = 0;
    std::uint64_t exploredRevision = 0;
    std::size_t ghostWords = 0;
    bool ghostVisible = false;
};

struct RaycastUploadPlan {
    bool recordNothing = false;
    // Buffers are made anew only while the device is idle.
    bool waitIdle = false;
    bool recreateTileBuffer = false;    // tileBytes, device-local
    bool recreateGhostBuffer = false;   // ghostBytes, device-local
    bool recreateUploadBuffer = false;  // two slices of uploadSliceSize, host-visible
    std::uint64_t tileBytes = 0;        // the tile block; the ghost block follows it in a slice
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

// Fills the tile block of a width x height maze in a slice: zeros, the maze's
// cells, and the explored flags after them when the layer holds exactly one
// flag per cell (else the flags stay zero). block holds
// raycastTileBlockBytes(width, height) bytes; maze holds width x height.
void writeRaycastTileBlock(std::span<std::uint8_t> block, std::span<const std::uint8_t> maze,
                           std::span<const std::uint8_t> explored, std::uint32_t width, std::uint32_t height);

// Fills the ghost block of a slice: zeros, then the words as they are.
void writeRaycastGhostBlock(std::span<std::uint8_t> block, std::span<const std::uint32_t> words);

}  // namespace tavrin
