// The program's two internal command-line forms: the update helper, and a
// game restarted by the helper, with the Windows calls behind both.

#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "core/utf8_path.h"
#include "core/win32/wide_text.h"
#include "update/restart_ack.h"
#include "update/stage_files.h"
#include "update/update_errors.h"
#include "update/update_handoff.h"
#include "update/update_helper.h"
#include "update/update_text.h"
#include "update/win32/update_win32.h"

namespace tavrin {
namespace {

int waitForFirstOf(const HANDLE* handles, DWORD count, DWORD milliseconds) {
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, milliseconds);
    if (result < WAIT_OBJECT_0 + count) return static_cast<int>(result - WAIT_OBJECT_0);
    return result == WAIT_TIMEOUT ? waitTimedOut : waitFailed;
}

class WindowsRestartedProgram final : public RestartedProgram {
public:
    WindowsRestartedProgram(HANDLE ackEvent, HANDLE process) : ackEvent_(ackEvent), process_(process) {}
    int waitForAcknowledgement(std::uint32_t milliseconds) override {
        const HANDLE handles[] = {ackEvent_, process_};
        return waitForFirstOf(handles, 2, milliseconds);
    }
    bool stillRunning() override { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    void terminate(std::uint32_t exitCode) override {
        checkWindowsCall(TerminateProcess(process_, exitCode), "Cannot stop an unresponsive update startup");
    }
    bool waitForExit(std::uint32_t milliseconds) override {
        return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
    }

private:
    HANDLE ackEvent_;
    HANDLE process_;
};

class WindowsHelperSystem final : public UpdateHelperSystem {
public:
    explicit WindowsHelperSystem(HANDLE section) : section_(section) {}

    nlohmann::json readHandoff() override { return readUpdateHandoff(section_); }
    bool isRunningExecutable(const std::filesystem::path& path) override {
        return std::filesystem::equivalent(runningExecutablePath(), path);
    }
    void validateDownload(const std::filesystem::path& file, std::uint64_t size, const std::string& digest,
                          const ReleaseVersion& version) override {
        validateDownloadedExe(file, size, digest, version);
    }
    void signalReady(std::uint64_t readyHandle) override {
        checkWindowsCall(SetEvent(handleFromNumber(readyHandle)), "Cannot acknowledge the prepared updater");
    }
    int waitForFirst(std::span<const std::uint64_t> handles, std::uint32_t milliseconds) override {
        std::vector<HANDLE> list;
        for (std::uint64_t number : handles) list.push_back(handleFromNumber(number));
        return waitForFirstOf(list.data(), static_cast<DWORD>(list.size()), milliseconds);
    }
    std::uint32_t replaceFileWithBackup(const std::filesystem::path& target, const std::filesystem::path& replacement,
                                        const std::filesystem::path& backup) override {
        return ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr, nullptr)
                   ? 0
                   : GetLastError();
    }
    std::uint32_t moveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : GetLastError();
    }
    bool fileExists(const std::filesystem::path& path) override {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void deleteFile(const std::filesystem::path& path) override { DeleteFileW(path.c_str()); }
    bool restartTarget(const nlohmann::json& handoff) override { return restartUpdatedTarget(handoff, section_); }
    void showNotInstalled(const std::string& text) override {
        MessageBoxW(nullptr, widen(text).c_str(), L"tavrin update was not installed", MB_OK | MB_ICONERROR);
    }

private:
    HANDLE section_;
};

// A handle the restarted game inherited from the helper.
class WindowsInheritedHandle final : public InheritedUpdateHandle {
public:
    explicit WindowsInheritedHandle(HANDLE handle) : handle_(handle) {}
    bool wait() override { return WaitForSingleObject(handle_.get(), INFINITE) == WAIT_OBJECT_0; }
    void signal() override {
        checkWindowsCall(SetEvent(handle_.get()), "Cannot acknowledge the updated application's startup");
    }

private:
    Handle handle_;
};

int runHelperForm(const std::vector<std::string>& args) {
    try {
        if (args.size() != 3) throw std::runtime_error("Invalid internal updater invocation.");
        const Handle section(handleFromNumber(parseInheritedHandle(args[2])));
        runUpdateHelper(section.get());
        return 0;
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, widen(helperRecoveryText(error.what())).c_str(), L"tavrin update error",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}

void takeRestartForm(std::vector<std::string>& args) {
    const std::size_t n = args.size();
    const Handle section(handleFromNumber(parseInheritedHandle(args[n - 3])));
    const nlohmann::json handoff = readUpdateHandoff(section.get());
    auto ackEvent = std::make_unique<WindowsInheritedHandle>(handleFromNumber(parseInheritedHandle(args[n - 2])));
    auto helperProcess = std::make_unique<WindowsInheritedHandle>(handleFromNumber(parseInheritedHandle(args[n - 1])));
    const std::filesystem::path stage = pathFromUtf8(handoffText(handoff, "stage"));
    const std::filesystem::path target = pathFromUtf8(handoffText(handoff, "target"));
    // The identity comparison throws the file system's error when it cannot
    // be made (a missing target): start-up stops with it.
    if (!isStageBesideTarget(stage, target) || !std::filesystem::equivalent(runningExecutablePath(), target)) {
        throw std::runtime_error("Invalid update restart context.");
    }
    std::u16string command = utf8ToWide(handoffText(handoff, "command"));
    restartContext = RestartContext{std::move(ackEvent), std::move(helperProcess), stage};
    keptRestartCommand = std::move(command);
    args.resize(n - 4);
}

}  // namespace

bool restartUpdatedTarget(const nlohmann::json& handoff, HANDLE section) {
    const std::filesystem::path target = pathFromUtf8(handoffText(handoff, "target"));
    const std::u16string command = utf8ToWide(handoffText(handoff, "command"));
    const std::u16string workingDirectory = utf8ToWide(handoffText(handoff, "cwd"));
    const Handle ackEvent = makeUpdateEvent();
    const Handle ackForChild = duplicateInheritable(ackEvent.get(), EVENT_MODIFY_STATE);
    const Handle self = duplicateInheritable(GetCurrentProcess(), SYNCHRONIZE);
    const Handle sectionForChild = duplicateInheritable(section, FILE_MAP_READ);
    const std::u16string commandLine = restartCommandLine(command, handleNumber(sectionForChild.get()),
                                                          handleNumber(ackForChild.get()), handleNumber(self.get()));
    const Handle process = startUpdateProcess(target, toWindows(commandLine), toWindows(workingDirectory),
                                              {sectionForChild.get(), ackForChild.get(), self.get()});
    WindowsRestartedProgram program(ackEvent.get(), process.get());
    return awaitRestartedProgram(program);
}

void runUpdateHelper(HANDLE section) {
    WindowsHelperSystem system(section);
    runUpdateHelperWith(system);
}

std::optional<int> handleUpdateArgs(std::vector<std::string>& args) {
    const std::size_t n = args.size();
    if (n > 1 && args[1] == helperArgument) return runHelperForm(args);
    if (n > 4 && args[n - 4] == restartArgument) {
        withJsonErrorsAsRuntime([&] { takeRestartForm(args); });
    }
    return std::nullopt;
}

}  // namespace tavrin
