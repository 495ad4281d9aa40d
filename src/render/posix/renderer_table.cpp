// The native build presents nothing: it has no window and no GPU back end, so
// every entry of the table is empty. Tests of the engine's portable logic link
// against this table.

#include "render/renderer_backend.h"

namespace tavrin {

const RendererBackendTable rendererBackends{};
const std::array<RendererResizeFunction, rendererBackendCount> rendererResizeOperations{};

}  // namespace tavrin
