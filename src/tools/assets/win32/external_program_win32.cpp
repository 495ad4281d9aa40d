// Starts external programs with CreateProcessW: the executable is looked up
// in the folders of PATH only (never the current folder, where exported data
// lands), and the arguments travel as one correctly quoted command line.

#include <windows.h>

#include <string>
#include <vector>

#include "core/win32/wide_text.h"
#include "tools/assets/external_program.h"

namespace tavrin {
namespace {

struct HandleOwner {
    HANDLE handle = nullptr;
    ~HandleOwner() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

std::wstring findOnPath(const std::wstring& fileName) {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        // Only absolute folders: a relative PATH entry would search the
        // current folder after all.
        const bool absolute = (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.starts_with(L"\\\\");
        if (absolute) {
            if (folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
            const std::wstring candidate = folder + fileName;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

Result<int> runExternalProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring application = findOnPath(widen(program) + L".exe");
    if (application.empty()) return makeError("Cannot find " + program + " on PATH");
    std::wstring commandLine = widen(windowsCommandLine(program, arguments));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return makeError("Cannot start " + program + " (Windows " + std::to_string(GetLastError()) + ")");
    }
    HandleOwner processHandle{process.hProcess};
    HandleOwner threadHandle{process.hThread};
    // A process that cannot be waited for has no exit status to report; it
    // is not taken for a success.
    if (process.hProcess == nullptr || WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) {
        return makeError("Cannot wait for " + program);
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) return makeError("Cannot read the exit status of " + program);
    return static_cast<int>(code);
}

}  // namespace tavrin
