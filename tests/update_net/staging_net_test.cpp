// Staging a release against the scripted server: every check of the
// download, cancellation, a folder the program may not write to, and a
// prepared update handed to a real helper and abandoned again.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "update/release_query.h"
#include "update/stage_files.h"
#include "update/win32/update_win32.h"
#include "update_net/update_net_support.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace nettest;
using nlohmann::json;

const ReleaseVersion nextVersion{{1, 0, 20261121, 0}};
const std::string nextTag = "v1.0.20261121.0";
const std::string downloadPath = "/dorquell/tavrin/releases/download/" + nextTag + "/tavrin.exe";

fs::path stubExe() { return environmentPath("TAVRIN_UPDATE_STUB"); }

void patch16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

std::size_t peOffsetOf(const std::string& bytes) {
    return static_cast<unsigned char>(bytes[60]) | (static_cast<unsigned char>(bytes[61]) << 8);
}

// A release of the newer version whose asset is `file`, as the query makes it.
Release releaseFor(const fs::path& file) {
    Release release;
    release.version = nextVersion;
    release.tag = nextTag;
    release.name = nextTag;
    release.htmlUrl = "https://github.com/dorquell/tavrin/releases/tag/" + nextTag;
    release.downloadUrl = "https://github.com" + downloadPath;
    release.size = fs::file_size(file);
    release.digest = sha256File(file);
    return release;
}

// The asset is served through a redirect to an asset host, as the service does.
void serveAsset(const fs::path& file, json response = {}) {
    if (response.is_null()) response = fileResponse(file);
    serve({{"routes",
            {{"github.com " + downloadPath, redirect("https://release-assets.githubusercontent.com/asset/tavrin.exe")},
             {"release-assets.githubusercontent.com /asset/tavrin.exe", response}}}});
}

struct StagingTest : ::testing::Test {
    fs::path app;
    fs::path executable;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> downloaded{0};

