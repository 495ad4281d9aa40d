#include "engine/engine_platform.h"

#include <chrono>
#include <thread>

namespace tavrin {

bool enginePumpMessages(EngineState& state) {
    if (state.platform.pumpMessages != nullptr) return state.platform.pumpMessages(state);
    return !state.window.quitRequested;
}

void enginePostQuitMessage(EngineState& state, int exitCode) {
    if (state.platform.postQuitMessage != nullptr) {
        state.platform.postQuitMessage(exitCode);
    } else {
        state.window.quitRequested = true;
    }
}

void engineSleep(const EngineState& state, std::uint32_t milliseconds) {
    if (state.platform.sleepMilliseconds != nullptr) {
        state.platform.sleepMilliseconds(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void engineWaitForInput(const EngineState& state, std::uint32_t milliseconds) {
    if (state.platform.waitForInput != nullptr) state.platform.waitForInput(milliseconds);
}

int engineRefreshRate(const EngineState& state) {
    return state.platform.refreshRate != nullptr ? state.platform.refreshRate(state) : 60;
}

void engineErrorBox(const EngineState& state, const std::string& text) {
    if (state.platform.showErrorBox != nullptr) state.platform.showErrorBox(text);
}

void engineSetCursor(EngineState& state) {
    if (state.platform.setGameCursor != nullptr) state.platform.setGameCursor(state);
}

void engineReapplyWindowSize(EngineState& state) {
    if (state.platform.reapplyWindowSize != nullptr) state.platform.reapplyWindowSize(state);
}

void engineRefreshHoverCursor(EngineState& state) {
    if (state.platform.refreshHoverCursor != nullptr) state.platform.refreshHoverCursor(state);
}

}  // namespace tavrin
