#pragma once
// The folders one command-line run made itself. A run that fails takes back
// the ones it left empty, so that a failed export leaves no tree of empty
// folders behind; a folder that holds a written file stays, and so does every
// folder that was there before the run.

#include <filesystem>
#include <vector>

namespace tavrin {

class CreatedFolders {
public:
    // std::filesystem::create_directories, with its errors, noting each
    // folder it made (also when a deeper one then failed).
    void createDirectories(const std::filesystem::path& folder);
    // std::filesystem::create_directory (the parent must exist), with its
    // errors, noting the folder when it made it.
    void createDirectory(const std::filesystem::path& folder);

    // Removes every noted folder that is empty now, deepest first, and
    // forgets them all. A folder that cannot be removed stays without an
    // error: the run's own error is the one to report.
    void removeEmpty() noexcept;

    // The noted folders in the order they were made.
    const std::vector<std::filesystem::path>& folders() const { return made_; }

private:
    std::vector<std::filesystem::path> made_;
};

// Removes the run's empty folders when it ends without keep(): by throwing
// or by returning a failure.
class EmptyFolderCleanup {
public:
    explicit EmptyFolderCleanup(CreatedFolders& folders) : folders_(folders) {}
    ~EmptyFolderCleanup() {
        if (!kept_) folders_.removeEmpty();
    }
    EmptyFolderCleanup(const EmptyFolderCleanup&) = delete;
    EmptyFolderCleanup& operator=(const EmptyFolderCleanup&) = delete;

    void keep() { kept_ = true; }

private:
    CreatedFolders& folders_;
    bool kept_ = false;
};

}  // namespace tavrin
