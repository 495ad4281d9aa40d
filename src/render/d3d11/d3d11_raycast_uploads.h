#pragma once
// What the Direct3D 11 back end's dungeon view sends to the GPU each frame,
// decided from its bookkeeping alone: the tile map (the maze rows, then the
// explored flags, one byte a cell) when its texture is made anew or the maze
// or the explored layer changed; the ghost block while the ghost is visible,
// once more on the first frame after (the inactive block replaces the last
// visible one), and whenever its buffer is made anew; the 64 constant bytes
// always.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

// What the device holds from earlier frames.
struct D3d11RaycastUploadRecord {
    bool haveTileMap = false;
    std::uint32_t tileMapWidth = 0;
    std::uint32_t tileMapHeight = 0;
    std::uint64_t mapRevisionSeen = 0;
    std::uint64_t exploredRevisionSeen = 0;
    bool haveGhostBuffer = false;
    std::size_t ghostCount = 0;  // words in the ghost buffer
    bool ghostWasVisible = false;
};

// What this frame shows.
struct D3d11RaycastUploadInputs {
    std::uint32_t mapWidth = 0;
    std::uint32_t mapHeight = 0;
    std::uint64_t mapRevision = 0;
    std::uint64_t exploredRevision = 0;
    bool ghostVisible = false;
    std::size_t ghostWords = 0;
};

struct D3d11RaycastUploadPlan {
    bool createTileMap = false;      // mapWidth x 2 mapHeight, R8_UINT
    bool uploadTileMap = false;      // 2 x mapWidth x mapHeight bytes
    bool createGhostBuffer = false;  // ghostBufferWords words, filled from the block at creation
    bool uploadGhost = false;        // the whole block into the existing buffer
    std::size_t ghostBufferWords = 0;
    bool operator==(const D3d11RaycastUploadPlan&) const = default;
};

// The ghost buffer's word count for a block: its words, at least one (a
// buffer of no bytes cannot be made; a lone zero word draws no ghost).
std::size_t d3d11GhostBufferWords(std::size_t ghostWords);

D3d11RaycastUploadPlan planD3d11RaycastUploads(const D3d11RaycastUploadRecord& record,
                                               const D3d11RaycastUploadInputs& inputs);

// The bookkeeping once the plan has been carried out.
void noteD3d11RaycastUploads(D3d11RaycastUploadRecord& record, const D3d11RaycastUploadPlan& plan,
                             const D3d11RaycastUploadInputs& inputs);

// The tile map's bytes: 2 x width x height zeros, the maze's cells (row by
// row, width bytes a row) in the first half and the explored flags in the
// second when the layer holds exactly one flag per cell (else that half stays
// zero). `maze` holds width x height bytes.
void fillD3d11TileBytes(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> maze,
                        std::span<const std::uint8_t> explored, std::uint32_t width, std::uint32_t height);

}  // namespace tavrin
