#include "render/renderer_backend.h"

namespace tavrin {

float presentScale = 1.0f;

float presentScaleFor(std::int32_t clientWidth, bool raycastActive) {
    if (raycastActive) return 1.0f;
    return static_cast<float>(clientWidth) / 640.0f;
}

RendererOperationFunction rendererOperation(RendererOperation operation, RendererBackend backend) {
    const auto row = static_cast<std::size_t>(operation);
    const auto column = static_cast<std::int32_t>(backend);
    if (row >= rendererOperationCount || column < 0 || static_cast<std::size_t>(column) >= rendererBackendCount) {
        return nullptr;
    }
    return rendererBackends[row][static_cast<std::size_t>(column)];
}

RendererResizeFunction rendererResize(RendererBackend backend) {
    return backend == RendererBackend::DirectX ? rendererResizeOperations[1] : rendererResizeOperations[0];
}

bool rendererBackendAvailable(RendererBackend backend) {
    return rendererOperation(RendererOperation::initialise, backend) != nullptr &&
           rendererOperation(RendererOperation::presentFrame, backend) != nullptr &&
           rendererOperation(RendererOperation::shutdown, backend) != nullptr;
}

}  // namespace tavrin
