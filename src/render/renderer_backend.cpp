#include "render/renderer_backend.h"

namespace tavrin {

float presentScale = 1.0f;

float presentScaleFor(std::int32_t clientWidth, bool raycastActive) {
    if (raycastActive) return 1.0f;
    return static_cast<float>(clientWidth) / 640.0f;
}

const RendererOperations* rendererOperations(const RendererBackendTable& table, RendererBackend backend) {
    const auto index = static_cast<std::int32_t>(backend);
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

bool rendererBackendAvailable(const RendererBackendTable& table, RendererBackend backend) {
    const RendererOperations* operations = rendererOperations(table, backend);
    return operations != nullptr && operations->initialise != nullptr && operations->presentFrame != nullptr &&
           operations->shutdown != nullptr;
}

}  // namespace tavrin
