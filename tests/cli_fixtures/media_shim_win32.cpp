// Stands in for the Windows builds of ffmpeg and ffplay in the black-box
// tests. Wine starts a Linux program without a process handle, so tavrin
// could neither wait for Debian's ffmpeg nor read its exit code; this small
// Windows program can be waited for. Copied as ffmpeg.exe and ffplay.exe into
// a folder on the Wine PATH, next to shim-run.sh, it
//  - appends its arguments, one per line and then "--", to NAME.log beside it;
//  - as ffplay: exits 0 at once (or with the code in TAVRIN_SHIM_FFPLAY_EXIT);
//  - as ffmpeg: turns Z:\ paths into Linux paths, runs
//    /bin/sh shim-run.sh DONE /usr/bin/ffmpeg ARGS..., waits until the script
//    has written the exit code into DONE, and exits with it.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/win32/wide_text.h"
#include "tools/assets/external_program.h"

namespace {

std::string unixPath(std::string path) {
    if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
        path.erase(0, 2);
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
    }
    return path;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring selfPath = self;
    const std::size_t slash = selfPath.find_last_of(L"\\/");
    const std::wstring folder = selfPath.substr(0, slash + 1);
    std::wstring name = selfPath.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(tavrin::narrow(argv[i]));
    {
        std::ofstream log(std::filesystem::path(folder + name + L".log"), std::ios::binary | std::ios::app);
        for (const std::string& arg : args) log << arg << '\n';
        log << "--\n";
    }
    if (name == L"ffplay") {
        wchar_t code[16] = {};
        return GetEnvironmentVariableW(L"TAVRIN_SHIM_FFPLAY_EXIT", code, 16) ? _wtoi(code) : 0;
    }

    static unsigned counter = 0;
    const std::wstring done = folder + L"done-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
    std::vector<std::string> unixArgs = {unixPath(tavrin::narrow(folder)) + "shim-run.sh",
                                         unixPath(tavrin::narrow(done)), "/usr/bin/ffmpeg"};
    for (const std::string& arg : args) unixArgs.push_back(unixPath(arg));
    std::wstring commandLine = tavrin::widen(tavrin::windowsCommandLine("/bin/sh", unixArgs));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "media shim: cannot start /bin/sh (%lu)\n", GetLastError());
        return 127;
    }
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    for (int waited = 0; waited < 300 * 20; ++waited) {
        std::ifstream in{std::filesystem::path(done)};
        int code = 0;
        if (in >> code) {
            in.close();
            DeleteFileW(done.c_str());
            return code;
        }
        Sleep(50);
    }
    std::fprintf(stderr, "media shim: ffmpeg did not finish\n");
    return 124;
}
