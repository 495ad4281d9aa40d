// The dungeon view through Vulkan: the raycast compute pipeline, the uploads of
// the maze and the ghost block into device buffers, and the frame that runs
// the program into the texture and blits it over the whole swap-chain image.

#include <exception>
#include <string>

#include "render/dungeon_path.h"
#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/raycast_uploads.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/vulkan_program_layout.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_commands.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"

namespace tavrin {
namespace {

// Binding 0 the maze with its explored flags, binding 1 the texture, binding
// 2 the ghost block; push constants the RaycastConstants.
void buildRaycastPipeline(VulkanContext& vkCtx) {
    createVulkanComputeProgram(vkCtx.device, raycastProgramBindings, sizeof(RaycastConstants), raycastProgram(), 1,
                               vkCtx.raycast);
}

// The bookkeeping, with the size of a buffer that does not exist (never
// made, or lost to a failure part-way) counted as 0 so the plan makes it anew.
RaycastUploadRecord currentUploadRecord(const VulkanContext& vkCtx) {
    RaycastUploadRecord record = vkCtx.raycastUploads;
    if (vkCtx.tileMap.memory == VK_NULL_HANDLE) record.tileBufferSize = 0;
    if (vkCtx.ghost.memory == VK_NULL_HANDLE) record.ghostBufferSize = 0;
    if (vkCtx.raycastUpload.mapping == nullptr) record.uploadSliceSize = 0;
    return record;
}

RaycastUploadInputs uploadInputs(const RaycastView& view) {
    RaycastUploadInputs inputs;
    inputs.map = view.maze.cells.data();
    inputs.mapWidth = view.maze.width;
    inputs.mapHeight = view.maze.height;
    inputs.exploredRevision = view.exploredRevision;
    inputs.ghostWords = view.ghostBlock.size();
    inputs.ghostVisible = view.ghostVisible;
    return inputs;
}

// Device-local, the destination of copies and read by the program.
void recreateDeviceBuffer(VulkanContext& vkCtx, VkDeviceSize size, VulkanBuffer& buffer) {
    destroyVulkanBuffer(vkCtx.device, buffer);
    createVulkanBuffer(vkCtx.device, vkCtx.memoryProperties, size,
                       VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffer);
}

// Host-visible, coherent and mapped for its whole life.
void growUploadBuffer(VulkanContext& vkCtx, std::uint64_t sliceSize) {
    destroyVulkanBuffer(vkCtx.device, vkCtx.raycastUpload);
    createMappedVulkanBuffer(
        vkCtx.device, vkCtx.memoryProperties, vulkanFramesInFlight * sliceSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        "vkMapMemory(vkCtx.device, vkCtx.raycastUploadMemory, 0, VK_WHOLE_SIZE, 0, &vkCtx.mappedRaycastUpload)",
        vkCtx.raycastUpload);
}

}  // namespace

void createVulkanRaycastPipeline(VulkanContext& vkCtx) {
    try {
        buildRaycastPipeline(vkCtx);
        OutputDebugStringA("Vulkan raycast GPU pipeline created successfully\n");
    } catch (const std::exception& error) {
        // The dungeon view then takes the processor path; nothing else fails.
        const std::string text = std::string("Warning: Failed to create raycast pipeline: ") + error.what() + "\n";
        OutputDebugStringA(text.c_str());
        destroyVulkanComputeProgram(vkCtx.device, vkCtx.raycast);
    }
}

void destroyVulkanRaycastResources(VulkanContext& vkCtx) {
    destroyVulkanBuffer(vkCtx.device, vkCtx.raycastUpload);
    destroyVulkanBuffer(vkCtx.device, vkCtx.ghost);
    destroyVulkanBuffer(vkCtx.device, vkCtx.tileMap);
    destroyVulkanComputeProgram(vkCtx.device, vkCtx.raycast);
    vkCtx.raycastUploads = RaycastUploadRecord{};
    vkCtx.raycastDescriptorsDirty = true;
}

void writeRaycastDescriptors(VulkanContext& vkCtx) {
    const VkDescriptorSet set = vkCtx.raycast.descriptorSets[0];
    if (set == VK_NULL_HANDLE || vkCtx.tileMap.buffer == VK_NULL_HANDLE) return;
    VkDescriptorBufferInfo tileInfo{};
    tileInfo.buffer = vkCtx.tileMap.buffer;
    tileInfo.offset = 0;
    tileInfo.range = vkCtx.raycastUploads.tileBufferSize;
    VkDescriptorImageInfo imageInfo{};
    imageInfo.imageView = vkCtx.texture.view;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkDescriptorBufferInfo ghostInfo{};
    ghostInfo.buffer = vkCtx.ghost.buffer;
    ghostInfo.offset = 0;
    ghostInfo.range = vkCtx.raycastUploads.ghostBufferSize;
    const VkWriteDescriptorSet writes[3] = {vulkanStorageBufferWrite(set, 0, tileInfo),
                                            vulkanStorageImageWrite(set, 1, imageInfo),
                                            vulkanStorageBufferWrite(set, 2, ghostInfo)};
    const std::uint32_t count = vkCtx.ghost.buffer != VK_NULL_HANDLE ? 3 : 2;
    vkUpdateDescriptorSets(vkCtx.device, count, writes, 0, nullptr);
}

void uploadRaycastInputs(VulkanContext& vkCtx, const RaycastView& view, VkCommandBuffer cmd) {
    const RaycastUploadInputs inputs = uploadInputs(view);
    RaycastUploadRecord record = currentUploadRecord(vkCtx);
    const RaycastUploadPlan plan = planRaycastUploads(record, inputs);
    if (plan.recordNothing) return;

    if (plan.waitIdle) TAVRIN_VK_CHECK(vkDeviceWaitIdle(vkCtx.device));
    if (plan.recreateTileBuffer) recreateDeviceBuffer(vkCtx, plan.tileBytes, vkCtx.tileMap);
    if (plan.recreateGhostBuffer) recreateDeviceBuffer(vkCtx, plan.ghostBytes, vkCtx.ghost);
    if (plan.recreateUploadBuffer) growUploadBuffer(vkCtx, plan.uploadSliceSize);
    if (plan.descriptorsDirty) vkCtx.raycastDescriptorsDirty = true;

    const std::uint64_t offset = vkCtx.currentFrame * plan.uploadSliceSize;
    auto* slice = static_cast<std::uint8_t*>(vkCtx.raycastUpload.mapping) + offset;
    if (plan.uploadTiles) {
        writeRaycastTileBlock({slice, plan.tileBytes}, view.maze.cells, view.exploredMap, view.maze.width,
                              view.maze.height);
    }
    writeRaycastGhostBlock({slice + plan.tileBytes, plan.ghostBytes}, view.ghostBlock);

    // Earlier frames' program runs read the device buffers: they come first.
    recordVulkanMemoryBarrier(cmd, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                              VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    if (plan.uploadTiles) {
        const VkBufferCopy tiles{offset, 0, plan.tileBytes};
        vkCmdCopyBuffer(cmd, vkCtx.raycastUpload.buffer, vkCtx.tileMap.buffer, 1, &tiles);
    }
    const VkBufferCopy ghost{offset + plan.tileBytes, 0, plan.ghostBytes};
    vkCmdCopyBuffer(cmd, vkCtx.raycastUpload.buffer, vkCtx.ghost.buffer, 1, &ghost);
    recordVulkanMemoryBarrier(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                              VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);

    noteRaycastUploads(record, plan, inputs);
    vkCtx.raycastUploads = record;
}

void renderVulkanRaycast(VulkanContext& vkCtx, const PresentTarget& target, const RaycastView& view) {
    // Without the raycast program, or on a software device, the dungeon view
    // is drawn on the processor.
    const VulkanComputeProgram& program = vkCtx.raycast;
    const DungeonPathChoice choice =
        chooseDungeonDrawPath(vkCtx.dungeonDevice, program.pipeline != VK_NULL_HANDLE, view.forceGpu);
    if (view.maze.usable()) vkCtx.dungeonPathLog.note(choice);
    if (choice.path == DungeonDrawPath::processor) {
        renderVulkanRaycastCpu(vkCtx, target, view);
        return;
    }
    if (!view.maze.usable()) return;
    // The program walks the maze it is given, at the texture's size.
    RaycastConstants constants = view.constants;
    constants.screenWidth = vkCtx.texture.width;
    constants.screenHeight = vkCtx.texture.height;
    constants.mapWidth = view.maze.width;
    constants.mapHeight = view.maze.height;
    if (!acquireVulkanImage(vkCtx, target)) return;

    const VkImage swapchainImage = vkCtx.swapchain.images[vkCtx.imageIndex];
    VulkanImage& texture = vkCtx.texture;
    const std::uint32_t w = texture.width;
    const std::uint32_t h = texture.height;

    const VkCommandBuffer cmdBuf = beginVulkanFrameCommands(vkCtx);
    uploadRaycastInputs(vkCtx, view, cmdBuf);
    if (vkCtx.raycastDescriptorsDirty) {
        writeRaycastDescriptors(vkCtx);
        vkCtx.raycastDescriptorsDirty = false;
    }

    recordTextureForCompute(cmdBuf, texture);
    vkCmdBindPipeline(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
    vkCmdBindDescriptorSets(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipelineLayout, 0, 1,
                            &program.descriptorSets[0], 0, nullptr);
    vkCmdPushConstants(cmdBuf, program.pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof constants,
                       &constants);
    vkCmdDispatch(cmdBuf, vulkanGroupCount(w), vulkanGroupCount(h), 1);
    recordTextureForTransfer(cmdBuf, texture);

    // The whole swap-chain image: the dungeon view fills the client area.
    recordSwapchainImageForTransfer(vkCtx, cmdBuf);
    const VkExtent2D extent = vkCtx.swapchain.extent;
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[0] = {0, 0, 0};
    blit.srcOffsets[1] = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[0] = {0, 0, 0};
    blit.dstOffsets[1] = {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height), 1};
    vkCmdBlitImage(cmdBuf, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchainImage,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    submitAndPresentVulkanFrame(vkCtx, target, cmdBuf);
}

}  // namespace tavrin
