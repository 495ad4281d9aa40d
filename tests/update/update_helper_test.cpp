// The update helper's decisions over a scripted system: the checks before
// it signals ready, the two waits, the replacement with its retries, the
// restart and every rollback branch; and the wait for a restarted program.

#include "update/update_helper.h"

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/thrown_message.h"

#include "update/update_errors.h"
#include "update/update_handoff.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t parentHandle = 11, readyHandle = 12, goHandle = 13, cancelHandle = 14;

json sampleHandoff() {
    UpdateHandoffFields fields;
    fields.target = "/g/tavrin.exe";
    fields.stage = "/g/.tavrin-update-0011";
    fields.command = "\"/g/tavrin.exe\" !";
    fields.cwd = "/data";
    fields.version = "v1.0.20261121.0";
    fields.size = 4096;
    fields.digest = "sha256:" + std::string(64, 'd');
    fields.parent = parentHandle;
    fields.ready = readyHandle;
    fields.go = goHandle;
    fields.cancel = cancelHandle;
    return makeUpdateHandoff(fields);
}

struct FakeHelperSystem : UpdateHelperSystem {
    json handoff = sampleHandoff();
    std::vector<std::string> calls;
    bool runningIsHelper = true;
    bool identityThrows = false;
    std::deque<std::string> validationErrors;  // "" passes
    std::deque<int> waits;                      // results of waitForFirst, in order
    std::deque<std::uint32_t> replaceResults;   // 0 succeeds
    std::deque<bool> restartResults;
    std::deque<std::string> restartErrors;      // thrown by restartTarget when not empty
    std::map<std::string, bool> files{{"/g/tavrin.exe", true}};
    std::uint32_t moveResult = 0;
    std::string box;

    void note(std::string call) { calls.push_back(std::move(call)); }

    json readHandoff() override {
        note("read");
        return handoff;
    }
    bool isRunningExecutable(const fs::path& path) override {
        note("identity " + path.string());
        if (identityThrows) throw fs::filesystem_error("no such file", path, std::make_error_code(std::errc::no_such_file_or_directory));
        return runningIsHelper;
    }
    void validateDownload(const fs::path& file, std::uint64_t size, const std::string& digest,
                          const ReleaseVersion& version) override {
        note("validate " + file.string() + " " + std::to_string(size) + " " + digest.substr(0, 8) + " " +
             std::to_string(version.parts[2]));
        if (!validationErrors.empty()) {
            const std::string error = validationErrors.front();
            validationErrors.pop_front();
            if (!error.empty()) throw std::runtime_error(error);
        }
    }
    void signalReady(std::uint64_t handle) override { note("ready " + std::to_string(handle)); }
    int waitForFirst(std::span<const std::uint64_t> handles, std::uint32_t ms) override {
        std::string call = "wait";
        for (auto h : handles) call += " " + std::to_string(h);
        note(call + " " + std::to_string(ms));
        if (waits.empty()) return waitTimedOut;
        const int result = waits.front();
        waits.pop_front();
        return result;
    }
    std::uint32_t replaceFileWithBackup(const fs::path& target, const fs::path& replacement,
                                        const fs::path& backup) override {
        note("replace " + target.string() + " " + replacement.filename().string() + " " + backup.filename().string());
        std::uint32_t result = 0;
        if (!replaceResults.empty()) {
            result = replaceResults.front();
            replaceResults.pop_front();
        }
        if (result == 0) files[backup.string()] = true;
        return result;
    }
    std::uint32_t moveFileWriteThrough(const fs::path& from, const fs::path& to) override {
        note("move " + from.filename().string() + " " + to.string());
        return moveResult;
    }
    bool fileExists(const fs::path& path) override { return files[path.string()]; }
    void deleteFile(const fs::path& path) override { note("delete " + path.filename().string()); }
    bool restartTarget(const json&) override {
        note("restart");
        if (!restartErrors.empty()) {
            const std::string error = restartErrors.front();
            restartErrors.pop_front();
            if (!error.empty()) throw std::runtime_error(error);
        }
        if (restartResults.empty()) return true;
        const bool result = restartResults.front();
        restartResults.pop_front();
        return result;
    }
    void showNotInstalled(const std::string& text) override {
        note("box");
        box = text;
    }

