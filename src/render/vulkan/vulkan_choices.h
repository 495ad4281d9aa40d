#pragma once
// The decisions of the Vulkan back end's set-up that depend only on what the
// device and the surface report: device score, surface format, swap-chain
// extent, image count, composite alpha, buffer slices and memory types.
// The Windows adapter gathers the facts and applies the answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "render/vulkan/vulkan_api.h"

namespace tavrin {

// What scoring needs to know of a physical device.
struct VulkanDeviceFacts {
    bool presentableQueue = false;      // a graphics+compute family that can present to the surface
    bool swapchainExtension = false;    // lists exactly "VK_KHR_swapchain"
    VkFormatFeatureFlags rgbaOptimalFeatures = 0;  // optimal tiling of R8G8B8A8_UNORM
    std::uint32_t vendorId = 0;
    VkPhysicalDeviceType deviceType = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    std::uint32_t maxImageDimension2D = 0;
    VkPhysicalDeviceMemoryProperties memory{};
};

// A device of the CPU type is a software renderer (Mesa's llvmpipe, SwiftShader).
bool vulkanSoftwareDevice(VkPhysicalDeviceType type);

// 0 for an unusable device; larger is better (see the Windows adapter's
// scoreVulkanDevice).
std::uint64_t scoreVulkanDeviceFacts(const VulkanDeviceFacts& facts);

// Walks the surface's formats in order; blitTarget tells whether a format's
// optimal tiling can be a blit destination. nullopt when nothing qualifies.
std::optional<VkSurfaceFormatKHR> chooseVulkanSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats,
                                                            const std::function<bool(VkFormat)>& blitTarget);

// The surface's current extent, or the client size clamped into the allowed
// range when the surface leaves the choice to the swap chain.
VkExtent2D chooseVulkanSwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, std::uint32_t clientWidth,
                                       std::uint32_t clientHeight);

std::uint32_t chooseVulkanImageCount(const VkSurfaceCapabilitiesKHR& caps);
VkCompositeAlphaFlagBitsKHR chooseVulkanCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps);

// A slice size rounded up to max(4, minimum storage-buffer offset alignment).
std::uint64_t alignedVulkanSliceSize(std::uint64_t bytes, VkDeviceSize minStorageBufferOffsetAlignment);

// Lowest memory type allowed by typeBits whose flags include required.
std::optional<std::uint32_t> findVulkanMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                                       std::uint32_t typeBits, VkMemoryPropertyFlags required);

// Workgroups of 8 along one axis.
inline std::uint32_t vulkanGroupCount(std::uint32_t size) { return (size + 7) / 8; }

// The texture is copied instead of blitted when it matches the swap-chain
// image in size and channel order.
bool vulkanFrameNeedsBlit(VkExtent2D image, std::uint32_t textureWidth, std::uint32_t textureHeight,
                          VkFormat swapchainFormat);

}  // namespace tavrin
