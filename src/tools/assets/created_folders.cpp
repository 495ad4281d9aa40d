#include "tools/assets/created_folders.h"

#include <system_error>

namespace tavrin {

namespace fs = std::filesystem;

void CreatedFolders::createDirectories(const fs::path& folder) {
    // The folders missing before the call, innermost first. A folder whose
    // state cannot be read is taken as there: only what this run certainly
    // made may ever be removed. "." and ".." name folders that exist
    // whatever the path says, so they are never noted.
    std::vector<fs::path> missing;
    for (fs::path step = folder; !step.empty(); step = step.parent_path()) {
        std::error_code error;
        if (fs::exists(step, error) || error) break;
        const fs::path name = step.filename();
        if (!name.empty() && name != "." && name != "..") missing.push_back(step);
        if (step.parent_path() == step) break;
    }
    const auto note = [&] {
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::error_code error;
            if (fs::is_directory(*it, error)) made_.push_back(*it);
        }
    };
    try {
        fs::create_directories(folder);
    } catch (...) {
        note();
        throw;
    }
    note();
}

void CreatedFolders::createDirectory(const fs::path& folder) {
    if (fs::create_directory(folder)) made_.push_back(folder);
}

void CreatedFolders::removeEmpty() noexcept {
    try {
        // A folder is always made after its parent, so the reverse order
        // empties children before their parents.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            std::error_code error;
            // Still a folder of its own (not a link put in its place) and
            // holding nothing.
            if (!fs::is_directory(fs::symlink_status(*it, error))) continue;
            if (!fs::is_empty(*it, error) || error) continue;
            fs::remove(*it, error);
        }
    } catch (...) {
        // Out of memory while tidying up: the folders stay.
    }
    made_.clear();
}

}  // namespace tavrin