    std::string run() {
        return testing::errorOf([&] { runUpdateHelperWith(*this); });
    }
    long count(const std::string& prefix) const {
        return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};

const std::vector<std::string> checksAndReady = {
    "read", "identity /g/.tavrin-update-0011/helper.exe",
    "validate /g/.tavrin-update-0011/download.exe 4096 sha256:d 20261121", "ready 12"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct UpdateHelperTest : ::testing::Test {
    FakeHelperSystem system;
    void committedAndExited() { system.waits = {0, 0}; }
};

TEST_F(UpdateHelperTest, InstallsWhenCommittedAndTheNewVersionAcknowledges) {
    committedAndExited();
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.calls, join(checksAndReady, {
                                "wait 13 14 11 120000", "wait 11 14 120000",
                                "validate /g/.tavrin-update-0011/download.exe 4096 sha256:d 20261121",
                                "replace /g/tavrin.exe download.exe previous.exe", "restart", "delete previous.exe"}));
    EXPECT_EQ(system.box, "");
}

TEST_F(UpdateHelperTest, WithoutGoFirstNothingIsTouched) {
    for (const int first : {1, 2, waitTimedOut, waitFailed}) {
        system = FakeHelperSystem{};
        system.waits = {first};
        EXPECT_EQ(system.run(), "") << first;
        EXPECT_EQ(system.calls, join(checksAndReady, {"wait 13 14 11 120000"})) << first;
    }
}

TEST_F(UpdateHelperTest, AGameThatDoesNotExitAfterGoKeepsItsExecutable) {
    for (const int second : {1, waitTimedOut, waitFailed}) {
        system = FakeHelperSystem{};
        system.waits = {0, second};
        EXPECT_EQ(system.run(), "The game did not finish shutting down. Its executable has not been replaced.");
        EXPECT_EQ(system.count("replace"), 0);
        EXPECT_EQ(system.calls.back(), "wait 11 14 120000");
    }
}

TEST_F(UpdateHelperTest, ChecksBeforeTheReadySignal) {
    const struct {
        const char* what;
        std::function<void(FakeHelperSystem&)> change;
        const char* error;
    } cases[] = {
        {"stage elsewhere", [](FakeHelperSystem& s) { s.handoff["stage"] = "/other/.tavrin-update-0011"; },
         "Invalid private update directory."},
        {"stage below the folder", [](FakeHelperSystem& s) { s.handoff["stage"] = "/g/x/.tavrin-update-0011"; },
         "Invalid private update directory."},
        {"stage name", [](FakeHelperSystem& s) { s.handoff["stage"] = "/g/update-0011"; },
         "Invalid private update directory."},
        {"not run from the stage", [](FakeHelperSystem& s) { s.runningIsHelper = false; },
         "Invalid private update directory."},
        {"identity unknown", [](FakeHelperSystem& s) { s.identityThrows = true; }, "Invalid private update directory."},
        {"same version", [](FakeHelperSystem& s) { s.handoff["version"] = "1.0.20261120.6"; },
         "The update must be newer than the installed version."},
        {"older version", [](FakeHelperSystem& s) { s.handoff["version"] = "0.9.0.0"; },
         "The update must be newer than the installed version."},
        {"unparsable version", [](FakeHelperSystem& s) { s.handoff["version"] = "latest"; },
         "The update must be newer than the installed version."},
        {"bad download", [](FakeHelperSystem& s) { s.validationErrors = {"SHA-256 mismatch. The downloaded executable will not be installed."}; },
         "SHA-256 mismatch. The downloaded executable will not be installed."},
        {"zero handle", [](FakeHelperSystem& s) { s.handoff["go"] = 0; }, "Invalid inherited update handle."},
        {"negative handle", [](FakeHelperSystem& s) { s.handoff["cancel"] = -1; }, "Invalid inherited update handle."},
        {"missing handle", [](FakeHelperSystem& s) { s.handoff.erase("ready"); },
         "[json.exception.out_of_range.403] key 'ready' not found"},
        {"target not text", [](FakeHelperSystem& s) { s.handoff["target"] = 1; },
         "[json.exception.type_error.302] type must be string, but is number"},
        {"size beyond 64 bits", [](FakeHelperSystem& s) { s.handoff["size"] = 1e30; }, "Invalid update handoff size."},
        {"negative size", [](FakeHelperSystem& s) { s.handoff["size"] = -1; }, "Invalid update handoff size."},
    };
    for (const auto& c : cases) {
        system = FakeHelperSystem{};
        committedAndExited();
        c.change(system);
        EXPECT_EQ(system.run(), c.error) << c.what;
        EXPECT_EQ(system.count("ready"), 0) << c.what;
        EXPECT_EQ(system.count("replace"), 0) << c.what;
    }
}

TEST_F(UpdateHelperTest, ReplacementIsRetriedOnSharingLockAndAccessErrorsOnly) {
    // Held open for a moment: two sharing violations, then it goes through.
    committedAndExited();
    system.replaceResults = {32, 33, 5, 0};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("replace /g/tavrin.exe download.exe previous.exe"), 4);
    EXPECT_EQ(system.count("wait 14 150"), 3);

