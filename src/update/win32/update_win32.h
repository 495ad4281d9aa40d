#pragma once
// The updater's Windows side: the shared checks, the hand-off's handles and
// processes, staging and validation, and the prepared update.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/release_query.h"
#include "update/release_version.h"
#include "update/win32/update_handles.h"

namespace tavrin {

// UTF-16 at the Windows boundary (wchar_t is 16 bits wide there).
inline std::wstring toWindows(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string fromWindows(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// Throws makeWindowsError(message, GetLastError()) when a call returned zero.
void checkWindowsCall(BOOL result, std::string_view message);
void checkWindowsCall(const void* result, std::string_view message);
// Throws "Windows cryptography failed (status N)." for a negative status.
void checkCryptoStatus(LONG status);

// Hand-off.
Handle makeUpdateEvent();
Handle duplicateInheritable(HANDLE source, DWORD access);
Handle writeUpdateHandoff(const nlohmann::json& handoff);
nlohmann::json readUpdateHandoff(HANDLE section);
Handle startUpdateProcess(const std::filesystem::path& application, std::wstring commandLine,
                          const std::wstring& workingDirectory, const std::vector<HANDLE>& inherit);

// The running executable's full path (a buffer of 32768 characters); throws
// "Cannot locate the running executable" with the suffix.
std::filesystem::path runningExecutablePath();

// The game's record of a prepared update. Destroying it uncommitted abandons
// the update: the helper is told to cancel and the stage folder goes once
// the helper has exited.
class PendingUpdate {
public:
    PendingUpdate();
    ~PendingUpdate();
    PendingUpdate(const PendingUpdate&) = delete;
    PendingUpdate& operator=(const PendingUpdate&) = delete;

    std::filesystem::path stage;
    Handle goEvent;
    Handle cancelEvent;
    Handle helperProcess;
    bool committed = false;
};

// Staging and validation.
std::filesystem::path createStageDirectory(const std::filesystem::path& executable);
std::string sha256File(const std::filesystem::path& file);
void validateDownloadedExe(const std::filesystem::path& file, std::uint64_t expectedSize,
                           const std::string& expectedDigest, const ReleaseVersion& expectedVersion);
std::unique_ptr<PendingUpdate> prepareUpdate(const Release& release, const std::filesystem::path& executable,
                                             const std::wstring& restartCommand, const std::wstring& workingDirectory,
                                             const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& downloaded);

// The helper's run over the hand-off in the section, and the restart of the
// target with the restart form.
void runUpdateHelper(HANDLE section);
bool restartUpdatedTarget(const nlohmann::json& handoff, HANDLE section);

// The updater's claim on the run, before anything else of the program: the
// helper form runs the helper and gives the exit code that ends the process;
// the restart form is taken in (its arguments removed) and the run goes on.
std::optional<int> handleUpdateArgs(std::vector<std::string>& args);

}  // namespace tavrin
