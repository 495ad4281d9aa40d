#include "shell/console_state.h"

namespace tavrin {

ConsoleState& consoleState() {
    // Constructed on first use, which the log sink makes happen during static
    // initialisation at the latest; never destroyed, so late log calls from
    // exiting threads stay safe.
    static ConsoleState* state = new ConsoleState();
    return *state;
}

namespace {
// Take the start time before main runs.
[[maybe_unused]] const bool consoleStateReady = (consoleState(), true);
}  // namespace

void requestConsoleRepaint() {
    ConsoleState& state = consoleState();
    auto post = state.postRepaint.load(std::memory_order_acquire);
    if (post == nullptr || !state.visible) return;
    if (!state.repaintPending.exchange(true)) post();
}

}  // namespace tavrin
