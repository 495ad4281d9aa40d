#pragma once
// The Vulkan column of the back-end table and its resize operation.

#include <cstdint>

namespace tavrin {

void initVulkanRenderer();
void renderVulkanFrame();
void shutdownVulkanRenderer();
void resizeVulkanRenderer(std::uint32_t width, std::uint32_t height);

}  // namespace tavrin
