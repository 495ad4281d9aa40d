// Native build: read-only mappings through mmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/mapped_file.h"
#include "core/utf8_path.h"

namespace tavrin {

Result<MappedFile> mapFileReadOnly(const std::filesystem::path& path) {
    const std::string pathText = pathToUtf8(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return makeError("Cannot open " + pathText);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Windows refuses to open a folder as a file; so do we.
        ::close(fd);
        return makeError((S_ISDIR(info.st_mode) ? "Cannot open " : "Cannot size ") + pathText);
    }
    if (info.st_size <= 0) {
        ::close(fd);
        return makeError("Cannot size " + pathText);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    ::close(fd);
    if (view == MAP_FAILED) return makeError("Cannot map " + pathText);
    MappedFile file;
    file.size = size;
    file.data = std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(view),
                                                    [size](const std::uint8_t* p) {
                                                        ::munmap(const_cast<std::uint8_t*>(p),
                                                                 static_cast<std::size_t>(size));
                                                    });
    return file;
}

}  // namespace tavrin
