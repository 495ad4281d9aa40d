#pragma once
// The debug console's state record. It owns the program log (the log sink
// appends under its mutex, the overlay copies the lines under the same mutex)
// and the flags that decide whether a repaint is posted.

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin {

struct ConsoleState {
    // Log sink.
    std::mutex logMutex;
    std::deque<std::string> logLines;
    std::chrono::steady_clock::time_point logStart = std::chrono::steady_clock::now();

    // Overlay.
    std::vector<std::string> history;
    std::u16string inputLine;
    unsigned historyIndex = 0;
    unsigned scrollOffset = 0;
    bool open = false;
    bool visible = false;
    bool caretOn = true;
    bool busy = false;
    std::atomic<bool> repaintPending{false};

    // Set by the Windows overlay while its window exists: posts the private
    // repaint message to it. Called from any thread.
    std::atomic<void (*)()> postRepaint{nullptr};
};

ConsoleState& consoleState();

// Any thread: asks the overlay for one repaint; many requests in a burst
// coalesce into one posted message.
void requestConsoleRepaint();

}  // namespace tavrin
