// The native build presents nothing: it has no window and no GPU back end, so
// both records are empty. Tests of the engine's portable logic link against
// this table.

#include "render/renderer_backend.h"

namespace tavrin {

const RendererBackendTable rendererBackends{};

}  // namespace tavrin
