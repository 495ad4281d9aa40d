#pragma once
// Text is UTF-8 inside the program; paths convert at the boundary so that
// names outside the ANSI code page survive on Windows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The UTF-8 form of a name read from the file system, or nothing when the
// name is not valid UTF-16 (possible on Windows): listings skip such entries
// instead of failing as a whole.
inline std::optional<std::string> tryPathToUtf8(const std::filesystem::path& path) {
    try {
        return pathToUtf8(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tavrin
