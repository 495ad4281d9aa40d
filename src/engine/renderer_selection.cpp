#include "engine/renderer_selection.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/config.h"
#include "core/log.h"
#include "engine/engine_state.h"

namespace tavrin {

const RendererOperationTable* engineRendererTable = nullptr;
RendererBackend rendererBackend = rendererVulkan;
bool rendererReady = false;

std::string_view rendererName(RendererBackend backend) {
    return backend == rendererDirectX ? "DirectX" : "Vulkan";
}

RendererBackend selectRendererBackend() {
    std::string name = configString("renderer", "Vulkan");
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name == "DIRECTX" ? rendererDirectX : rendererVulkan;
}

namespace {

void runOperation(RendererOperationRow row) {
    if (engineRendererTable == nullptr) return;
    const RendererOperation operation = (*engineRendererTable)[row][rendererBackend == rendererDirectX ? 1 : 0];
    if (operation != nullptr) operation();
}

}  // namespace

void initialiseActiveRenderer() {
    if (rendererReady || engineRendererTable == nullptr) return;
    runOperation(rendererInitialise);
    rendererReady = true;
}

void shutdownActiveRenderer() {
    if (!rendererReady) return;
    rendererReady = false;
    runOperation(rendererShutdown);
}

void renderActiveView() {
    if (!rendererReady) return;
    runOperation(engineState.raycast.active ? rendererPresentRaycast : rendererPresentFrame);
}

void switchRendererBackend() {
    const RendererBackend wanted = selectRendererBackend();
    if (!rendererReady || wanted == rendererBackend) return;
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
            const RendererOperation shutdown = (*engineRendererTable)[rendererShutdown][wanted];
            if (shutdown != nullptr) shutdown();
        } catch (const std::exception&) {
        }
        rendererBackend = previous;
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(previous));
        initialiseActiveRenderer();
    }
    engineState.redraw = true;
}

}  // namespace tavrin
