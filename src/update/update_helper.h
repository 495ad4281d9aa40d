#pragma once
// The update helper's run: a temporary copy of the program in the stage
// folder that re-checks the prepared update, waits for the game to commit
// and exit, swaps the new executable in with a backup, restarts it, waits
// for its acknowledgement and rolls back to the previous version on failure.
// The decisions live here; the system calls sit behind two small interfaces.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "update/release_version.h"

namespace tavrin {

inline constexpr std::uint32_t helperGoWaitMs = 120000;
inline constexpr std::uint32_t helperExitWaitMs = 120000;
inline constexpr int helperReplaceAttempts = 40;
inline constexpr std::uint32_t helperRetryPauseMs = 150;
inline constexpr std::uint32_t restartAcknowledgeWaitMs = 90000;
inline constexpr std::uint32_t unresponsiveStartupExitCode = 1460;
inline constexpr std::uint32_t terminatedExitWaitMs = 10000;

// Results of a wait for the first of several handles besides its index.
inline constexpr int waitTimedOut = -1;
inline constexpr int waitFailed = -2;

// Error codes on which replacing the executable is tried again.
inline constexpr std::uint32_t errorAccessDenied = 5;
inline constexpr std::uint32_t errorSharingViolation = 32;
inline constexpr std::uint32_t errorLockViolation = 33;

// A program started by the helper with the restart form.
class RestartedProgram {
public:
    virtual ~RestartedProgram() = default;
    // The first of the acknowledgement (0) and the program's exit (1), or
    // waitTimedOut / waitFailed.
    virtual int waitForAcknowledgement(std::uint32_t milliseconds) = 0;
    // A zero-time wait on the program times out.
    virtual bool stillRunning() = 0;
    // Throws "Cannot stop an unresponsive update startup" with the suffix.
    virtual void terminate(std::uint32_t exitCode) = 0;
    virtual bool waitForExit(std::uint32_t milliseconds) = 0;
};

// After the start: true when the program acknowledged and still runs; a
// program that keeps running without acknowledging is terminated with exit
// code 1460. Throws "The replacement process did not exit; the backup was
// retained for recovery." when it does not end within 10 s after that.
bool awaitRestartedProgram(RestartedProgram& program);

class UpdateHelperSystem {
public:
    virtual ~UpdateHelperSystem() = default;
    virtual nlohmann::json readHandoff() = 0;
    // File identity with the running executable; throws the file system's
    // error when the comparison cannot be made.
    virtual bool isRunningExecutable(const std::filesystem::path& path) = 0;
    virtual void validateDownload(const std::filesystem::path& file, std::uint64_t size, const std::string& digest,
                                  const ReleaseVersion& version) = 0;
    // Throws "Cannot acknowledge the prepared updater" with the suffix.
    virtual void signalReady(std::uint64_t readyHandle) = 0;
    // The index of the first signalled handle, or waitTimedOut / waitFailed.
    virtual int waitForFirst(std::span<const std::uint64_t> handles, std::uint32_t milliseconds) = 0;
    // 0 on success, else the system's error code.
    virtual std::uint32_t replaceFileWithBackup(const std::filesystem::path& target,
                                                const std::filesystem::path& replacement,
                                                const std::filesystem::path& backup) = 0;
    virtual std::uint32_t moveFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual bool fileExists(const std::filesystem::path& path) = 0;
    virtual void deleteFile(const std::filesystem::path& path) = 0;
    // `restartUpdatedTarget`: starts "target" with the restart form and waits.
    virtual bool restartTarget(const nlohmann::json& handoff) = 0;
    // The "tavrin update was not installed" box.
    virtual void showNotInstalled(const std::string& text) = 0;
};

// The helper's whole run. Returns when it is done (installed, cancelled, not
// committed, or rolled back and restarted); throws a runtime error otherwise.
void runUpdateHelperWith(UpdateHelperSystem& system);

// The text of the helper's error box: the error, then where recovery files
// are and where the official releases are.
std::string helperRecoveryText(const std::string& error);

}  // namespace tavrin
