#include "engine/engine_platform.h"

#include <chrono>
#include <thread>

#include "engine/engine_state.h"

namespace tavrin {

EnginePlatform enginePlatform;

bool enginePumpMessages() {
    if (enginePlatform.pumpMessages != nullptr) return enginePlatform.pumpMessages();
    return !quitRequested;
}

void enginePostQuitMessage(int exitCode) {
    if (enginePlatform.postQuitMessage != nullptr) {
        enginePlatform.postQuitMessage(exitCode);
    } else {
        quitRequested = true;
    }
}

void engineSleep(std::uint32_t milliseconds) {
    if (enginePlatform.sleepMilliseconds != nullptr) {
        enginePlatform.sleepMilliseconds(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void engineErrorBox(const std::string& text) {
    if (enginePlatform.showErrorBox != nullptr) enginePlatform.showErrorBox(text);
}

void engineSetCursor() {
    if (enginePlatform.setGameCursor != nullptr) enginePlatform.setGameCursor();
}

void engineReapplyWindowSize() {
    if (enginePlatform.reapplyWindowSize != nullptr) enginePlatform.reapplyWindowSize();
}

void engineRefreshHoverCursor() {
    if (enginePlatform.refreshHoverCursor != nullptr) enginePlatform.refreshHoverCursor();
}

}  // namespace tavrin
