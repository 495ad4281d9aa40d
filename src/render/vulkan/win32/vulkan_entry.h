#pragma once
// The Vulkan back end's record of operations (vulkan_device.cpp,
// vulkan_present.cpp and vulkan_raycast.cpp define them).

#include <cstdint>

#include "render/renderer_backend.h"

namespace tavrin {

void initVulkanRenderer(const PresentTarget& target);
void renderVulkanFrame(const PresentTarget& target, PresentedFrame frame);
void renderVulkanRaycast(const PresentTarget& target, const RaycastView& view);
void resizeVulkanRenderer(const PresentTarget& target, std::uint32_t width, std::uint32_t height);
void shutdownVulkanRenderer();

inline constexpr RendererOperations vulkanRenderer{
    .initialise = initVulkanRenderer,
    .presentRaycast = renderVulkanRaycast,
    .presentFrame = renderVulkanFrame,
    .resize = resizeVulkanRenderer,
    .shutdown = shutdownVulkanRenderer,
};

}  // namespace tavrin
