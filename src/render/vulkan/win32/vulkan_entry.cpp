#include "render/vulkan/win32/vulkan_entry.h"

#include "render/vulkan/win32/vulkan_backend.h"

namespace tavrin {

VulkanContext vkCtx;

void initVulkanRenderer(const PresentTarget& target) { initVulkanRenderer(vkCtx, target); }

void renderVulkanFrame(const PresentTarget& target, PresentedFrame frame) { renderVulkanFrame(vkCtx, target, frame); }

void renderVulkanRaycast(const PresentTarget& target, const RaycastView& view) {
    renderVulkanRaycast(vkCtx, target, view);
}

void resizeVulkanRenderer(const PresentTarget& target, std::uint32_t width, std::uint32_t height) {
    resizeVulkanRenderer(vkCtx, target, width, height);
}

void shutdownVulkanRenderer() { shutdownVulkanRenderer(vkCtx); }

}  // namespace tavrin
