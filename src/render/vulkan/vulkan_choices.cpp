#include "render/vulkan/vulkan_choices.h"

#include <algorithm>

namespace tavrin {

bool vulkanSoftwareDevice(VkPhysicalDeviceType type) { return type == VK_PHYSICAL_DEVICE_TYPE_CPU; }

std::uint64_t scoreVulkanDeviceFacts(const VulkanDeviceFacts& facts) {
    constexpr VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT;
    const bool imageCapable = (facts.rgbaOptimalFeatures & needed) == needed;
    if (!facts.presentableQueue || !facts.swapchainExtension || !imageCapable) return 0;

    std::uint64_t local = 0;
    const std::uint32_t heapCount = std::min<std::uint32_t>(facts.memory.memoryHeapCount, VK_MAX_MEMORY_HEAPS);
    for (std::uint32_t i = 0; i < heapCount; ++i) {
        if (facts.memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) local += facts.memory.memoryHeaps[i].size;
    }
    std::uint64_t score = (local >> 20) * 1000000ull + facts.maxImageDimension2D;
    if (facts.vendorId == 0x10DE) score += 4000000000000ull;
    if (facts.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
        score += 2000000000000ull;
    } else if (facts.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU) {
        score += 100000000000ull;
    }
    return score;
}

std::optional<VkSurfaceFormatKHR> chooseVulkanSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats,
                                                            const std::function<bool(VkFormat)>& blitTarget) {
    std::optional<VkSurfaceFormatKHR> chosen;
    for (VkSurfaceFormatKHR entry : formats) {
        // A surface with no preference reports UNDEFINED: take the usual BGRA.
        if (entry.format == VK_FORMAT_UNDEFINED) entry.format = VK_FORMAT_B8G8R8A8_UNORM;
        const bool unorm = entry.format == VK_FORMAT_B8G8R8A8_UNORM || entry.format == VK_FORMAT_R8G8B8A8_UNORM;
        if (!unorm || !blitTarget(entry.format)) continue;
        chosen = entry;
        if (entry.format == VK_FORMAT_B8G8R8A8_UNORM && entry.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) break;
    }
    return chosen;
}

VkExtent2D chooseVulkanSwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, std::uint32_t clientWidth,
                                       std::uint32_t clientHeight) {
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    // max before min: a surface reporting min > max still gets its minimum.
    const auto clampInto = [](std::uint32_t value, std::uint32_t low, std::uint32_t high) {
        return std::max(low, std::min(value, high));
    };
    return VkExtent2D{clampInto(clientWidth, caps.minImageExtent.width, caps.maxImageExtent.width),
                      clampInto(clientHeight, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

std::uint32_t chooseVulkanImageCount(const VkSurfaceCapabilitiesKHR& caps) {
    std::uint32_t count = std::max<std::uint32_t>(2, caps.minImageCount);
    if (caps.maxImageCount != 0 && count > caps.maxImageCount) count = caps.maxImageCount;
    return count;
}

VkCompositeAlphaFlagBitsKHR chooseVulkanCompositeAlpha(const VkSurfaceCapabilitiesKHR& caps) {
    for (const VkCompositeAlphaFlagBitsKHR mode :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR}) {
        if (caps.supportedCompositeAlpha & mode) return mode;
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

std::uint64_t alignedVulkanSliceSize(std::uint64_t bytes, VkDeviceSize minStorageBufferOffsetAlignment) {
    const std::uint64_t alignment = std::max<std::uint64_t>(4, minStorageBufferOffsetAlignment);
    return (bytes + alignment - 1) / alignment * alignment;
}

std::optional<std::uint32_t> findVulkanMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& memory,
                                                       std::uint32_t typeBits, VkMemoryPropertyFlags required) {
    const std::uint32_t count = std::min<std::uint32_t>(memory.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((typeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

bool vulkanFrameNeedsBlit(VkExtent2D image, std::uint32_t textureWidth, std::uint32_t textureHeight,
                          VkFormat swapchainFormat) {
    return !(image.width == textureWidth && image.height == textureHeight &&
             swapchainFormat == VK_FORMAT_R8G8B8A8_UNORM);
}

}  // namespace tavrin
