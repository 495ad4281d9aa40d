#pragma once
// The program-wide in-memory log. Lines carry the prefix
// "[seconds since start] [TAG]" and at most maxLogLines are kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tavrin {

inline constexpr std::size_t maxLogLines = 50000;

void appendLog(std::string_view tag, std::string_view text);

template <class... Args>
void logFormatted(std::string_view tag, fmt::format_string<Args...> format, Args&&... args) {
    appendLog(tag, fmt::format(format, std::forward<Args>(args)...));
}

// The prefix of one log line for a time in seconds and a tag.
std::string logPrefix(double seconds, std::string_view tag);

// A copy of the current log lines, oldest first (for the console and tests).
std::vector<std::string> logSnapshot();

}  // namespace tavrin
