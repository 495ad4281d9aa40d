#include "render/vulkan/vulkan_check.h"

#include <stdexcept>

#include <fmt/format.h>

namespace tavrin {

std::string vulkanCallFailureText(std::string_view callText, VkResult result) {
    return fmt::format("Vulkan call failed: {} (VkResult={})", callText, static_cast<std::int32_t>(result));
}

void checkVulkanCall(VkResult result, std::string_view callText) {
    if (result != VK_SUCCESS) throw std::runtime_error(vulkanCallFailureText(callText, result));
}

std::string vulkanAcquisitionFailureText(VkResult result) {
    return fmt::format("Vulkan acquisition failed: {}", static_cast<std::int32_t>(result));
}

std::string vulkanPresentationFailureText(VkResult result) {
    return fmt::format("Vulkan presentation failed: {}", static_cast<std::int32_t>(result));
}

}  // namespace tavrin