    // Never free: 40 attempts, then the last error.
    system = FakeHelperSystem{};
    committedAndExited();
    system.replaceResults = std::deque<std::uint32_t>(40, 32);
    system.restartResults = {true};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("replace /g/tavrin.exe download.exe"), 40);
    EXPECT_EQ(system.count("wait 14 150"), 39);
    EXPECT_EQ(system.box.rfind("Cannot replace the executable (Windows 32): ", 0), 0u) << system.box;

    // Another error stops at once.
    system = FakeHelperSystem{};
    committedAndExited();
    system.replaceResults = {2};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("replace /g/tavrin.exe download.exe"), 1);
    EXPECT_EQ(system.box.rfind("Cannot replace the executable (Windows 2): ", 0), 0u);

    // The cancel event set meanwhile stops the retries at once.
    system = FakeHelperSystem{};
    system.waits = {0, 0, waitTimedOut, 0};
    system.replaceResults = {32, 32, 32};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("replace /g/tavrin.exe download.exe"), 2);
}

TEST_F(UpdateHelperTest, AFailedReplacementRestartsTheUntouchedPreviousVersion) {
    committedAndExited();
    system.replaceResults = {2};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("move"), 0);  // no backup: nothing to restore
    EXPECT_EQ(system.count("restart"), 1);
    EXPECT_EQ(system.calls.back(), "box");
    EXPECT_NE(system.box.find("\n\nThe previous version has been restored and restarted."), std::string::npos);
}

TEST_F(UpdateHelperTest, ANewVersionThatDoesNotComeUpIsRolledBack) {
    committedAndExited();
    system.restartResults = {false, true};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.calls, join(checksAndReady, {
                                "wait 13 14 11 120000", "wait 11 14 120000",
                                "validate /g/.tavrin-update-0011/download.exe 4096 sha256:d 20261121",
                                "replace /g/tavrin.exe download.exe previous.exe", "restart",
                                "replace /g/tavrin.exe previous.exe failed.exe", "restart", "box"}));
    EXPECT_EQ(system.box,
              "The new version exited or did not finish starting.\n\nThe previous version has been restored and "
              "restarted.");
}

TEST_F(UpdateHelperTest, AMissingTargetGetsTheBackupMovedBack) {
    committedAndExited();
    system.restartErrors = {"Cannot start update process (Windows 2): gone"};
    system.files["/g/tavrin.exe"] = false;
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("move previous.exe /g/tavrin.exe"), 1);
    EXPECT_EQ(system.box, "Cannot start update process (Windows 2): gone\n\nThe previous version has been restored and restarted.");
}

