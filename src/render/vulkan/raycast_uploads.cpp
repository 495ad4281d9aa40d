#include "render/vulkan/raycast_uploads.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

std::uint64_t raycastTileBlockBytes(std::uint32_t width, std::uint32_t height) {
    return (2 * std::uint64_t{width} * height + 3) / 4 * 4;
}

std::uint64_t raycastGhostBytes(std::size_t ghostWords) {
    return std::max<std::uint64_t>(4, static_cast<std::uint64_t>(ghostWords) * 4);
}

RaycastUploadPlan planRaycastUploads(const RaycastUploadRecord& record, const RaycastUploadInputs& inputs) {
    RaycastUploadPlan plan;
    const bool mapCurrent = record.tileBufferSize != 0 && record.uploadedMap == inputs.map &&
                            record.uploadedMapWidth == inputs.mapWidth &&
                            record.uploadedMapHeight == inputs.mapHeight &&
                            record.uploadedExploredRevision == inputs.exploredRevision;
    plan.tileBytes = raycastTileBlockBytes(inputs.mapWidth, inputs.mapHeight);
    plan.ghostBytes = raycastGhostBytes(inputs.ghostWords);
    plan.uploadSliceSize = record.uploadSliceSize;
    if (mapCurrent && record.ghostBufferSize == plan.ghostBytes && !inputs.ghostVisible && !record.ghostWasVisible) {
        plan.recordNothing = true;
        return plan;
    }
    const std::uint64_t uploadBytes = plan.tileBytes + plan.ghostBytes;
    plan.recreateTileBuffer = record.tileBufferSize != plan.tileBytes;
    plan.recreateGhostBuffer = record.ghostBufferSize != plan.ghostBytes;
    plan.recreateUploadBuffer = record.uploadSliceSize < uploadBytes;
    if (plan.recreateUploadBuffer) plan.uploadSliceSize = uploadBytes;
    plan.waitIdle = plan.recreateTileBuffer || plan.recreateGhostBuffer || plan.recreateUploadBuffer;
    plan.descriptorsDirty = plan.waitIdle;
    plan.uploadTiles = !mapCurrent || plan.recreateTileBuffer;
    return plan;
}

void noteRaycastUploads(RaycastUploadRecord& record, const RaycastUploadPlan& plan, const RaycastUploadInputs& inputs) {
    if (plan.recordNothing) return;
    record.ghostWasVisible = inputs.ghostVisible;
    if (plan.recreateTileBuffer) record.tileBufferSize = plan.tileBytes;
    if (plan.recreateGhostBuffer) record.ghostBufferSize = plan.ghostBytes;
    record.uploadSliceSize = plan.uploadSliceSize;
    if (plan.uploadTiles) {
        record.uploadedMap = inputs.map;
        record.uploadedMapWidth = inputs.mapWidth;
        record.uploadedMapHeight = inputs.mapHeight;
        record.uploadedExploredRevision = inputs.exploredRevision;
    }
}

void writeRaycastTileBlock(std::span<std::uint8_t> block, std::span<const std::uint8_t> maze,
                           std::span<const std::uint8_t> explored, std::uint32_t width, std::uint32_t height) {
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    const std::size_t cells = std::size_t{width} * height;
    if (block.size() < 2 * cells) return;
    if (!maze.empty()) std::memcpy(block.data(), maze.data(), std::min(maze.size(), cells));
    if (explored.size() == cells && cells != 0) std::memcpy(block.data() + cells, explored.data(), cells);
}

void writeRaycastGhostBlock(std::span<std::uint8_t> block, std::span<const std::uint32_t> words) {
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    if (!words.empty()) std::memcpy(block.data(), words.data(), std::min(block.size(), words.size_bytes()));
}

}  // namespace tavrin
