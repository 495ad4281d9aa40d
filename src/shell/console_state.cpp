#include "shell/console_state.h"

#include "core/log.h"

namespace tavrin {

ConsoleState& consoleState() {
    // Never destroyed, so that log lines from exiting threads may still ask
    // for a repaint.
    static ConsoleState* state = new ConsoleState();
    return *state;
}

namespace {
ConsoleShowHook showHook = nullptr;

// Every appended log line asks the overlay for a repaint: the request only
// exchanges a flag and posts a message, which is safe under the log's lock.
[[maybe_unused]] const bool consoleListening = (consoleState(), setLogListener(requestConsoleRepaint), true);
}  // namespace

void setConsoleShowHook(ConsoleShowHook hook) { showHook = hook; }

void showConsole(bool show) {
    ConsoleState& state = consoleState();
    const bool visible = show && state.open;
    state.visible.store(visible);
    if (visible) state.caretOn = true;
    if (showHook != nullptr) showHook(visible);
}

void requestConsoleRepaint() {
    ConsoleState& state = consoleState();
    auto post = state.postRepaint.load(std::memory_order_acquire);
    if (post == nullptr || !state.visible) return;
    if (!state.repaintPending.exchange(true)) post();
}

}  // namespace tavrin
