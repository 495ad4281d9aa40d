#pragma once
// The debug console's state record: the overlay's input, history and flags
// and the flags that decide whether a repaint is posted. The log's lines live
// in the log (core/log.h); the console hears of new ones through the log
// listener it registers and copies them with logSnapshot.

#include <atomic>
#include <string>
#include <vector>

namespace tavrin {

struct ConsoleState {
    std::vector<std::string> history;
    std::u16string inputLine;
    unsigned historyIndex = 0;
    // Display lines hidden below the view. Home sets the largest value; the
    // next paint clamps it to what the wrapped log holds.
    unsigned scrollOffset = 0;
    bool open = false;
    // Read by repaint requests from any thread, written on the UI thread.
    std::atomic<bool> visible{false};
    bool caretOn = true;
    bool busy = false;
    std::atomic<bool> repaintPending{false};

    // Set by the Windows overlay while its window exists: posts the private
    // repaint message to it. Called from any thread.
    std::atomic<void (*)()> postRepaint{nullptr};
};

ConsoleState& consoleState();

// Shows or hides the overlay window (the window layer fits it, shows it
// without activating it and asks for a repaint). Null: no overlay exists.
using ConsoleShowHook = void (*)(bool visible);
void setConsoleShowHook(ConsoleShowHook hook);

// Shows the overlay when `show` is set and the console is open, else hides it.
void showConsole(bool show);

// Any thread: asks the overlay for one repaint; many requests in a burst
// coalesce into one posted message. The console's log listener.
void requestConsoleRepaint();

}  // namespace tavrin
