// Windows build: read-only file mappings. The shared pointer's deleter owns the
// view, the mapping handle and the file handle and releases them in that order.
#include <windows.h>

#include "core/mapped_file.h"
#include "core/utf8_path.h"

namespace tavrin {

namespace {

struct MappingRelease {
    HANDLE mapping = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;

    void operator()(const std::uint8_t* view) const {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

}  // namespace

Result<MappedFile> mapFileReadOnly(const std::filesystem::path& path) {
    const std::string pathText = pathToUtf8(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return makeError("Cannot open " + pathText);

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        CloseHandle(file);
        return makeError("Cannot size " + pathText);
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return makeError("Cannot map " + pathText);
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        CloseHandle(file);
        return makeError("Cannot view " + pathText);
    }
    MappedFile result;
    result.size = static_cast<std::uint64_t>(size.QuadPart);
    result.data = std::shared_ptr<const std::uint8_t>(static_cast<const std::uint8_t*>(view),
                                                      MappingRelease{mapping, file});
    return result;
}

}  // namespace tavrin
