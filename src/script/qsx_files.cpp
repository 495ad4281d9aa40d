#include "script/qsx_files.h"

#include "core/asset_root.h"
#include "core/utf8_path.h"

namespace tavrin {

std::string qsxFileName(const std::filesystem::path& path) noexcept {
    try {
        return pathToUtf8(path.filename());
    } catch (...) {
        return {};
    }
}

std::string qsxLowerStem(const std::filesystem::path& path) noexcept {
    try {
        return asciiLower(pathToUtf8(path.stem()));
    } catch (...) {
        return {};
    }
}

std::optional<std::filesystem::path> findQsxDataFile(const std::filesystem::path& directory,
                                                     std::string_view name) noexcept {
    try {
        return findFileCaseInsensitive(directory, name);
    } catch (...) {
        // A listing entry whose name cannot be converted ends the lookup.
        return std::nullopt;
    }
}

std::string qsxPathText(const std::filesystem::path& path) noexcept {
    try {
        return pathToUtf8(path);
    } catch (...) {
        return "<unprintable path>";
    }
}

}  // namespace tavrin
