// The back ends of the Windows build. Operations not built yet stay empty and
// the engine never calls them: the Vulkan raycast presentation and the whole
// Direct3D 11 back end.

#include "render/renderer_backend.h"
#include "render/vulkan/win32/vulkan_entry.h"

namespace tavrin {

const RendererBackendTable rendererBackends{vulkanRenderer, RendererOperations{}};

}  // namespace tavrin
