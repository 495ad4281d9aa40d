#include "engine/renderer_selection.h"

#include <cstdio>
#include <exception>
#include <string>

#include "core/ascii.h"
#include "core/config.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine/view_picture.h"

namespace tavrin {


std::string_view rendererName(RendererBackend backend) {
    return backend == RendererBackend::DirectX ? "DirectX" : "Vulkan";
}

RendererBackend selectRendererBackend() {
    return asciiUpper(configString("renderer", "Vulkan")) == "DIRECTX" ? RendererBackend::DirectX
                                                                        : RendererBackend::Vulkan;
}

PresentTarget enginePresentTarget(const EngineState& state) {
    return PresentTarget{state.window.rendererWindow, state.clientWidth, state.clientHeight, state.raycast.active};
}

namespace {

const RendererOperations& operationsOf(const EngineState& state, RendererBackend backend) {
    static const RendererOperations none{};
    if (state.window.rendererTable == nullptr) return none;
    return (*state.window.rendererTable)[backend == RendererBackend::DirectX ? 1 : 0];
}

void shutdown(const EngineState& state, RendererBackend backend) {
    if (const auto operation = operationsOf(state, backend).shutdown) operation();
}

}  // namespace

bool rendererUsable(const EngineState& state, RendererBackend backend) {
    return state.window.rendererTable != nullptr &&
           rendererBackendAvailable(*state.window.rendererTable,
                                    backend == RendererBackend::DirectX ? RendererBackend::DirectX : RendererBackend::Vulkan);
}

RendererBackend usableRendererBackend(const EngineState& state, RendererBackend wanted) {
    const RendererBackend other = wanted == RendererBackend::DirectX ? RendererBackend::Vulkan : RendererBackend::DirectX;
    if (rendererUsable(state, wanted) || !rendererUsable(state, other)) return wanted;
    const std::string text = fmt::format("The {} renderer is not available in this build; using {}",
                                         rendererName(wanted), rendererName(other));
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    appendLog("ENGINE", text);
    return other;
}

void initialiseActiveRenderer(EngineState& state) {
    const auto initialise = operationsOf(state, state.window.rendererBackend).initialise;
    if (state.window.rendererReady || initialise == nullptr) return;
    initialise(enginePresentTarget(state));
    state.window.rendererReady = true;
}

namespace {

void warn(const std::string& text) {
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
    appendLog("ENGINE", text);
}

// Shuts down a back end whose initialise failed; its own errors add nothing.
void shutdownQuietly(const EngineState& state, RendererBackend backend) {
    try {
        shutdown(state, backend);
    } catch (const std::exception&) {
    }
}

}  // namespace

void startRenderer(EngineState& state, RendererBackend wanted) {
    state.window.rendererBackend = wanted;
    std::exception_ptr wantedError;
    std::string wantedMessage;
    try {
        initialiseActiveRenderer(state);
        return;
    } catch (const std::exception& error) {
        wantedError = std::current_exception();
        wantedMessage = error.what();
    }
    shutdownQuietly(state, wanted);
    const RendererBackend other = wanted == RendererBackend::DirectX ? RendererBackend::Vulkan : RendererBackend::DirectX;
    if (!rendererUsable(state, other)) std::rethrow_exception(wantedError);
    state.window.rendererBackend = other;
    try {
        initialiseActiveRenderer(state);
    } catch (const std::exception& otherError) {
        shutdownQuietly(state, other);
        warn(fmt::format("Failed to start the {} renderer: {}", rendererName(other), otherError.what()));
        state.window.rendererBackend = wanted;
        std::rethrow_exception(wantedError);
    }
    warn(fmt::format("Failed to start the {} renderer: {}; using {}", rendererName(wanted), wantedMessage,
                     rendererName(other)));
    if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(other));
}

void shutdownActiveRenderer(EngineState& state) {
    if (!state.window.rendererReady) return;
    state.window.rendererReady = false;
    shutdown(state, state.window.rendererBackend);
}

void renderActiveView(EngineState& state) {
    if (!state.window.rendererReady) return;
    const RendererOperations& operations = operationsOf(state, state.window.rendererBackend);
    if (state.raycast.active) {
        if (operations.presentRaycast != nullptr) operations.presentRaycast(enginePresentTarget(state), currentRaycastView(state));
    } else if (operations.presentFrame != nullptr) {
        if (state.dungeon.module != nullptr) state.dungeon.module->leaveView();
        operations.presentFrame(enginePresentTarget(state), currentViewPicture(state));
    }
}

void resizeActiveRenderer(EngineState& state, std::uint32_t width, std::uint32_t height) {
    // A client area without pixels (a window being built, torn down or
    // squeezed) has nothing to size the swap chain to; the next real size
    // does it.
    if (width == 0 || height == 0) return;
    if (const auto resize = operationsOf(state, state.window.rendererBackend).resize) resize(enginePresentTarget(state), width, height);
}

void switchRendererBackend(EngineState& state) {
    const RendererBackend wanted = selectRendererBackend();
    if (!state.window.rendererReady || wanted == state.window.rendererBackend) return;
    if (!rendererUsable(state, wanted)) {
        const std::string text = fmt::format("The {} renderer is not available in this build; staying with {}",
                                             rendererName(wanted), rendererName(state.window.rendererBackend));
        std::fprintf(stderr, "WARNING: %s\n", text.c_str());
        appendLog("ENGINE", text);
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(state.window.rendererBackend));
        return;
    }
    const RendererBackend previous = state.window.rendererBackend;
    shutdownActiveRenderer(state);
    state.window.rendererBackend = wanted;
    try {
        initialiseActiveRenderer(state);
    } catch (const std::exception& error) {
        const std::string text = fmt::format("Failed to switch the renderer to {}: {}; staying with {}",
                                             rendererName(wanted), error.what(), rendererName(previous));
        std::fprintf(stderr, "WARNING: %s\n", text.c_str());
        appendLog("ENGINE", text);
        // A failed initialise may have left part of the new back end behind.
        try {
            shutdown(state, wanted);
        } catch (const std::exception&) {
        }
        state.window.rendererBackend = previous;
        if (appConfig.is_object()) appConfig["renderer"] = std::string(rendererName(previous));
        initialiseActiveRenderer(state);
    }
    state.redraw = true;
}

}  // namespace tavrin
