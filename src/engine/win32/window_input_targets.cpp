#include "engine/win32/window_input_targets.h"

#include "engine/game_input.h"
#include "engine/win32/window_operations.h"
#include "video/cursors.h"

namespace tavrin {

bool WindowInputTargets::consoleOpen() {
    return windowOperations.isConsoleOpen != nullptr && windowOperations.isConsoleOpen();
}

void WindowInputTargets::toggleConsole() {
    if (windowOperations.toggleConsole != nullptr) windowOperations.toggleConsole();
}

void WindowInputTargets::consoleKeyDown(std::uint64_t key) {
    if (windowOperations.consoleKeyDown != nullptr) windowOperations.consoleKeyDown(key);
}

bool WindowInputTargets::consoleChar(std::uint32_t unit) {
    return windowOperations.consoleChar != nullptr && windowOperations.consoleChar(unit);
}

bool WindowInputTargets::consoleMouseWheel(int delta) {
    return windowOperations.consoleMouseWheel != nullptr && windowOperations.consoleMouseWheel(delta);
}

bool WindowInputTargets::handleEscape() { return tavrin::handleEscape(state_); }

bool WindowInputTargets::scriptInputActive() { return qsxInputActive(state_); }

void WindowInputTargets::handleKeyChar(std::uint32_t character) {
    tavrin::handleKeyChar(state_, static_cast<char>(character));
}

void WindowInputTargets::handleLeftClick(int x, int y) { tavrin::handleLeftClick(state_, x, y); }

void WindowInputTargets::updateHoverCursor(int x, int y) { currentCursorKind = hoverCursorKind(state_, x, y); }

}  // namespace tavrin
