// The program's internal command-line forms run for real: a forged hand-off
// makes the helper show its recovery box and exit 1; a wrong invocation and
// an invalid restart context stop as they must.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/win32/wide_text.h"
#include "update/update_handoff.h"
#include "update/update_text.h"
#include "update/win32/update_win32.h"
#include "update_net/update_net_support.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace nettest;

struct Box {
    HWND window = nullptr;
    std::string title;
    std::string text;
};

BOOL CALLBACK collectText(HWND child, LPARAM parameter) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    if (std::wstring(className) == L"Static") {
        wchar_t text[4096] = {};
        GetWindowTextW(child, text, 4096);
        if (text[0] != 0) *reinterpret_cast<std::string*>(parameter) += narrow(text);
    }
    return TRUE;
}

struct BoxSearch {
    DWORD pid;
    Box box;
};

BOOL CALLBACK findBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner != search->pid || std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    search->box.window = window;
    search->box.title = narrow(title);
    EnumChildWindows(window, collectText, reinterpret_cast<LPARAM>(&search->box.text));
    return FALSE;
}

// Waits for the process's message box, reads it and presses OK.
Box answerMessageBox(HANDLE process) {
    BoxSearch search{GetProcessId(process), {}};
    for (int i = 0; i < 600 && search.box.window == nullptr; ++i) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (search.box.window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (search.box.window != nullptr) PostMessageW(search.box.window, WM_COMMAND, IDOK, 0);
    return search.box;
}

DWORD exitCodeOf(HANDLE process) {
    EXPECT_EQ(WaitForSingleObject(process, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 259;
    GetExitCodeProcess(process, &code);
    return code;
}

std::string utf8(const fs::path& path) { return wideToUtf8(fromWindows(path.wstring())); }

const std::string recoveryNote =
    "\n\nRecovery files, if any, remain in the .tavrin-update-* directory beside the executable.\n"
    "Official releases: https://github.com/dorquell/tavrin/releases";

// Starts `exe` as the helper over a hand-off with the given stage and version.
Handle startHelper(const fs::path& exe, const fs::path& target, const fs::path& stage, const std::string& version,
                   std::vector<Handle>& keep) {
    keep.push_back(duplicateInheritable(GetCurrentProcess(), SYNCHRONIZE));
    for (int i = 0; i < 3; ++i) keep.push_back(makeUpdateEvent());
    UpdateHandoffFields fields;
    fields.target = utf8(target);
    fields.stage = utf8(stage);
    fields.command = "\"" + utf8(target) + "\" !";
    fields.cwd = utf8(target.parent_path());
    fields.version = version;
    fields.size = 4096;
    fields.digest = "sha256:" + std::string(64, '0');
    fields.parent = handleNumber(keep[0].get());
    fields.ready = handleNumber(keep[1].get());
    fields.go = handleNumber(keep[2].get());
    fields.cancel = handleNumber(keep[3].get());
    keep.push_back(writeUpdateHandoff(makeUpdateHandoff(fields)));
    keep.push_back(duplicateInheritable(keep.back().get(), FILE_MAP_READ));
    std::vector<HANDLE> inherit;
    for (std::size_t i = 0; i < 4; ++i) {
        SetHandleInformation(keep[i].get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        inherit.push_back(keep[i].get());
    }
    inherit.push_back(keep.back().get());
    return startUpdateProcess(exe, toWindows(helperCommandLine(fromWindows(exe.wstring()), handleNumber(keep.back().get()))),
                              target.parent_path().wstring(), inherit);
}

TEST(UpdateHelperProcess, AForgedHandoffGetsTheRecoveryBoxAndExitCode1) {
    const fs::path folder = freshWorkFolder("forged");
    const fs::path app = folder / "app";
    fs::create_directories(app);
    fs::copy_file(environmentPath("TAVRIN_UPDATE_TAVRIN"), app / "tavrin.exe");
    const fs::path stage = app / ".tavrin-update-0123456789abcdef0123456789abcdef";
    fs::create_directories(stage);
    fs::copy_file(app / "tavrin.exe", stage / "helper.exe");
    const fs::path elsewhere = folder / "elsewhere" / ".tavrin-update-0123456789abcdef0123456789abcdef";
    fs::create_directories(elsewhere);
    fs::copy_file(app / "tavrin.exe", elsewhere / "helper.exe");

    const struct {
        const char* what;
        fs::path helper;
        fs::path stage;
        std::string version;
        std::string error;
    } cases[] = {
        {"stage elsewhere", elsewhere / "helper.exe", elsewhere, "v1.0.20261121.0", "Invalid private update directory."},
        {"not newer", stage / "helper.exe", stage, "v1.0.20261120.6",
         "The update must be newer than the installed version."},
    };
    for (const auto& c : cases) {
        std::vector<Handle> keep;
        const Handle helper = startHelper(c.helper, app / "tavrin.exe", c.stage, c.version, keep);
        const Box box = answerMessageBox(helper.get());
        EXPECT_EQ(box.title, "tavrin update error") << c.what;
        EXPECT_EQ(box.text, c.error + recoveryNote) << c.what;
        EXPECT_EQ(exitCodeOf(helper.get()), 1u) << c.what;
        // Nothing was signalled to the game, nothing replaced.
        EXPECT_EQ(WaitForSingleObject(keep[1].get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << c.what;
        EXPECT_EQ(readFile(app / "tavrin.exe"), readFile(environmentPath("TAVRIN_UPDATE_TAVRIN")));
    }
}

// Starts the program with a command line, its standard error in a file.
Handle startWithErrorFile(const fs::path& exe, const std::wstring& arguments, const fs::path& errorFile,
                          const std::vector<HANDLE>& extra = {}) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    Handle err(CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<HANDLE> inherit = extra;
    inherit.push_back(err.get());
    AttributeList attributes(1);
    UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                              inherit.size() * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdError = err.get();
    startup.StartupInfo.hStdOutput = err.get();
    startup.lpAttributeList = attributes.get();
    std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                               &process));
    CloseHandle(process.hThread);
    return Handle(process.hProcess);
}

TEST(UpdateHelperProcess, AHelperFormWithTwoHandlesIsAnInvalidInvocation) {
    const fs::path folder = freshWorkFolder("invocation");
    const Handle helper =
        startWithErrorFile(environmentPath("TAVRIN_UPDATE_TAVRIN"), L"--internal-update 12 16", folder / "err.txt");
    const Box box = answerMessageBox(helper.get());
    EXPECT_EQ(box.title, "tavrin update error");
    EXPECT_EQ(box.text, "Invalid internal updater invocation." + recoveryNote);
    EXPECT_EQ(exitCodeOf(helper.get()), 1u);

    const Handle badHandle =
        startWithErrorFile(environmentPath("TAVRIN_UPDATE_TAVRIN"), L"--internal-update -5", folder / "err.txt");
    EXPECT_EQ(answerMessageBox(badHandle.get()).text, "Invalid inherited update handle." + recoveryNote);
    EXPECT_EQ(exitCodeOf(badHandle.get()), 1u);
}

TEST(UpdateHelperProcess, ARestartFormWithAnInvalidContextStopsTheStart) {
    const fs::path folder = freshWorkFolder("restart-context");
    const fs::path app = folder / "app";
    fs::create_directories(app);
    fs::copy_file(environmentPath("TAVRIN_UPDATE_TAVRIN"), app / "tavrin.exe");
    const fs::path other = folder / "other";
    fs::create_directories(other);
    const struct {
        const char* what;
        fs::path stage;
        fs::path target;
        std::string error;
    } cases[] = {
        {"stage in another folder", other / ".tavrin-update-00", app / "tavrin.exe", "Invalid update restart context."},
        {"running program is not the target", other / ".tavrin-update-00", other / "tavrin.exe",
         "Invalid update restart context."},
    };
    fs::copy_file(app / "tavrin.exe", other / "tavrin.exe");
    for (const auto& c : cases) {
        UpdateHandoffFields fields;
        fields.target = utf8(c.target);
        fields.stage = utf8(c.stage);
        fields.command = "x";
        fields.cwd = utf8(folder);
        fields.version = "1.0.20261121.0";
        fields.parent = fields.ready = fields.go = fields.cancel = 4;
        const Handle section = writeUpdateHandoff(makeUpdateHandoff(fields));
        const Handle inheritable = duplicateInheritable(section.get(), FILE_MAP_READ);
        const Handle ack = makeUpdateEvent();
        const Handle ackInheritable = duplicateInheritable(ack.get(), EVENT_MODIFY_STATE);
        const Handle self = duplicateInheritable(GetCurrentProcess(), SYNCHRONIZE);
        const std::wstring arguments = L"! --internal-update-restart " + std::to_wstring(handleNumber(inheritable.get())) +
                                       L" " + std::to_wstring(handleNumber(ackInheritable.get())) + L" " +
                                       std::to_wstring(handleNumber(self.get()));
        const Handle game = startWithErrorFile(app / "tavrin.exe", arguments, folder / "err.txt",
                                               {inheritable.get(), ackInheritable.get(), self.get()});
        EXPECT_EQ(exitCodeOf(game.get()), 1u) << c.what;
        EXPECT_EQ(readFile(folder / "err.txt"), "ERROR: " + c.error + "\r\n") << c.what;
        EXPECT_EQ(WaitForSingleObject(ack.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << c.what;
    }
}

}  // namespace
}  // namespace tavrin
