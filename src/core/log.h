#pragma once
// The program-wide in-memory log. Lines carry the prefix
// "[seconds since start] [TAG]" and at most maxLogLines are kept. The log
// owns its lines, their lock and its start time; whoever shows the lines (the
// debug console) registers a listener to hear of new ones and copies them
// with logSnapshot.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tavrin {

inline constexpr std::size_t maxLogLines = 50000;

// Any thread.
void appendLog(std::string_view tag, std::string_view text);

template <class... Args>
void logFormatted(std::string_view tag, fmt::format_string<Args...> format, Args&&... args) {
    appendLog(tag, fmt::format(format, std::forward<Args>(args)...));
}

// The prefix of one log line for a time in seconds and a tag.
std::string logPrefix(double seconds, std::string_view tag);

// A copy of the current log lines, oldest first, taken under the log's lock.
std::vector<std::string> logSnapshot();

// Drops every line (the start time stays).
void clearLog();

// Called once per appendLog call, after its lines were added, on the
// appending thread and while the log's lock is held: it must neither log nor
// wait for anything that may be logging. Null (the default) hears nothing.
using LogListener = void (*)();
void setLogListener(LogListener listener);

}  // namespace tavrin
