// The table of presentation back ends in the Windows build. Slots of back ends
// or operations not built yet stay empty; the engine checks before calling.

#include "render/renderer_backend.h"

namespace tavrin {

const RendererBackendTable rendererBackends{};
const std::array<RendererResizeFunction, rendererBackendCount> rendererResizeOperations{};

}  // namespace tavrin
