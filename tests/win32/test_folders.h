#pragma once
// Folders for the Windows-side tests: one fixed name per test under the
// temporary folder, emptied at the start so a failed run leaves its files to
// look at and the next run starts clean.

#include <filesystem>
#include <string>
#include <system_error>

namespace tavrin {

inline std::filesystem::path freshFolder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tavrin-wintest-" + name);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace tavrin
