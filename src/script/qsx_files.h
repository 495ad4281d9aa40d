#pragma once
// File lookups of the script runtime. Script bytes name child scripts and the
// runtime builds save-file names; none of that may throw out of the VM, so
// every conversion between names and paths goes through these helpers.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace tavrin {

// The file-name component of `path` as UTF-8 text; an empty text when it
// cannot be converted.
std::string qsxFileName(const std::filesystem::path& path) noexcept;

// The lower-cased (A-Z only) stem of `path`, empty when it cannot be converted.
std::string qsxLowerStem(const std::filesystem::path& path) noexcept;

// The regular file directly inside `directory` whose name equals `name` when
// both are lower-cased; nothing when there is none or the lookup fails.
std::optional<std::filesystem::path> findQsxDataFile(const std::filesystem::path& directory,
                                                     std::string_view name) noexcept;

// `path` as UTF-8 text for messages; never throws.
std::string qsxPathText(const std::filesystem::path& path) noexcept;

}  // namespace tavrin
