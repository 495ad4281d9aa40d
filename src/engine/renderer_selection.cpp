#include "engine/renderer_selection.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/ascii.h"
#include "core/config.h"
#include "core/log.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_state.h"
#include "engine/view_picture.h"

namespace tavrin {

const RendererBackendTable* engineRendererTable = &rendererBackends;
RendererBackend rendererBackend = RendererBackend::Vulkan;
bool rendererReady = false;
void* rendererWindow = nullptr;

std::string_view rendererName(RendererBackend backend) {
    return backend == RendererBackend::DirectX ? "DirectX" : "Vulkan";
}

RendererBackend selectRendererBackend() {
    return asciiUpper(configString("renderer", "Vulkan")) == "DIRECTX" ? RendererBackend::DirectX
                                                                        : RendererBackend::Vulkan;
}

PresentTarget enginePresentTarget() {
    return PresentTarget{rendererWindow, engineState.clientWidth, engineState.clientHeight, engineState.raycast.active};
}

namespace {

const RendererOperations& operationsOf(RendererBackend backend) {
    static const RendererOperations none{};
    if (engineRendererTable == nullptr) return none;
    return (*engineRendererTable)[backend == RendererBackend::DirectX ? 1 : 0];
}

void shutdown(RendererBackend backend) {
    if (const auto operation = operationsOf(backend).shutdown) operation();
}

}  // namespace

bool rendererUsable(RendererBackend backend) {
    return engineRendererTable != nullptr &&
           rendererBackendAvailable(*engineRendererTable,
                                    backend == RendererBackend::DirectX ? RendererBackend::DirectX : RendererBackend::Vulkan);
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
    const auto initialise = operationsOf(rendererBackend).initialise;
    if (rendererReady || initialise == nullptr) return;
    initialise(enginePresentTarget());
    rendererReady = true;
}

namespace {

void warn(const std::string& text) {
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    appendLog("ENGINE", text);
}

// Shuts down a back end whose initialise failed; its own errors add nothing.
void shutdownQuietly(RendererBackend backend) {
    try {
        shutdown(backend);
    } catch (const std::exception&) {
    }
}

}  // namespace

void startRenderer(RendererBackend wanted) {
    rendererBackend = wanted;
    std::exception_ptr wantedError;
    std::string wantedMessage;
    try {
        initialiseActiveRenderer();
        return;
    } catch (const std::exception& error) {
        wantedError = std::current_exception();
        wantedMessage = error.what();
    }
    shutdownQuietly(wanted);
    const RendererBackend other = wanted == RendererBackend::DirectX ? RendererBackend::Vulkan : RendererBackend::DirectX;
    if (!rendererUsable(other)) std::rethrow_exception(wantedError);
    rendererBackend = other;
    try {
        initialiseActiveRenderer();
    } catch (const std::exception& otherError) {
        shutdownQuietly(other);
        warn(fmt::format("Failed to start the {} renderer: {}", rendererName(other), otherError.what()));
        rendererBackend = wanted;
        std::rethrow_exception(wantedError);
    }
    warn(fmt::format("Failed to start the {} renderer: {}; using {}", rendererName(wanted), wantedMessage,
                     rendererName(other)));
    if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(other));
}

void shutdownActiveRenderer() {
    if (!rendererReady) return;
    rendererReady = false;
    shutdown(rendererBackend);
}

void renderActiveView() {
    if (!rendererReady) return;
    const RendererOperations& operations = operationsOf(rendererBackend);
    if (engineState.raycast.active) {
        if (operations.presentRaycast != nullptr) operations.presentRaycast(enginePresentTarget(), currentRaycastView());
    } else if (operations.presentFrame != nullptr) {
        if (dungeonHooks.restoreWindowTitle != nullptr) dungeonHooks.restoreWindowTitle();
        operations.presentFrame(enginePresentTarget(), currentViewPicture());
    }
}

void resizeActiveRenderer(std::uint32_t width, std::uint32_t height) {
    // A client area without pixels (a window being built, torn down or
    // squeezed) has nothing to size the swap chain to; the next real size
    // does it.
    if (width == 0 || height == 0) return;
    if (const auto resize = operationsOf(rendererBackend).resize) resize(enginePresentTarget(), width, height);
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
            shutdown(wanted);
        } catch (const std::exception&) {
        }
        rendererBackend = previous;
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(previous));
        initialiseActiveRenderer();
    }
    engineState.redraw = true;
}

}  // namespace tavrin
