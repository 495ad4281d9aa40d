#include <windows.h>

#include <string>
#include <system_error>
#include <vector>

#include "core/platform.h"

namespace tavrin {

std::filesystem::path executableDirectory() {
    // Wide API with a growing buffer: folders with any characters and paths
    // longer than MAX_PATH work.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) break;
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        }
        if (buffer.size() >= 32768 * 2) break;
        buffer.resize(buffer.size() * 2);
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) return cwd;
    return ".";
}

Result<void> replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Windows refuses to replace a read-only file; Wine's MoveFileExW replaces
    // it anyway. Refuse it here too, so a read-only file stays protected everywhere.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return makeError(std::to_string(ERROR_ACCESS_DENIED));
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return makeError(std::to_string(GetLastError()));
    }
    return {};
}

Result<void> flushFileToDisk(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return makeError(std::to_string(GetLastError()));
    const bool flushed = FlushFileBuffers(file) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!flushed) return makeError(std::to_string(error));
    return {};
}

}  // namespace tavrin
