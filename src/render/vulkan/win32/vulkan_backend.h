#pragma once
// The Vulkan presentation back end: set-up, resize and shut-down of the device
// and swap chain (vulkan_device.cpp), the texture set with its buffers and
// compute pipelines (vulkan_texture_set.cpp) and the presentation of a frame
// (vulkan_present.cpp). All state lives in vkCtx; main thread only.
//
// The operations take what they read of the engine as a VulkanHost; the
// table entries (vulkan_entry.cpp) fill it from the engine state.

#include <windows.h>

#include <cstdint>

#include "render/presented_frame.h"
#include "render/vulkan/vulkan_api.h"

namespace tavrin {

struct VulkanHost {
    HWND window = nullptr;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    bool raycastActive = false;
};

// Device and swap chain.
void initVulkanRendererFor(const VulkanHost& host);
void resizeVulkanRendererFor(const VulkanHost& host, std::uint32_t width, std::uint32_t height);
void shutdownVulkanRenderer();
void createVulkanSwapchain(std::uint32_t width, std::uint32_t height);
std::uint64_t scoreVulkanDevice(VkPhysicalDevice physicalDevice);

// Texture set, buffers and pipelines.
void recreateVulkanTextureSet(std::uint32_t width, std::uint32_t height);
void destroyVulkanTextureSet();
void destroyStagingBuffer();
void destroyVulkanPipelines();
void createVulkanBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryFlags,
                        VkBuffer& buffer, VkDeviceMemory& memory);
void recreateDeviceBuffer(VkDeviceSize size, VkBuffer& buffer, VkDeviceMemory& memory);
std::uint32_t findVulkanMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required);

// Presentation.
void presentVulkanPicture(const VulkanHost& host, PresentedFrame picture);
bool acquireVulkanImage(const VulkanHost& host);
void submitVulkanFrame(const VulkanHost& host);
void checkPresentResult(VkResult result);

}  // namespace tavrin
