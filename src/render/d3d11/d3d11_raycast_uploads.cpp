#include "render/d3d11/d3d11_raycast_uploads.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

std::size_t d3d11GhostBufferWords(std::size_t ghostWords) { return std::max<std::size_t>(ghostWords, 1); }

D3d11RaycastUploadPlan planD3d11RaycastUploads(const D3d11RaycastUploadRecord& record,
                                               const D3d11RaycastUploadInputs& inputs) {
    D3d11RaycastUploadPlan plan;
    plan.createTileMap = !record.haveTileMap || record.tileMapWidth != inputs.mapWidth ||
                         record.tileMapHeight != inputs.mapHeight;
    plan.uploadTileMap = plan.createTileMap || record.mapRevisionSeen != inputs.mapRevision ||
                         record.exploredRevisionSeen != inputs.exploredRevision;

    const std::size_t words = d3d11GhostBufferWords(inputs.ghostWords);
    const bool unchangedHidden = !inputs.ghostVisible && !record.ghostWasVisible && record.haveGhostBuffer;
    if (!unchangedHidden) {
        if (record.haveGhostBuffer && record.ghostCount == words) {
            plan.uploadGhost = true;
        } else {
            plan.createGhostBuffer = true;
        }
    }
    plan.ghostBufferWords = plan.createGhostBuffer ? words : record.ghostCount;
    return plan;
}

void noteD3d11RaycastUploads(D3d11RaycastUploadRecord& record, const D3d11RaycastUploadPlan& plan,
                             const D3d11RaycastUploadInputs& inputs) {
    if (plan.createTileMap) {
        record.haveTileMap = true;
        record.tileMapWidth = inputs.mapWidth;
        record.tileMapHeight = inputs.mapHeight;
    }
    if (plan.uploadTileMap) {
        record.mapRevisionSeen = inputs.mapRevision;
        record.exploredRevisionSeen = inputs.exploredRevision;
    }
    if (plan.createGhostBuffer || plan.uploadGhost) {
        record.ghostWasVisible = inputs.ghostVisible;
        record.haveGhostBuffer = true;
        record.ghostCount = plan.ghostBufferWords;
    }
}

void fillD3d11TileBytes(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> maze,
                        std::span<const std::uint8_t> explored, std::uint32_t width, std::uint32_t height) {
    const std::size_t cells = std::size_t{width} * height;
    bytes.assign(2 * cells, 0);
    if (cells == 0) return;
    if (!maze.empty()) std::memcpy(bytes.data(), maze.data(), std::min(cells, maze.size()));
    if (explored.size() == cells) std::memcpy(bytes.data() + cells, explored.data(), cells);
}

}  // namespace tavrin
