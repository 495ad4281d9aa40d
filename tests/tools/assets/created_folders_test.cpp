#include "tools/assets/created_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "tools/assets/cli_tool_support.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> notedFolders(const CreatedFolders& made) {
    std::vector<std::string> names;
    for (const fs::path& folder : made.folders()) names.push_back(folder.generic_string());
    return names;
}

struct FolderRecord : InScratchFolder {
    CreatedFolders made;
};

TEST_F(FolderRecord, NotesOnlyTheFoldersItMade) {
    fs::create_directory("old");
    made.createDirectories("old/a/b");
    EXPECT_EQ(notedFolders(made), (std::vector<std::string>{"old/a", "old/a/b"}));
    made.createDirectories("old/a/b/c/");  // the trailing separator names c once
    made.createDirectories("old/a");
    made.createDirectory("old/d");
    made.createDirectory("old/d");
    made.createDirectories("old");
    // "n/.." is the scratch folder itself: made by nobody here.
    made.createDirectories("n/../m");
    EXPECT_EQ(notedFolders(made),
              (std::vector<std::string>{"old/a", "old/a/b", "old/a/b/c", "old/d", "n", "n/../m"}));
    EXPECT_TRUE(fs::is_directory(dir / "m"));
}

TEST_F(FolderRecord, RemovesTheEmptyOnesDeepestFirstAndKeepsTheRest) {
    fs::create_directory("old");
    made.createDirectories("old/x/y/z");
    made.createDirectories("old/x/w");
    made.createDirectories("gone/p/q");
    made.createDirectory("single");
    made.createDirectories("n/../m");
    made.createDirectories("swap");
    testing::writeFileText(dir / "old" / "x" / "y" / "kept.txt", "kept");
    // A folder that something else replaced by a file is no longer the run's.
    fs::remove("swap");
    testing::writeFileText(dir / "swap", "");
    made.removeEmpty();
    EXPECT_EQ(foldersBelow(dir.path()), (std::set<std::string>{"old", "old/x", "old/x/y"}));
    EXPECT_TRUE(fs::exists(dir / "old" / "x" / "y" / "kept.txt"));
    EXPECT_TRUE(fs::is_regular_file(dir / "swap"));
    EXPECT_TRUE(fs::is_directory(dir.path()));
    EXPECT_TRUE(made.folders().empty());
}

TEST_F(FolderRecord, AFailedCreationRaisesTheSameErrorAndNotesWhatItMade) {
    // One name longer than a file system takes: "made" is created first.
    const fs::path tooLong = fs::path("made") / std::string(300, 'a');
    std::string error;
    try {
        made.createDirectories(tooLong);
    } catch (const fs::filesystem_error& e) {
        error = e.what();
    }
    EXPECT_EQ(notedFolders(made), (std::vector<std::string>{"made"}));
    std::string plainError;
    try {
        fs::create_directories(tooLong);
    } catch (const fs::filesystem_error& e) {
        plainError = e.what();
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error, plainError);
    made.removeEmpty();
    EXPECT_FALSE(fs::exists("made"));
}

TEST_F(FolderRecord, TheCleanupRunsUnlessTheRunKeepsItsFolders) {
    struct Case {
        const char* what;
        bool keep;
        bool fail;
        bool folderStays;
    };
    const Case cases[] = {
        {"kept", true, false, true},
        {"ended without keeping", false, false, false},
        {"thrown out of", false, true, false},
    };
    for (const Case& c : cases) {
        fs::remove_all("run");
        try {
            CreatedFolders folders;
            EmptyFolderCleanup cleanup(folders);
            folders.createDirectories("run/inner");
            if (c.fail) throw std::runtime_error("tool failed");
            if (c.keep) cleanup.keep();
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(fs::is_directory("run/inner"), c.folderStays) << c.what;
        EXPECT_EQ(fs::exists("run"), c.folderStays) << c.what;
    }
}

}  // namespace
}  // namespace tavrin
