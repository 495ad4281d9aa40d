#include "update/update_helper.h"

#include <stdexcept>

#include "core/utf8_path.h"
#include "update/release_service.h"
#include "update/stage_files.h"
#include "update/update_errors.h"
#include "update/update_handoff.h"

namespace tavrin {
namespace {

bool isRetryableReplaceError(std::uint32_t error) {
    return error == errorSharingViolation || error == errorLockViolation || error == errorAccessDenied;
}

struct HelperPaths {
    std::filesystem::path target;
    std::filesystem::path stage;
    std::filesystem::path download;
    std::filesystem::path backup;
    std::filesystem::path movedAside;
};

void checkStageFolder(UpdateHelperSystem& system, const HelperPaths& paths) {
    bool valid = isStageBesideTarget(paths.stage, paths.target);
    if (valid) {
        try {
            valid = system.isRunningExecutable(paths.stage / pathFromUtf8(stageHelperName));
        } catch (const std::filesystem::filesystem_error&) {
            valid = false;
        }
    }
    if (!valid) throw std::runtime_error("Invalid private update directory.");
}

// Replaces the target with the download, keeping the target as the backup;
// a file held open by someone else for a moment is tried again.
void replaceTarget(UpdateHelperSystem& system, const HelperPaths& paths, std::uint64_t cancel) {
    std::uint32_t lastError = 0;
    for (int attempt = 1; attempt <= helperReplaceAttempts; ++attempt) {
        lastError = system.replaceFileWithBackup(paths.target, paths.download, paths.backup);
        if (lastError == 0) return;
        if (!isRetryableReplaceError(lastError) || attempt == helperReplaceAttempts) break;
        const std::uint64_t cancelHandle[] = {cancel};
        if (system.waitForFirst(cancelHandle, helperRetryPauseMs) != waitTimedOut) break;
    }
    throw makeWindowsError("Cannot replace the executable", lastError);
}

void rollBack(UpdateHelperSystem& system, const HelperPaths& paths) {
    if (!system.fileExists(paths.backup)) return;  // the target was never replaced
    const std::uint32_t error = system.fileExists(paths.target)
                                    ? system.replaceFileWithBackup(paths.target, paths.backup, paths.movedAside)
                                    : system.moveFileWriteThrough(paths.backup, paths.target);
    if (error != 0) throw makeWindowsError("Cannot restore the previous executable", error);
}

void runHelper(UpdateHelperSystem& system) {
    const nlohmann::json handoff = system.readHandoff();
    const std::uint64_t parent = readInheritedHandle(handoff, "parent");
    const std::uint64_t ready = readInheritedHandle(handoff, "ready");
    const std::uint64_t go = readInheritedHandle(handoff, "go");
    const std::uint64_t cancel = readInheritedHandle(handoff, "cancel");
    HelperPaths paths;
    paths.target = pathFromUtf8(handoffText(handoff, "target"));
    paths.stage = pathFromUtf8(handoffText(handoff, "stage"));
    paths.download = paths.stage / pathFromUtf8(stageDownloadName);
    paths.backup = paths.stage / pathFromUtf8(stageBackupName);
    paths.movedAside = paths.stage / pathFromUtf8(stageFailedName);
    checkStageFolder(system, paths);

    const auto version = parseReleaseVersion(handoffText(handoff, "version"));
    if (!version || !isNewerThanInstalled(*version)) {
        throw std::runtime_error("The update must be newer than the installed version.");
    }
    const std::uint64_t size = handoffSize(handoff);
    const std::string digest = handoffText(handoff, "digest");
    system.validateDownload(paths.download, size, digest, *version);
    system.signalReady(ready);

    const std::uint64_t goCancelParent[] = {go, cancel, parent};
    if (system.waitForFirst(goCancelParent, helperGoWaitMs) != 0) return;  // not committed: touch nothing
    const std::uint64_t parentCancel[] = {parent, cancel};
    if (system.waitForFirst(parentCancel, helperExitWaitMs) != 0) {
        throw std::runtime_error("The game did not finish shutting down. Its executable has not been replaced.");
    }

    std::string failure;
    try {
        system.validateDownload(paths.download, size, digest, *version);
        replaceTarget(system, paths, cancel);
        if (system.restartTarget(handoff)) {
            system.deleteFile(paths.backup);
            return;
        }
        failure = "The new version exited or did not finish starting.";
    } catch (const std::runtime_error& error) {
        failure = error.what();
    } catch (const nlohmann::json::exception& error) {
        failure = error.what();
    }

    rollBack(system, paths);
    if (!system.restartTarget(handoff)) {
        throw std::runtime_error(failure + "\nThe previous version could not restart. Recovery files: " +
                                 pathToUtf8(paths.stage));
    }
    system.showNotInstalled(failure + "\n\nThe previous version has been restored and restarted.");
}

}  // namespace

bool awaitRestartedProgram(RestartedProgram& program) {
    const int first = program.waitForAcknowledgement(restartAcknowledgeWaitMs);
    if (first == 0 && program.stillRunning()) return true;
    if (program.stillRunning()) {
        program.terminate(unresponsiveStartupExitCode);
        if (!program.waitForExit(terminatedExitWaitMs)) {
            throw std::runtime_error("The replacement process did not exit; the backup was retained for recovery.");
        }
    }
    return false;
}

void runUpdateHelperWith(UpdateHelperSystem& system) {
    withJsonErrorsAsRuntime([&] { runHelper(system); });
}

std::string helperRecoveryText(const std::string& error) {
    return error +
           "\n\nRecovery files, if any, remain in the .tavrin-update-* directory beside the executable.\n"
           "Official releases: " +
           std::string(projectReleasesUrl);
}

}  // namespace tavrin
