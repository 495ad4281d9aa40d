// The Vulkan back end's operations as the engine calls them: no arguments,
// everything read from the engine's state and the main window.

#include "render/view_picture.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_entry.h"
#include "engine/engine_state.h"
#include "engine/win32/main_window.h"

namespace tavrin {
namespace {

VulkanHost engineHost() {
    return VulkanHost{mainWindow, engineState.clientWidth, engineState.clientHeight, engineState.raycast.active};
}

}  // namespace

void initVulkanRenderer() { initVulkanRendererFor(engineHost()); }

void renderVulkanFrame() {
    const PresentedFrame picture = currentViewPicture();
    if (picture.empty()) return;  // no view video, or one without frames
    presentVulkanPicture(engineHost(), picture);
}

void resizeVulkanRenderer(std::uint32_t width, std::uint32_t height) {
    resizeVulkanRendererFor(engineHost(), width, height);
}

}  // namespace tavrin
