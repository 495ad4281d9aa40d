// The back ends of the Windows build.

#include "render/renderer_backend.h"
#include "render/d3d11/win32/d3d11_entry.h"
#include "render/vulkan/win32/vulkan_entry.h"

namespace tavrin {

const RendererBackendTable rendererBackends{vulkanRenderer, d3d11Renderer};

}  // namespace tavrin