    void SetUp() override {
        app = freshWorkFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        executable = app / "tavrin.exe";
        fs::copy_file(environmentPath("TAVRIN_UPDATE_TAVRIN"), executable);
    }
    std::string prepareError(const Release& release, const fs::path& exe = {}) {
        try {
            prepareUpdate(release, exe.empty() ? executable : exe, L"\"" + executable.wstring() + L"\" !",
                          app.wstring(), cancel, downloaded);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
    // Only the executable is left in the folder.
    void expectNoStageFolder() {
        for (const auto& entry : fs::directory_iterator(app)) {
            EXPECT_EQ(entry.path().filename(), "tavrin.exe") << "left behind: " << entry.path().string();
        }
    }
};

TEST(Sha256File, KnownDigests) {
    const fs::path folder = freshWorkFolder("sha");
    writeFile(folder / "abc", "abc");
    writeFile(folder / "empty", "");
    EXPECT_EQ(sha256File(folder / "abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256File(folder / "empty"), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    try {
        sha256File(folder / "missing");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot open update for SHA-256 validation (Windows ", 0), 0u);
    }
}

TEST(ValidateDownloadedExe, EachCheckInItsOrder) {
    const fs::path folder = freshWorkFolder("validate");
    const std::string stub = readFile(stubExe());
    const std::size_t pe = peOffsetOf(stub);
    std::string i386 = stub;
    patch16(i386, pe + 4, 0x014C);
    patch16(i386, pe + 24, 0x10B);
    std::string dll = stub;
    patch16(dll, pe + 22, static_cast<std::uint16_t>(0x2022));
    const struct {
        const char* name;
        std::string bytes;
        ReleaseVersion version;
        const char* error;
    } cases[] = {
        {"stub.exe", stub, nextVersion, ""},
        {"other.exe", stub, ReleaseVersion{{1, 0, 20261122, 0}},
         "The executable's version resource does not match the release tag."},
        {"text.exe", std::string(2048, 'x'), nextVersion, "The download is not a Windows executable."},
        {"i386.exe", i386, nextVersion, "The download is not a native Windows x64 executable."},
        {"library.exe", dll, nextVersion, "The download is not a native Windows x64 executable."},
        {"short.exe", "MZ", nextVersion, "The executable has a truncated PE header."},
    };
    for (const auto& c : cases) {
        writeFile(folder / c.name, c.bytes);
        std::string error;
        try {
            validateDownloadedExe(folder / c.name, c.bytes.size(), sha256File(folder / c.name), c.version);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
    }
    const auto errorFor = [&](std::uint64_t size, const std::string& digest) {
        try {
            validateDownloadedExe(folder / "stub.exe", size, digest, nextVersion);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(errorFor(stub.size() + 1, sha256File(folder / "stub.exe")),
              "The downloaded executable size does not match GitHub metadata.");
    EXPECT_EQ(errorFor(stub.size(), "sha256:" + std::string(64, '0')),
              "SHA-256 mismatch. The downloaded executable will not be installed.");

    // An executable without a version resource: this test program.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string selfText = readFile(self);
    writeFile(folder / "plain.exe", selfText);
    try {
        validateDownloadedExe(folder / "plain.exe", selfText.size(), sha256File(folder / "plain.exe"), nextVersion);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The executable has no version resource (Windows ", 0), 0u) << e.what();
    }
}

TEST_F(StagingTest, AnOlderOrFaultyReleaseIsRefusedBeforeAnyDownload) {
    Release release = releaseFor(stubExe());
    serveAsset(stubExe());
    for (const ReleaseVersion version : {ReleaseVersion{{1, 0, 20261120, 6}}, ReleaseVersion{{1, 0, 0, 0}}}) {
        release.version = version;
        EXPECT_EQ(prepareError(release), "This release is not a newer installable version.");
    }
    release = releaseFor(stubExe());
    release.assetFault = "The executable asset size is invalid.";
    EXPECT_EQ(prepareError(release), "This release is not a newer installable version.");
    EXPECT_TRUE(requests().empty());
    expectNoStageFolder();
}

TEST_F(StagingTest, AFaultyDownloadLeavesNoStageFolder) {
    const std::string stub = readFile(stubExe());
    const std::size_t pe = peOffsetOf(stub);
    std::string i386 = stub;
    patch16(i386, pe + 4, 0x014C);
    patch16(i386, pe + 24, 0x10B);
    std::string dll = stub;
    patch16(dll, pe + 22, static_cast<std::uint16_t>(0x2022));
    const fs::path assets = freshWorkFolder("assets");
    writeFile(assets / "text.exe", std::string(4096, 't'));
    writeFile(assets / "i386.exe", i386);
    writeFile(assets / "dll.exe", dll);
    const struct {
        const char* what;
        fs::path asset;
        std::function<void(Release&)> change;
        const char* error;
    } cases[] = {
        {"wrong digest", stubExe(), [](Release& r) { r.digest = "sha256:" + std::string(64, 'f'); },
         "SHA-256 mismatch. The downloaded executable will not be installed."},
        {"one byte longer than published", stubExe(), [](Release& r) { r.size -= 1; },
         "GitHub response exceeds the permitted size."},
        {"one byte shorter than published", stubExe(), [](Release& r) { r.size += 1; },
         "The downloaded executable size does not match GitHub metadata."},
        {"not an executable", assets / "text.exe", [](Release&) {}, "The download is not a Windows executable."},
        {"a 32-bit image", assets / "i386.exe", [](Release&) {}, "The download is not a native Windows x64 executable."},
        {"a DLL", assets / "dll.exe", [](Release&) {}, "The download is not a native Windows x64 executable."},
        {"another FileVersion", stubExe(),
         [](Release& r) {
             r.version = ReleaseVersion{{1, 0, 20261122, 0}};
         },
         "The executable's version resource does not match the release tag."},
    };
    for (const auto& c : cases) {
        Release release = releaseFor(c.asset);
        c.change(release);
        serveAsset(c.asset);
        EXPECT_EQ(prepareError(release), c.error) << c.what;
        EXPECT_EQ(requests().size(), 2u) << c.what;
        expectNoStageFolder();
    }
}

TEST_F(StagingTest, CancellingMidDownloadLeavesNoStageFolder) {
    const fs::path assets = freshWorkFolder("slow");
    writeFile(assets / "big.exe", std::string(4 << 20, 'b'));
    Release release = releaseFor(assets / "big.exe");
    json slow = fileResponse(assets / "big.exe");
    slow["chunk"] = 65536;
    slow["delay"] = 0.05;
    serveAsset(assets / "big.exe", slow);
    std::thread canceller([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (downloaded.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancel = true;
    });
    const std::string error = prepareError(release);
    canceller.join();
    EXPECT_EQ(error, "Update cancelled.");
    EXPECT_GT(downloaded.load(), 0u);
    EXPECT_LT(downloaded.load(), release.size);
    expectNoStageFolder();
}

TEST_F(StagingTest, AFolderThatCannotTakeAStageFolderFailsBeforeTheDownload) {
    serveAsset(stubExe());
    const fs::path readonly = environmentPath("TAVRIN_UPDATE_READONLY");
    const std::string error = prepareError(releaseFor(stubExe()), readonly / "tavrin.exe");
    EXPECT_EQ(error.rfind("Cannot stage an in-place update beside the executable; check installation-directory "
                          "permissions (Windows ",
                          0),
              0u)
        << error;
    EXPECT_TRUE(requests().empty());
}

TEST_F(StagingTest, APreparedUpdateHasAReadyHelperAndAnAbandonedOneIsRemoved) {
    const Release release = releaseFor(stubExe());
    serveAsset(stubExe());
    auto pending = prepareUpdate(release, executable, L"\"" + executable.wstring() + L"\" !", app.wstring(), cancel,
                                 downloaded);
    ASSERT_TRUE(pending);
    EXPECT_EQ(downloaded.load(), release.size);
    const fs::path stage = pending->stage;
    EXPECT_EQ(stage.parent_path(), app);
    const std::string name = stage.filename().string();
    EXPECT_EQ(name.size(), std::string(".tavrin-update-").size() + 32);
    EXPECT_EQ(name.rfind(".tavrin-update-", 0), 0u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 15), std::string::npos);
    EXPECT_EQ(readFile(stage / "download.exe"), readFile(stubExe()));
    EXPECT_EQ(readFile(stage / "helper.exe"), readFile(executable));
    EXPECT_EQ(WaitForSingleObject(pending->helperProcess.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Abandoned: the helper is told to cancel and exits quietly; the stage
    // folder goes once it has.
    HANDLE helper = nullptr;
    DuplicateHandle(GetCurrentProcess(), pending->helperProcess.get(), GetCurrentProcess(), &helper,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
    pending.reset();
    ASSERT_EQ(WaitForSingleObject(helper, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 1;
    GetExitCodeProcess(helper, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(helper);
    for (int i = 0; i < 300 && fs::exists(stage); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(stage));
    EXPECT_EQ(readFile(executable), readFile(environmentPath("TAVRIN_UPDATE_TAVRIN")));
}

}  // namespace
}  // namespace tavrin
