#include "core/log.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

namespace tavrin {
namespace {

struct LogState {
    std::mutex mutex;
    std::deque<std::string> lines;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::atomic<LogListener> listener{nullptr};
};

LogState& logState() {
    // Constructed on first use and never destroyed, so that late log calls
    // from exiting threads stay safe.
    static LogState* state = new LogState();
    return *state;
}

// Take the start time before main runs.
[[maybe_unused]] const bool logReady = (logState(), true);

}  // namespace

std::string logPrefix(double seconds, std::string_view tag) {
    return fmt::format("[{:010.3f}] [{:>8}] ", seconds, tag);
}

void appendLog(std::string_view tag, std::string_view text) {
    LogState& state = logState();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - state.start;
    const std::string prefix = logPrefix(elapsed.count(), tag);

    std::lock_guard lock(state.mutex);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', pos);
        const std::string_view piece = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        std::string line;
        line.reserve(prefix.size() + piece.size());
        line.append(prefix).append(piece);
        state.lines.push_back(std::move(line));
        if (state.lines.size() > maxLogLines) state.lines.pop_front();
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    if (const LogListener listener = state.listener.load(std::memory_order_acquire)) listener();
}

std::vector<std::string> logSnapshot() {
    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    return {state.lines.begin(), state.lines.end()};
}

void clearLog() {
    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    state.lines.clear();
}

void setLogListener(LogListener listener) { logState().listener.store(listener, std::memory_order_release); }

}  // namespace tavrin
