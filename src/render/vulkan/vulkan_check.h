#pragma once
// The back end's error rule: a checked call that does not return VK_SUCCESS
// raises "Vulkan call failed: <the call as written> (VkResult=<n>)".

#include <string>
#include <string_view>

#include "render/vulkan/vulkan_api.h"

namespace tavrin {

std::string vulkanCallFailureText(std::string_view callText, VkResult result);

// Raises std::runtime_error with vulkanCallFailureText unless result is VK_SUCCESS.
void checkVulkanCall(VkResult result, std::string_view callText);

// The texts of the two failures that are not plain calls.
std::string vulkanAcquisitionFailureText(VkResult result);
std::string vulkanPresentationFailureText(VkResult result);

}  // namespace tavrin

// Checks a call and quotes it exactly as written at the call site. A call on
// a resource record passes checkVulkanCall the text its failure has always
// carried instead.
#define TAVRIN_VK_CHECK(call) ::tavrin::checkVulkanCall((call), #call)
