#pragma once
// The Vulkan back end's record of operations (vulkan_device.cpp and
// vulkan_present.cpp define them).

#include <cstdint>

#include "render/renderer_backend.h"

namespace tavrin {

void initVulkanRenderer(const PresentTarget& target);
void renderVulkanFrame(const PresentTarget& target, PresentedFrame frame);
void resizeVulkanRenderer(const PresentTarget& target, std::uint32_t width, std::uint32_t height);
void shutdownVulkanRenderer();

inline constexpr RendererOperations vulkanRenderer{
    .initialise = initVulkanRenderer,
    .presentRaycast = nullptr,  // the dungeon view's Vulkan path is not built yet
    .presentFrame = renderVulkanFrame,
    .resize = resizeVulkanRenderer,
    .shutdown = shutdownVulkanRenderer,
};

}  // namespace tavrin
