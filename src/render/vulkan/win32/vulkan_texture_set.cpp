// The texture set: the storage image every picture passes through, the RGB24
// input buffer that feeds it (one slice per frame in flight) and the compute
// program that converts one into the other.

#include "render/changed_rows.h"
#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_program_layout.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"

namespace tavrin {
namespace {

// R8G8B8A8_UNORM, device-local, usable as a storage image and as the source
// and destination of transfers.
void createTexture(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height) {
    createVulkanImage(vkCtx.device, vkCtx.memoryProperties, width, height, VK_FORMAT_R8G8B8A8_UNORM,
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, vkCtx.texture);
}

// Host-visible, coherent and mapped for its whole life.
void createRgbInputBuffer(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height) {
    destroyVulkanBuffer(vkCtx.device, vkCtx.rgbInput);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vkCtx.physicalDevice, &properties);
    vkCtx.rgbInputSize = std::uint64_t{width} * height * 3;
    vkCtx.rgbInputSliceSize =
        alignedVulkanSliceSize(vkCtx.rgbInputSize, properties.limits.minStorageBufferOffsetAlignment);

    createMappedVulkanBuffer(
        vkCtx.device, vkCtx.memoryProperties, vulkanFramesInFlight * vkCtx.rgbInputSliceSize,
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
        "vkMapMemory(vkCtx.device, vkCtx.rgbInputBufferMemory, 0, VK_WHOLE_SIZE, 0, &vkCtx.mappedRGBInput)", vkCtx.rgbInput);
}

void writeRgbToImageDescriptors(VulkanContext& vkCtx) {
    const VulkanComputeProgram& program = vkCtx.rgbToImage;
    if (program.descriptorSets[0] == VK_NULL_HANDLE) return;
    for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
        VkDescriptorBufferInfo bufferInfo{};
        bufferInfo.buffer = vkCtx.rgbInput.buffer;
        bufferInfo.offset = i * vkCtx.rgbInputSliceSize;
        bufferInfo.range = vkCtx.rgbInputSize;
        VkDescriptorImageInfo imageInfo{};
        imageInfo.imageView = vkCtx.texture.view;
        imageInfo.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        const VkWriteDescriptorSet writes[2] = {vulkanStorageBufferWrite(program.descriptorSets[i], 0, bufferInfo),
                                                vulkanStorageImageWrite(program.descriptorSets[i], 1, imageInfo)};
        vkUpdateDescriptorSets(vkCtx.device, 2, writes, 0, nullptr);
    }
}

// Binding 0 the RGB24 bytes, binding 1 the texture; push constants width and
// height.
void createRgbToImageProgram(VulkanContext& vkCtx) {
    createVulkanComputeProgram(vkCtx.device, rgbToImageProgramBindings, sizeof(RgbToImageConstants),
                               rgbToImageProgram(), vulkanFramesInFlight, vkCtx.rgbToImage);
}

void createVulkanTextureSet(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height) {
    createTexture(vkCtx, width, height);
    createRgbInputBuffer(vkCtx, width, height);
    if (vkCtx.rgbToImage.descriptorSets[0] == VK_NULL_HANDLE) {
        // Whatever an earlier, failed attempt left goes first.
        destroyVulkanComputeProgram(vkCtx.device, vkCtx.rgbToImage);
        createRgbToImageProgram(vkCtx);
    }
    writeRgbToImageDescriptors(vkCtx);
    // A raycast program that failed before is tried again at every rebuild.
    if (vkCtx.raycast.pipeline == VK_NULL_HANDLE) createVulkanRaycastPipeline(vkCtx);

    for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
        bool force = false;
        resetPreviousFrame(vkCtx.previousFrames[i], force, static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height));
        vkCtx.forceFullUpload[i] = force;
    }
    vkCtx.raycastDescriptorsDirty = true;  // the raycast set names the old texture
}

}  // namespace

void recreateVulkanTextureSet(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    if (vkCtx.texture.image != VK_NULL_HANDLE) TAVRIN_VK_CHECK(vkDeviceWaitIdle(vkCtx.device));
    destroyVulkanImage(vkCtx.device, vkCtx.texture);
    destroyVulkanBuffer(vkCtx.device, vkCtx.raycastStaging);
    createVulkanTextureSet(vkCtx, width, height);
}

void destroyVulkanTextureSet(VulkanContext& vkCtx) {
    destroyVulkanBuffer(vkCtx.device, vkCtx.raycastStaging);
    destroyVulkanBuffer(vkCtx.device, vkCtx.rgbInput);
    destroyVulkanComputeProgram(vkCtx.device, vkCtx.rgbToImage);
    destroyVulkanImage(vkCtx.device, vkCtx.texture);
}

}  // namespace tavrin
