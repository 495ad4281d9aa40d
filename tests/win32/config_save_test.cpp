// Saving the configuration on Windows: the replacing move and what a failed
// save leaves behind.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/platform.h"
#include "win32/test_folders.h"

namespace tavrin {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(ReplaceFileWriteThrough, ReplacesAnExistingFile) {
    const auto folder = freshFolder("replace");
    writeFile(folder / "a.tmp", "new");
    writeFile(folder / "a", "old");
    ASSERT_TRUE(replaceFileWriteThrough(folder / "a.tmp", folder / "a").ok());
    EXPECT_EQ(readFile(folder / "a"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.tmp"));
}

// Holds a file open without FILE_SHARE_DELETE, so nothing can replace it.
class LockedFile {
public:
    explicit LockedFile(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~LockedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(ReplaceFileWriteThrough, LockedTargetFailsWithTheSystemErrorCode) {
    const auto folder = freshFolder("locked");
    writeFile(folder / "a.tmp", "new");
    writeFile(folder / "a", "old");
    {
        LockedFile lock(folder / "a");
        ASSERT_TRUE(lock.ok());
        auto moved = replaceFileWriteThrough(folder / "a.tmp", folder / "a");
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(moved.error(), std::to_string(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(readFile(folder / "a"), "old");
    EXPECT_EQ(readFile(folder / "a.tmp"), "new");
}

TEST(ReplaceFileWriteThrough, ReadOnlyTargetFailsWithAccessDenied) {
    const auto folder = freshFolder("readonly");
    writeFile(folder / "a.tmp", "new");
    writeFile(folder / "a", "old");
    ASSERT_TRUE(SetFileAttributesW((folder / "a").c_str(), FILE_ATTRIBUTE_READONLY));
    auto moved = replaceFileWriteThrough(folder / "a.tmp", folder / "a");
    SetFileAttributesW((folder / "a").c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), std::to_string(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readFile(folder / "a"), "old");
}

TEST(SaveConfig, ReadOnlyFileStaysAndNoTemporaryIsLeft) {
    const auto folder = freshFolder("saveconfig-readonly");
    const auto path = folder / "config.json";
    writeFile(path, "{\"width\": 800}");
    appConfig = nlohmann::json::parse(defaultConfigText);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string message;
    try {
        saveConfig(path.string());
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(message, "Failed to replace configuration file: " + path.string() + " (error 5)");
    EXPECT_EQ(readFile(path), "{\"width\": 800}");
    EXPECT_FALSE(std::filesystem::exists(folder / "config.json.tmp"));
}

TEST(SaveConfig, FailedReplaceKeepsThePreviousFileAndLeavesNoTemporary) {
    const auto folder = freshFolder("saveconfig");
    const auto path = folder / "config.json";
    writeFile(path, "{\"width\": 800}");
    appConfig = nlohmann::json::parse(defaultConfigText);
    {
        LockedFile lock(path);
        ASSERT_TRUE(lock.ok());
        try {
            saveConfig(path.string());
            ADD_FAILURE() << "saving over a file that cannot be replaced reported success";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("(error 5)"), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(readFile(path), "{\"width\": 800}");
    EXPECT_FALSE(std::filesystem::exists(folder / "config.json.tmp"));
}

}  // namespace
}  // namespace tavrin
