// The dungeon view through Vulkan: the raycast compute pipeline, the uploads of
// the maze and the ghost block into device buffers, and the frame that runs
// the program into the texture and blits it over the whole swap-chain image.

#include <cstring>
#include <exception>
#include <string>

#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/raycast_uploads.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {
namespace {

std::uint32_t clientSize(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0; }

void destroyRaycastPipelineObjects() {
    const VkDevice device = vkCtx.device;
    if (vkCtx.raycastDescPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, vkCtx.raycastDescPool, nullptr);
    if (vkCtx.raycastPipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, vkCtx.raycastPipeline, nullptr);
    if (vkCtx.raycastPipelineLayout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device, vkCtx.raycastPipelineLayout, nullptr);
    }
    if (vkCtx.raycastDescSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, vkCtx.raycastDescSetLayout, nullptr);
    }
    vkCtx.raycastDescPool = VK_NULL_HANDLE;
    vkCtx.raycastPipeline = VK_NULL_HANDLE;
    vkCtx.raycastPipelineLayout = VK_NULL_HANDLE;
    vkCtx.raycastDescSetLayout = VK_NULL_HANDLE;
    vkCtx.raycastDescSet = VK_NULL_HANDLE;
}

void buildRaycastPipeline() {
    VkDescriptorSetLayoutBinding bindings[3]{};
    const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                       VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
    for (std::uint32_t i = 0; i < 3; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType = types[i];
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo dslInfo{};
    dslInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    dslInfo.bindingCount = 3;
    dslInfo.pBindings = bindings;
    TAVRIN_VK_CHECK(vkCreateDescriptorSetLayout(vkCtx.device, &dslInfo, nullptr, &vkCtx.raycastDescSetLayout));

    VkPushConstantRange pushRange{};
    pushRange.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    pushRange.offset = 0;
    pushRange.size = sizeof(RaycastConstants);
    VkPipelineLayoutCreateInfo plInfo{};
    plInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    plInfo.setLayoutCount = 1;
    plInfo.pSetLayouts = &vkCtx.raycastDescSetLayout;
    plInfo.pushConstantRangeCount = 1;
    plInfo.pPushConstantRanges = &pushRange;
    TAVRIN_VK_CHECK(vkCreatePipelineLayout(vkCtx.device, &plInfo, nullptr, &vkCtx.raycastPipelineLayout));

    const auto program = raycastProgram();
    VkShaderModuleCreateInfo smInfo{};
    smInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    smInfo.codeSize = program.size_bytes();
    smInfo.pCode = program.data();
    VkShaderModule module = VK_NULL_HANDLE;
    TAVRIN_VK_CHECK(vkCreateShaderModule(vkCtx.device, &smInfo, nullptr, &module));

    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = vkCtx.raycastPipelineLayout;
    const VkResult pipelineResult =
        vkCreateComputePipelines(vkCtx.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vkCtx.raycastPipeline);
    vkDestroyShaderModule(vkCtx.device, module, nullptr);
    TAVRIN_VK_CHECK(pipelineResult);

    VkDescriptorPoolSize sizes[2]{};
    sizes[0].type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    sizes[0].descriptorCount = 2;  // the maze and the ghost block
    sizes[1].type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    sizes[1].descriptorCount = 1;
    VkDescriptorPoolCreateInfo dpInfo{};
    dpInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dpInfo.maxSets = 1;
    dpInfo.poolSizeCount = 2;
    dpInfo.pPoolSizes = sizes;
    TAVRIN_VK_CHECK(vkCreateDescriptorPool(vkCtx.device, &dpInfo, nullptr, &vkCtx.raycastDescPool));

    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = vkCtx.raycastDescPool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &vkCtx.raycastDescSetLayout;
    TAVRIN_VK_CHECK(vkAllocateDescriptorSets(vkCtx.device, &allocInfo, &vkCtx.raycastDescSet));
}

void bufferBarrier(VkCommandBuffer cmd, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                   VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

RaycastUploadRecord currentUploadRecord() {
    RaycastUploadRecord record;
    record.tileBufferSize = vkCtx.tileMapBuffer != VK_NULL_HANDLE ? vkCtx.tileMapBufferSize : 0;
    record.ghostBufferSize = vkCtx.ghostBuffer != VK_NULL_HANDLE ? vkCtx.ghostBufferSize : 0;
    record.uploadSliceSize = vkCtx.raycastUploadBuffer != VK_NULL_HANDLE ? vkCtx.raycastUploadSliceSize : 0;
    record.uploadedMap = vkCtx.uploadedMap;
    record.uploadedMapWidth = vkCtx.uploadedMapWidth;
    record.uploadedMapHeight = vkCtx.uploadedMapHeight;
    record.uploadedExploredRevision = vkCtx.uploadedExploredRevision;
    record.ghostWasVisible = vkCtx.ghostWasVisible;
    return record;
}

void storeUploadRecord(const RaycastUploadRecord& record) {
    vkCtx.tileMapBufferSize = record.tileBufferSize;
    vkCtx.ghostBufferSize = record.ghostBufferSize;
    vkCtx.raycastUploadSliceSize = record.uploadSliceSize;
    vkCtx.uploadedMap = record.uploadedMap;
    vkCtx.uploadedMapWidth = record.uploadedMapWidth;
    vkCtx.uploadedMapHeight = record.uploadedMapHeight;
    vkCtx.uploadedExploredRevision = record.uploadedExploredRevision;
    vkCtx.ghostWasVisible = record.ghostWasVisible;
}

RaycastUploadInputs uploadInputs(const RaycastView& view) {
    RaycastUploadInputs inputs;
    inputs.map = view.map;
    inputs.mapWidth = basementMapWidth;
    inputs.mapHeight = basementMapHeight;
    inputs.exploredRevision = view.exploredRevision;
    inputs.ghostWords = view.ghostBlock.size();
    inputs.ghostVisible = view.ghostVisible;
    return inputs;
}

void growUploadBuffer(std::uint64_t sliceSize) {
    if (vkCtx.mappedRaycastUpload != nullptr) {
        vkUnmapMemory(vkCtx.device, vkCtx.raycastUploadMemory);
        vkCtx.mappedRaycastUpload = nullptr;
    }
    if (vkCtx.raycastUploadBuffer != VK_NULL_HANDLE) vkDestroyBuffer(vkCtx.device, vkCtx.raycastUploadBuffer, nullptr);
    if (vkCtx.raycastUploadMemory != VK_NULL_HANDLE) vkFreeMemory(vkCtx.device, vkCtx.raycastUploadMemory, nullptr);
    vkCtx.raycastUploadBuffer = VK_NULL_HANDLE;
    vkCtx.raycastUploadMemory = VK_NULL_HANDLE;
    vkCtx.raycastUploadSliceSize = sliceSize;
    createVulkanBuffer(vulkanFramesInFlight * sliceSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                       vkCtx.raycastUploadBuffer, vkCtx.raycastUploadMemory);
    TAVRIN_VK_CHECK(
        vkMapMemory(vkCtx.device, vkCtx.raycastUploadMemory, 0, VK_WHOLE_SIZE, 0, &vkCtx.mappedRaycastUpload));
}

}  // namespace

void createVulkanRaycastPipeline() {
    try {
        buildRaycastPipeline();
        OutputDebugStringA("Vulkan raycast GPU pipeline created successfully\n");
    } catch (const std::exception& error) {
        // The dungeon view then takes the processor path; nothing else fails.
        const std::string text = std::string("Warning: Failed to create raycast pipeline: ") + error.what() + "\n";
        OutputDebugStringA(text.c_str());
        destroyRaycastPipelineObjects();
    }
}

void writeRaycastDescriptors() {
    if (vkCtx.raycastDescSet == VK_NULL_HANDLE || vkCtx.tileMapBuffer == VK_NULL_HANDLE) return;
    VkDescriptorBufferInfo tileInfo{};
    tileInfo.buffer = vkCtx.tileMapBuffer;
    tileInfo.offset = 0;
    tileInfo.range = vkCtx.tileMapBufferSize;
    VkDescriptorImageInfo imageInfo{};
    imageInfo.imageView = vkCtx.textureImageView;
    imageInfo.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkDescriptorBufferInfo ghostInfo{};
    ghostInfo.buffer = vkCtx.ghostBuffer;
    ghostInfo.offset = 0;
    ghostInfo.range = vkCtx.ghostBufferSize;
    VkWriteDescriptorSet writes[3]{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = vkCtx.raycastDescSet;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[0].pBufferInfo = &tileInfo;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    writes[1].pImageInfo = &imageInfo;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[2].pBufferInfo = &ghostInfo;
    const std::uint32_t count = vkCtx.ghostBuffer != VK_NULL_HANDLE ? 3 : 2;
    vkUpdateDescriptorSets(vkCtx.device, count, writes, 0, nullptr);
}

void uploadRaycastInputs(const RaycastView& view, VkCommandBuffer cmd) {
    const RaycastUploadInputs inputs = uploadInputs(view);
    RaycastUploadRecord record = currentUploadRecord();
    const RaycastUploadPlan plan = planRaycastUploads(record, inputs);
    if (plan.recordNothing) return;

    if (plan.waitIdle) TAVRIN_VK_CHECK(vkDeviceWaitIdle(vkCtx.device));
    if (plan.recreateTileBuffer) recreateDeviceBuffer(raycastTileBlockBytes, vkCtx.tileMapBuffer, vkCtx.tileMapMemory);
    if (plan.recreateGhostBuffer) recreateDeviceBuffer(plan.ghostBytes, vkCtx.ghostBuffer, vkCtx.ghostMemory);
    if (plan.recreateUploadBuffer) growUploadBuffer(plan.uploadSliceSize);
    if (plan.descriptorsDirty) vkCtx.raycastDescriptorsDirty = true;

    const std::uint64_t offset = vkCtx.currentFrame * plan.uploadSliceSize;
    auto* slice = static_cast<std::uint8_t*>(vkCtx.mappedRaycastUpload) + offset;
    if (plan.uploadTiles) {
        const auto* maze = reinterpret_cast<const std::uint8_t*>(view.map->data());
        writeRaycastTileBlock({slice, raycastTileBlockBytes}, {maze, raycastMazeBytes}, view.exploredMap);
    }
    writeRaycastGhostBlock({slice + raycastTileBlockBytes, plan.ghostBytes}, view.ghostBlock);

    // Earlier frames' program runs read the device buffers: they come first.
    bufferBarrier(cmd, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT);
    if (plan.uploadTiles) {
        const VkBufferCopy tiles{offset, 0, raycastTileBlockBytes};
        vkCmdCopyBuffer(cmd, vkCtx.raycastUploadBuffer, vkCtx.tileMapBuffer, 1, &tiles);
    }
    const VkBufferCopy ghost{offset + raycastTileBlockBytes, 0, plan.ghostBytes};
    vkCmdCopyBuffer(cmd, vkCtx.raycastUploadBuffer, vkCtx.ghostBuffer, 1, &ghost);
    bufferBarrier(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);

    noteRaycastUploads(record, plan, inputs);
    storeUploadRecord(record);
}

void renderVulkanRaycast(const PresentTarget& target, const RaycastView& view) {
    // Without the raycast program the dungeon view is drawn on the processor;
    // until that renderer is part of the program such a frame shows nothing.
    if (vkCtx.raycastPipeline == VK_NULL_HANDLE) return;
    if (view.map == nullptr) return;
    RaycastConstants constants = view.constants;
    constants.screenWidth = vkCtx.textureWidth;
    constants.screenHeight = vkCtx.textureHeight;
    if (!acquireVulkanImage(target)) return;

    const std::uint32_t frame = vkCtx.currentFrame;
    const std::uint32_t i = vkCtx.imageIndex;
    const VkCommandBuffer cmdBuf = vkCtx.commandBuffers[frame];
    const VkImage swapchainImage = vkCtx.swapchainImages[i];
    const std::uint32_t w = vkCtx.textureWidth;
    const std::uint32_t h = vkCtx.textureHeight;

    TAVRIN_VK_CHECK(vkResetCommandBuffer(cmdBuf, 0));
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    TAVRIN_VK_CHECK(vkBeginCommandBuffer(cmdBuf, &beginInfo));

    uploadRaycastInputs(view, cmdBuf);
    if (vkCtx.raycastDescriptorsDirty) {
        writeRaycastDescriptors();
        vkCtx.raycastDescriptorsDirty = false;
    }

    if (vkCtx.textureLayout != VK_IMAGE_LAYOUT_GENERAL) {
        const bool afterCopy = vkCtx.textureLayout == VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        imageBarrier(cmdBuf, vkCtx.textureImage, vkCtx.textureLayout, VK_IMAGE_LAYOUT_GENERAL,
                     afterCopy ? VK_ACCESS_TRANSFER_READ_BIT : 0, VK_ACCESS_SHADER_WRITE_BIT,
                     afterCopy ? VK_PIPELINE_STAGE_TRANSFER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        vkCtx.textureLayout = VK_IMAGE_LAYOUT_GENERAL;
    }
    vkCmdBindPipeline(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, vkCtx.raycastPipeline);
    vkCmdBindDescriptorSets(cmdBuf, VK_PIPELINE_BIND_POINT_COMPUTE, vkCtx.raycastPipelineLayout, 0, 1,
                            &vkCtx.raycastDescSet, 0, nullptr);
    vkCmdPushConstants(cmdBuf, vkCtx.raycastPipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof constants,
                       &constants);
    vkCmdDispatch(cmdBuf, vulkanGroupCount(w), vulkanGroupCount(h), 1);
    imageBarrier(cmdBuf, vkCtx.textureImage, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                 VK_PIPELINE_STAGE_TRANSFER_BIT);
    vkCtx.textureLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;

    // The submission waits for the image-available semaphore at the transfer
    // stage; the swap-chain image's transition starts at that stage, so it is
    // chained to the wait and cannot run before the image is released to us.
    imageBarrier(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkExtent2D extent = vkCtx.swapchainExtent;
    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.srcOffsets[0] = {0, 0, 0};
    blit.srcOffsets[1] = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstOffsets[0] = {0, 0, 0};
    blit.dstOffsets[1] = {static_cast<std::int32_t>(extent.width), static_cast<std::int32_t>(extent.height), 1};
    vkCmdBlitImage(cmdBuf, vkCtx.textureImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, swapchainImage,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    imageBarrier(cmdBuf, swapchainImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                 VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    TAVRIN_VK_CHECK(vkEndCommandBuffer(cmdBuf));

    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.waitSemaphoreCount = 1;
    submitInfo.pWaitSemaphores = &vkCtx.imageAvailableSemaphores[frame];
    submitInfo.pWaitDstStageMask = &waitStage;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &cmdBuf;
    submitInfo.signalSemaphoreCount = 1;
    submitInfo.pSignalSemaphores = &vkCtx.renderFinishedSemaphores[i];
    TAVRIN_VK_CHECK(vkResetFences(vkCtx.device, 1, &vkCtx.inFlightFences[frame]));
    TAVRIN_VK_CHECK(vkQueueSubmit(vkCtx.graphicsQueue, 1, &submitInfo, vkCtx.inFlightFences[frame]));

    VkPresentInfoKHR presentInfo{};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &vkCtx.renderFinishedSemaphores[i];
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vkCtx.swapchain;
    presentInfo.pImageIndices = &i;
    checkPresentResult(vkQueuePresentKHR(vkCtx.graphicsQueue, &presentInfo));
    vkCtx.currentFrame = (vkCtx.currentFrame + 1) % vulkanFramesInFlight;
    if (vkCtx.swapchainOutdated) {
        resizeVulkanRenderer(target, clientSize(target.clientWidth), clientSize(target.clientHeight));
    }
}

}  // namespace tavrin
