#pragma once
// vkCtx: everything the Vulkan back end holds between frames. Default
// constructed at program start and assigned a default record again by
// shutdown; its destructor frees only its vectors, never Vulkan objects
// (shutdownVulkanRenderer releases those).

#include <array>
#include <cstdint>
#include <vector>

#include "render/vulkan/vulkan_api.h"

namespace tavrin {

inline constexpr std::uint32_t vulkanFramesInFlight = 2;

struct VulkanContext {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> swapchainImages;
    VkFormat swapchainFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D swapchainExtent{0, 0};
    VkSemaphore imageAvailableSemaphores[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    std::vector<VkSemaphore> renderFinishedSemaphores;  // one per swap-chain image
    VkFence inFlightFences[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkCommandBuffer commandBuffers[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    std::uint32_t currentFrame = 0;
    std::uint32_t imageIndex = 0;
    bool swapchainOutdated = false;
    VkPhysicalDeviceMemoryProperties memoryProperties{};

    // Texture set: the storage image every picture passes through.
    VkImage textureImage = VK_NULL_HANDLE;
    VkDeviceMemory textureImageMemory = VK_NULL_HANDLE;
    VkImageView textureImageView = VK_NULL_HANDLE;
    VkBuffer stagingBuffer = VK_NULL_HANDLE;
    VkDeviceMemory stagingBufferMemory = VK_NULL_HANDLE;
    void* mappedStagingData = nullptr;
    std::uint64_t stagingRowPitch = 0;
    VkImageLayout textureLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::uint32_t queueFamilyIndex = 0;
    std::array<std::vector<std::uint8_t>, vulkanFramesInFlight> previousFrames;
    std::array<bool, vulkanFramesInFlight> forceFullUpload{true, true};
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
    std::vector<VkBufferImageCopy> copyRegions;

    // RGB24-to-image conversion pipeline and its input buffer.
    VkDescriptorSetLayout computeDescSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout computePipelineLayout = VK_NULL_HANDLE;
    VkPipeline computePipeline = VK_NULL_HANDLE;
    VkDescriptorPool computeDescPool = VK_NULL_HANDLE;
    VkDescriptorSet computeDescSets[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkBuffer rgbInputBuffer = VK_NULL_HANDLE;
    VkDeviceMemory rgbInputBufferMemory = VK_NULL_HANDLE;
    void* mappedRGBInput = nullptr;
    std::uint64_t rgbInputSize = 0;
    std::uint64_t rgbInputSliceSize = 0;
    bool computeUpload = false;

    // Raycast pipeline and its inputs (filled by the dungeon view's GPU path).
    VkDescriptorSetLayout raycastDescSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout raycastPipelineLayout = VK_NULL_HANDLE;
    VkPipeline raycastPipeline = VK_NULL_HANDLE;
    VkDescriptorPool raycastDescPool = VK_NULL_HANDLE;
    VkDescriptorSet raycastDescSet = VK_NULL_HANDLE;
    VkBuffer tileMapBuffer = VK_NULL_HANDLE;
    VkDeviceMemory tileMapMemory = VK_NULL_HANDLE;
    std::uint64_t tileMapBufferSize = 0;
    std::int32_t uploadedMapWidth = 0;
    std::int32_t uploadedMapHeight = 0;
    std::uint64_t uploadedExploredRevision = 0;
    VkBuffer raycastUploadBuffer = VK_NULL_HANDLE;
    VkDeviceMemory raycastUploadMemory = VK_NULL_HANDLE;
    void* mappedRaycastUpload = nullptr;
    std::uint64_t raycastUploadSliceSize = 0;
    const void* uploadedMap = nullptr;  // identity only
    bool ghostWasVisible = false;
    VkBuffer ghostBuffer = VK_NULL_HANDLE;
    VkDeviceMemory ghostMemory = VK_NULL_HANDLE;
    std::uint64_t ghostBufferSize = 0;
    bool raycastDescriptorsDirty = true;
};

extern VulkanContext vkCtx;

}  // namespace tavrin
