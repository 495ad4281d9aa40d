#include "core/log.h"

#include <chrono>
#include <mutex>

#include "shell/console_state.h"

namespace tavrin {

std::string logPrefix(double seconds, std::string_view tag) {
    return fmt::format("[{:010.3f}] [{:>8}] ", seconds, tag);
}

void appendLog(std::string_view tag, std::string_view text) {
    ConsoleState& state = consoleState();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.logStart;
    const std::string prefix = logPrefix(elapsed.count(), tag);

    std::lock_guard lock(state.logMutex);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', pos);
        const std::string_view piece = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        std::string line;
        line.reserve(prefix.size() + piece.size());
        line.append(prefix).append(piece);
        state.logLines.push_back(std::move(line));
        if (state.logLines.size() > maxLogLines) state.logLines.pop_front();
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    // Only exchanges a flag and posts a message: safe under the lock.
    requestConsoleRepaint();
}

std::vector<std::string> logSnapshot() {
    ConsoleState& state = consoleState();
    std::lock_guard lock(state.logMutex);
    return {state.logLines.begin(), state.logLines.end()};
}

}  // namespace tavrin
