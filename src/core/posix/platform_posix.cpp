#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/platform.h"

namespace tavrin {

std::filesystem::path executableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) return exe.parent_path();
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) return cwd;
    return ".";
}

Result<void> replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return makeError(std::to_string(errno));
    // Write through: make the new directory entry durable.
    int dir = ::open(to.has_parent_path() ? to.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> flushFileToDisk(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_WRONLY);
    if (file < 0) return makeError(std::to_string(errno));
    const bool flushed = ::fsync(file) == 0;
    const int error = errno;
    ::close(file);
    if (!flushed) return makeError(std::to_string(error));
    return {};
}

}  // namespace tavrin
