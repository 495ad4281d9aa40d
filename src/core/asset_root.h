#pragma once
// The data root: the one folder the game's data files are looked up in, and
// the case-tolerant lookup of a file name inside it.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavrin {

// The main script's file name and the subfolder that holds the data when the
// working directory does not.
inline constexpr std::string_view mainScriptFileName = "SCRIPT.QSX";
inline constexpr std::string_view dataSubfolderName = "ZKW";

// A path that one thread may replace while others read it: every read
// takes a copy under the lock, so a reader never sees a half-assigned path.
class GuardedPath {
public:
    explicit GuardedPath(std::filesystem::path value) : value_(std::move(value)) {}
    GuardedPath(const GuardedPath&) = delete;
    GuardedPath& operator=(const GuardedPath&) = delete;

    std::filesystem::path load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(std::filesystem::path value) {
        std::lock_guard lock(mutex_);
        value_.swap(value);
    }
    GuardedPath& operator=(std::filesystem::path value) {
        store(std::move(value));
        return *this;
    }
    operator std::filesystem::path() const { return load(); }

private:
    mutable std::mutex mutex_;
    std::filesystem::path value_;
};

// The process-wide data root, set before main from the working directory.
// The tools window replaces it on the main thread while the intro predecode
// task may be resolving names through it on its own thread.
extern GuardedPath assetRootDir;

// The working directory, or its "ZKW" subfolder when the working directory
// holds no "SCRIPT.QSX". Never throws ("." when the working directory cannot
// be read).
std::filesystem::path defaultAssetRoot();

// A copy of the root at the time of the call; any thread.
std::filesystem::path getAssetRoot();

// Makes the absolute form of `path` the data root. Throws
// "Asset root is not a directory: " + path and leaves the root unchanged when
// it is not an existing directory.
void setAssetRoot(const std::filesystem::path& path);

// The path to open for a data file name:
// - an absolute name is returned unchanged;
// - root/name when that is an existing regular file;
// - otherwise the first regular file directly in the root whose lower-cased
//   file name equals the request's lower-cased file name;
// - otherwise root/name (which does not exist; the caller's open reports it).
// Errors (never thrown): a relative name that leaves the root ("..", a drive
// or root part), an existing entry root/name that is not a regular file, a
// root/name that cannot be examined, and a root that cannot be listed
// (including a missing root).
Result<std::filesystem::path> resolveAssetPath(const std::filesystem::path& name);

// The first regular file directly inside `directory`, in listing order, whose
// file name equals `name` when both are lower-cased (A-Z only). Nothing when
// the directory is missing, cannot be listed, or holds no such file.
std::optional<std::filesystem::path> findFileCaseInsensitive(const std::filesystem::path& directory,
                                                            std::string_view name);

}  // namespace tavrin
