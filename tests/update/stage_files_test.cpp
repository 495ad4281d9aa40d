// Stage folder names, digest texts, where a stage folder may lie, and its
// removal.

#include "update/stage_files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

fs::path freshStage(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("tavrin-stage-test-" + name) / ".tavrin-update-0";
    fs::remove_all(folder.parent_path());
    fs::create_directories(folder);
    return folder;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(StageFiles, FolderNamesAndDigestTexts) {
    std::array<std::uint8_t, 16> random{};
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(stageFolderName(random), ".tavrin-update-00112233445566778899aabbccddeeff");
    random.fill(0x0F);
    EXPECT_EQ(stageFolderName(random), ".tavrin-update-0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");

    std::array<std::uint8_t, 32> hash{};
    hash[0] = 0xE3;
    hash[31] = 0x55;
    EXPECT_EQ(sha256DigestText(hash), "sha256:e3" + std::string(60, '0') + "55");
}

TEST(StageFiles, AStageFolderLiesDirectlyBesideItsTarget) {
    const struct {
        const char* stage;
        const char* target;
        bool beside;
    } cases[] = {
        {"/g/.tavrin-update-ab", "/g/tavrin.exe", true},
        {"/g/.tavrin-update-", "/g/tavrin.exe", true},
        {"/g/sub/.tavrin-update-ab", "/g/tavrin.exe", false},
        {"/other/.tavrin-update-ab", "/g/tavrin.exe", false},
        {"/g/tavrin-update-ab", "/g/tavrin.exe", false},
        {"/g/.Tavrin-update-ab", "/g/tavrin.exe", false},
        {"/g/.tavrin-update-ab", "/g/sub/tavrin.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isStageBesideTarget(c.stage, c.target), c.beside) << c.stage;
}

TEST(DeleteStageFiles, RemovesTheFourFilesInOrderThenTheFolder) {
    const fs::path stage = freshStage("order");
    for (const char* name : {"failed.exe", "previous.exe", "helper.exe", "download.exe"}) touch(stage / name);

    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, stage.c_str(), IN_DELETE | IN_DELETE_SELF), 0);
    deleteStageFiles(stage);

    std::vector<std::string> removed;
    alignas(inotify_event) char buffer[4096];
    const ssize_t length = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_DELETE_SELF) removed.push_back("(folder)");
        if (event->mask & IN_DELETE) removed.push_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    close(watch);
    EXPECT_EQ(removed, (std::vector<std::string>{"download.exe", "helper.exe", "previous.exe", "failed.exe", "(folder)"}));
    EXPECT_FALSE(fs::exists(stage));
}

TEST(DeleteStageFiles, MissingFilesAreSkipped) {
    const fs::path stage = freshStage("missing");
    touch(stage / "previous.exe");
    deleteStageFiles(stage);
    EXPECT_FALSE(fs::exists(stage));
    EXPECT_NO_THROW(deleteStageFiles(stage));  // nothing left at all
}

TEST(DeleteStageFiles, AFolderThatHoldsSomethingElseStays) {
    const fs::path stage = freshStage("stays");
    for (const char* name : {"download.exe", "helper.exe", "previous.exe", "failed.exe", "notes.txt"}) {
        touch(stage / name);
    }
    fs::create_directory(stage / "failed.exe.d");
    deleteStageFiles(stage);
    EXPECT_TRUE(fs::exists(stage / "notes.txt"));
    EXPECT_TRUE(fs::exists(stage / "failed.exe.d"));
    for (const char* name : {"download.exe", "helper.exe", "previous.exe", "failed.exe"}) {
        EXPECT_FALSE(fs::exists(stage / name)) << name;
    }
}

TEST(DeleteStageFiles, AFileThatCannotBeRemovedDoesNotStopTheOthers) {
    // "helper.exe" as a folder with something in it cannot be removed as a file.
    const fs::path stage = freshStage("blocked");
    fs::create_directory(stage / "helper.exe");
    touch(stage / "helper.exe" / "inside");
    for (const char* name : {"download.exe", "previous.exe", "failed.exe"}) touch(stage / name);
    deleteStageFiles(stage);
    EXPECT_TRUE(fs::exists(stage / "helper.exe" / "inside"));
    for (const char* name : {"download.exe", "previous.exe", "failed.exe"}) {
        EXPECT_FALSE(fs::exists(stage / name)) << name;
    }
}