TEST_F(UpdateHelperTest, ASecondValidationFailureReplacesNothing) {
    committedAndExited();
    system.validationErrors = {"", "The downloaded executable size does not match GitHub metadata."};
    EXPECT_EQ(system.run(), "");
    EXPECT_EQ(system.count("replace"), 0);
    EXPECT_EQ(system.count("restart"), 1);  // the previous version, never swapped
    EXPECT_EQ(system.box.rfind("The downloaded executable size does not match GitHub metadata.\n\n", 0), 0u);
}

TEST_F(UpdateHelperTest, WhenTheRestoreFailsTheStageFolderStaysForRecovery) {
    committedAndExited();
    system.restartResults = {false};
    system.replaceResults = {0, 5};
    EXPECT_EQ(system.run().rfind("Cannot restore the previous executable (Windows 5): ", 0), 0u);
    EXPECT_EQ(system.count("restart"), 1);
    EXPECT_EQ(system.count("delete"), 0);

    system = FakeHelperSystem{};
    committedAndExited();
    system.restartResults = {false};
    system.files["/g/tavrin.exe"] = false;
    system.moveResult = 3;
    EXPECT_EQ(system.run().rfind("Cannot restore the previous executable (Windows 3): ", 0), 0u);
}

TEST_F(UpdateHelperTest, APreviousVersionThatDoesNotRestartEither) {
    committedAndExited();
    system.restartResults = {false, false};
    EXPECT_EQ(system.run(),
              "The new version exited or did not finish starting.\nThe previous version could not restart. Recovery "
              "files: /g/.tavrin-update-0011");
    EXPECT_EQ(system.box, "");
}

TEST(UpdateHelper, RecoveryText) {
    EXPECT_EQ(helperRecoveryText("Invalid internal updater invocation."),
              "Invalid internal updater invocation.\n\nRecovery files, if any, remain in the .tavrin-update-* "
              "directory beside the executable.\nOfficial releases: https://github.com/dorquell/tavrin/releases");
}

struct FakeRestartedProgram : RestartedProgram {
    int first = 0;
    std::deque<bool> running;
    bool exits = true;
    std::vector<std::string> calls;
    int waitForAcknowledgement(std::uint32_t ms) override {
        calls.push_back("wait " + std::to_string(ms));
        return first;
    }
    bool stillRunning() override {
        calls.push_back("running?");
        const bool result = running.front();
        running.pop_front();
        return result;
    }
    void terminate(std::uint32_t code) override { calls.push_back("terminate " + std::to_string(code)); }
    bool waitForExit(std::uint32_t ms) override {
        calls.push_back("exit " + std::to_string(ms));
        return exits;
    }
};

TEST(AwaitRestartedProgram, AcknowledgementOutcomes) {
    const struct {
        const char* what;
        int first;
        std::deque<bool> running;
        bool acknowledged;
        std::vector<std::string> calls;
    } cases[] = {
        {"acknowledged and running", 0, {true}, true, {"wait 90000", "running?"}},
        {"acknowledged, then exited", 0, {false, false}, false, {"wait 90000", "running?", "running?"}},
        {"exited during start-up", 1, {false}, false, {"wait 90000", "running?"}},
        {"silent for 90 s", waitTimedOut, {true}, false, {"wait 90000", "running?", "terminate 1460", "exit 10000"}},
        {"wait failed, still running", waitFailed, {true}, false,
         {"wait 90000", "running?", "terminate 1460", "exit 10000"}},
    };
    for (const auto& c : cases) {
        FakeRestartedProgram program;
        program.first = c.first;
        program.running = c.running;
        EXPECT_EQ(awaitRestartedProgram(program), c.acknowledged) << c.what;
        EXPECT_EQ(program.calls, c.calls) << c.what;
    }

    FakeRestartedProgram stuck;
    stuck.first = waitTimedOut;
    stuck.running = {true};
    stuck.exits = false;
    try {
        awaitRestartedProgram(stuck);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The replacement process did not exit; the backup was retained for recovery.");
    }
}

}  // namespace
}  // namespace tavrin
