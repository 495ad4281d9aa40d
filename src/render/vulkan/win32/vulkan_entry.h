#pragma once
// The Vulkan back end's record of operations, over the one process-wide
// context record `vkCtx`.

#include <cstdint>

#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_context.h"

namespace tavrin {

// Default constructed at program start; shutdown returns it to that state.
extern VulkanContext vkCtx;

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
