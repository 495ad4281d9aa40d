#include "engine/renderer_selection.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/config.h"
#include "core/log.h"
#include "engine/engine_state.h"
#include "core/ascii.h"

namespace tavrin {

const RendererBackendTable* engineRendererTable = &rendererBackends;
RendererBackend rendererBackend = RendererBackend::Vulkan;
bool rendererReady = false;

std::string_view rendererName(RendererBackend backend) {
    return backend == RendererBackend::DirectX ? "DirectX" : "Vulkan";
}

RendererBackend selectRendererBackend() {
    return asciiUpper(configString("renderer", "Vulkan")) == "DIRECTX" ? RendererBackend::DirectX
                                                                        : RendererBackend::Vulkan;
}

namespace {

RendererOperationFunction operationOf(RendererOperation row, RendererBackend backend) {
    if (engineRendererTable == nullptr) return nullptr;
    return (*engineRendererTable)[static_cast<std::size_t>(row)][backend == RendererBackend::DirectX ? 1 : 0];
}

void runOperation(RendererOperation row) {
    if (const RendererOperationFunction operation = operationOf(row, rendererBackend)) operation();
}

}  // namespace

bool rendererUsable(RendererBackend backend) {
    return operationOf(RendererOperation::initialise, backend) != nullptr &&
           operationOf(RendererOperation::presentFrame, backend) != nullptr &&
           operationOf(RendererOperation::shutdown, backend) != nullptr;
}

RendererBackend usableRendererBackend(RendererBackend wanted) {
    const RendererBackend other = wanted == RendererBackend::DirectX ? RendererBackend::Vulkan : RendererBackend::DirectX;
    if (rendererUsable(wanted) || !rendererUsable(other)) return wanted;
    const std::string text = fmt::format("The {} renderer is not available in this build; using {}",
                                         rendererName(wanted), rendererName(other));
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    appendLog("ENGINE", text);
    return other;
}

void initialiseActiveRenderer() {
    const RendererOperationFunction initialise = operationOf(RendererOperation::initialise, rendererBackend);
    if (rendererReady || initialise == nullptr) return;
    initialise();
    rendererReady = true;
}

void shutdownActiveRenderer() {
    if (!rendererReady) return;
    rendererReady = false;
    runOperation(RendererOperation::shutdown);
}

void renderActiveView() {
    if (!rendererReady) return;
    runOperation(engineState.raycast.active ? RendererOperation::presentRaycast : RendererOperation::presentFrame);
}

void switchRendererBackend() {
    const RendererBackend wanted = selectRendererBackend();
    if (!rendererReady || wanted == rendererBackend) return;
    if (!rendererUsable(wanted)) {
        const std::string text = fmt::format("The {} renderer is not available in this build; staying with {}",
                                             rendererName(wanted), rendererName(rendererBackend));
        std::fprintf(stderr, "WARNING: %s\n", text.c_str());
        appendLog("ENGINE", text);
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(rendererBackend));
        return;
    }
    const RendererBackend previous = rendererBackend;
    shutdownActiveRenderer();
    rendererBackend = wanted;
    try {
        initialiseActiveRenderer();
    } catch (const std::exception& error) {
        const std::string text = fmt::format("Failed to switch the renderer to {}: {}; staying with {}",
                                             rendererName(wanted), error.what(), rendererName(previous));
        std::fprintf(stderr, "WARNING: %s\n", text.c_str());
        appendLog("ENGINE", text);
        // A failed initialise may have left part of the new back end behind.
        try {
            if (const RendererOperationFunction shutdown = operationOf(RendererOperation::shutdown, wanted)) shutdown();
        } catch (const std::exception&) {
        }
        rendererBackend = previous;
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(previous));
        initialiseActiveRenderer();
    }
    engineState.redraw = true;
}

}  // namespace tavrin
