#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "core/ascii.h"
#include "core/asset_root.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFileText;

// Runs with the working directory and the data root set for one test and
// restores both afterwards.
struct AssetRootTest : ::testing::Test {
    TempDir dir{"tavrin-root"};
    fs::path savedCwd = fs::current_path();
    fs::path savedRoot = getAssetRoot();

    void TearDown() override {
        fs::current_path(savedCwd);
        assetRootDir = savedRoot;
    }
};

TEST_F(AssetRootTest, DefaultRootIsTheWorkingDirectoryWhenItHoldsTheMainScript) {
    writeFileText(dir / "SCRIPT.QSX", "x");
    fs::create_directory(dir / "ZKW");
    fs::current_path(dir.path());
    EXPECT_EQ(fs::canonical(defaultAssetRoot()), fs::canonical(dir.path()));
}

TEST_F(AssetRootTest, DefaultRootIsTheZkwSubfolderWithoutTheMainScript) {
    fs::create_directory(dir / "ZKW");
    fs::current_path(dir.path());
    EXPECT_EQ(fs::canonical(defaultAssetRoot()), fs::canonical(dir / "ZKW"));
}

TEST_F(AssetRootTest, DefaultRootFallsBackToTheWorkingDirectory) {
    writeFileText(dir / "ZKW", "a file, not a folder");
    fs::current_path(dir.path());
    EXPECT_EQ(fs::canonical(defaultAssetRoot()), fs::canonical(dir.path()));
}

TEST_F(AssetRootTest, SetAssetRootMakesThePathAbsolute) {
    fs::create_directory(dir / "data");
    fs::current_path(dir.path());
    setAssetRoot("data");
    EXPECT_TRUE(getAssetRoot().is_absolute());
    EXPECT_EQ(fs::canonical(getAssetRoot()), fs::canonical(dir / "data"));
}

TEST_F(AssetRootTest, SetAssetRootRefusesAFileAndKeepsTheRoot) {
    writeFileText(dir / "plain", "x");
    setAssetRoot(dir.path());
    const fs::path before = getAssetRoot();
    try {
        setAssetRoot(dir / "plain");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Asset root is not a directory: " + (dir / "plain").string());
    }
    EXPECT_EQ(getAssetRoot(), before);
}

TEST_F(AssetRootTest, ResolvesExactThenCaseInsensitiveNames) {
    writeFileText(dir / "FH.RL", "x");
    writeFileText(dir / "mixed.Hvb", "x");
    setAssetRoot(dir.path());

    struct Case {
        const char* request;
        const char* expectedName;
    } cases[] = {
        {"FH.RL", "FH.RL"},           // exact
        {"fh.rl", "FH.RL"},           // stored name from the scan
        {"MIXED.HVB", "mixed.Hvb"},   // stored name from the scan
        {"sub/fh.rl", "FH.RL"},       // only the file name takes part in the scan
        {"absent.vdx", "absent.vdx"}, // not found: root/name
    };
    for (const Case& c : cases) {
        const Result<fs::path> got = resolveAssetPath(c.request);
        ASSERT_TRUE(got.ok()) << c.request << ": " << got.error();
        EXPECT_EQ(got.value().filename(), c.expectedName) << c.request;
        EXPECT_EQ(got.value().parent_path(), getAssetRoot()) << c.request;
    }
}

TEST_F(AssetRootTest, AbsoluteNamesAreReturnedUnchanged) {
    setAssetRoot(dir.path());
    const Result<fs::path> got = resolveAssetPath("/nowhere/at/all.rl");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), fs::path("/nowhere/at/all.rl"));
}

TEST_F(AssetRootTest, OnlyRegularFilesAreAccepted) {
    fs::create_directory(dir / "Folder.RL");
    fs::create_directory(dir / "OTHER.HVB");
    setAssetRoot(dir.path());

    // A folder of the exact name is an error, not a path to open.
    const Result<fs::path> exact = resolveAssetPath("Folder.RL");
    ASSERT_FALSE(exact.ok());
    EXPECT_EQ(exact.error(), "Data file is not a regular file: " + (getAssetRoot() / "Folder.RL").string());

    // A folder found only by the scan is skipped: the request is not present.
    const Result<fs::path> scanned = resolveAssetPath("other.hvb");
    ASSERT_TRUE(scanned.ok());
    EXPECT_EQ(scanned.value(), getAssetRoot() / "other.hvb");
}

TEST_F(AssetRootTest, NamesThatLeaveTheRootAreRefused) {
    fs::create_directory(dir / "root");
    writeFileText(dir / "secret.rl", "x");
    setAssetRoot(dir / "root");
    for (const char* name : {"../secret.rl", "a/../../secret.rl", ".."}) {
        const Result<fs::path> got = resolveAssetPath(name);
        ASSERT_FALSE(got.ok()) << name;
        EXPECT_EQ(got.error(), std::string("Data file name leaves the data root: ") + name);
    }
    // Going down and back up stays inside.
    writeFileText(dir / "root" / "in.rl", "x");
    const Result<fs::path> inside = resolveAssetPath("a/../in.rl");
    EXPECT_TRUE(inside.ok());
}

TEST_F(AssetRootTest, MissingRootIsAnErrorNotAnException) {
    assetRootDir = dir / "gone";
    Result<fs::path> got = fs::path();
    EXPECT_NO_THROW(got = resolveAssetPath("x.rl"));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().rfind("Cannot list data root " + (dir / "gone").string() + ": ", 0), 0u) << got.error();
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(asciiLower("ABC.Rl_9\xC4@[`{Z"), "abc.rl_9\xC4@[`{z");
    EXPECT_EQ(asciiUpper("abc.rL_9\xE4@[`{z"), "ABC.RL_9\xE4@[`{Z");
}

TEST(FindFileCaseInsensitive, FindsRegularFilesByLowerCasedName) {
    TempDir dir("tavrin-find");
    writeFileText(dir / "Child.QSX", "x");
    fs::create_directory(dir / "save.1");
    const auto found = findFileCaseInsensitive(dir.path(), "CHILD.qsx");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, dir / "Child.QSX");
    EXPECT_FALSE(findFileCaseInsensitive(dir.path(), "SAVE.1").has_value());  // a folder
    EXPECT_FALSE(findFileCaseInsensitive(dir.path(), "other").has_value());
    EXPECT_FALSE(findFileCaseInsensitive(dir / "missing", "child.qsx").has_value());
    EXPECT_FALSE(findFileCaseInsensitive(dir / "Child.QSX", "x").has_value());  // not a folder
    // Names with folder parts never match an entry directly inside the folder.
    EXPECT_FALSE(findFileCaseInsensitive(dir.path(), "../Child.QSX").has_value());
}

}  // namespace
}  // namespace tavrin