// A folder beside an executable with stage folders that earlier runs left.
struct StageSweep : ::testing::Test {
    // A folder of the test's own: ctest runs each case as a process of its
    // own, side by side with the other cases and with other test runs.
    fs::path folder = fs::temp_directory_path() /
                      ("tavrin-stage-sweep-" +
                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                       std::to_string(getpid()));
    fs::file_time_type now = fs::file_time_type::clock::now();
    fs::file_time_type longAgo = now - std::chrono::hours(30);

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A stage folder holding `files`, all of it last written at `when`.
    fs::path stage(const std::string& name, const std::vector<std::string>& files, fs::file_time_type when) {
        const fs::path path = folder / name;
        fs::create_directory(path);
        for (const std::string& file : files) touch(path / file);
        for (const std::string& file : files) fs::last_write_time(path / file, when);
        fs::last_write_time(path, when);
        return path;
    }
};

TEST_F(StageSweep, RemovesWhatNoRunningUpdateNeedsAndKeepsTheRest) {
    const fs::path abandoned = stage(".tavrin-update-01", {"download.exe", "helper.exe", "failed.exe"}, longAgo);
    const fs::path emptied = stage(".tavrin-update-02", {}, longAgo);
    const fs::path own = stage(".tavrin-update-03", {"download.exe", "helper.exe"}, longAgo);
    const fs::path recovery = stage(".tavrin-update-04", {"helper.exe", "previous.exe", "failed.exe"}, longAgo);
    const fs::path fresh = stage(".tavrin-update-05", {"download.exe"}, now - std::chrono::minutes(2));
    // An old folder whose download is still being written.
    const fs::path downloading = stage(".tavrin-update-06", {"download.exe"}, longAgo);
    fs::last_write_time(downloading / "download.exe", now - std::chrono::minutes(1));
    // A helper that still runs: its file cannot be removed (a folder with
    // something in it stands in for the running program's file here).
    const fs::path running = stage(".tavrin-update-07", {"download.exe"}, longAgo);
    fs::create_directory(running / "helper.exe");
    touch(running / "helper.exe" / "running");
    fs::last_write_time(running / "helper.exe", longAgo);
    fs::last_write_time(running, longAgo);
    // Something the user put there stays, and so does its folder.
    const fs::path extra = stage(".tavrin-update-08", {"download.exe", "notes.txt"}, longAgo);
    // Not stage folders.
    const fs::path other = stage("tavrin-update-09", {"download.exe"}, longAgo);
    touch(folder / ".tavrin-update-10");

    const std::vector<fs::path> removed = sweepStaleStageFolders(folder, own, now);

    std::vector<fs::path> expected = {abandoned, emptied};
    std::vector<fs::path> got = removed;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(emptied));
    for (const char* file : {"download.exe", "helper.exe"}) EXPECT_TRUE(fs::exists(own / file)) << file;
    for (const char* file : {"helper.exe", "previous.exe", "failed.exe"}) {
        EXPECT_TRUE(fs::exists(recovery / file)) << file;
    }
    EXPECT_TRUE(fs::exists(fresh / "download.exe"));
    EXPECT_TRUE(fs::exists(downloading / "download.exe"));
    EXPECT_TRUE(fs::exists(running / "download.exe"));  // nothing of a running helper's folder goes
    EXPECT_TRUE(fs::exists(extra / "notes.txt"));
    EXPECT_FALSE(fs::exists(extra / "download.exe"));
    EXPECT_TRUE(fs::exists(other / "download.exe"));
    EXPECT_TRUE(fs::is_regular_file(folder / ".tavrin-update-10"));
}

TEST_F(StageSweep, AFolderBecomesStaleOnceItsNewestChangeIsTenMinutesOld) {
    const fs::path stage9 = stage(".tavrin-update-09", {"download.exe", "helper.exe"}, now - std::chrono::minutes(9));
    EXPECT_TRUE(sweepStaleStageFolders(folder, {}, now).empty());
    EXPECT_TRUE(fs::exists(stage9 / "helper.exe"));
    EXPECT_EQ(sweepStaleStageFolders(folder, {}, now + std::chrono::minutes(1)), std::vector<fs::path>{stage9});
}

TEST_F(StageSweep, AMissingFolderIsNoError) {
    EXPECT_TRUE(sweepStaleStageFolders(folder / "gone", {}, now).empty());
}

}  // namespace
}  // namespace tavrin
