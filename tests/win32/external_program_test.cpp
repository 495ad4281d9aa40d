// Starting external programs on Windows: looked up on PATH only, arguments
// delivered intact through CreateProcessW, the exit code returned. The child
// is this test program itself, copied under another name.

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/win32/wide_text.h"
#include "tools/assets/external_program.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Runs only as the child: writes its arguments, one per line, to the file
// named by TAVRIN_CHILD_ARGS and exits with TAVRIN_CHILD_EXIT.
TEST(ExternalProgramChild, RecordArguments) {
    wchar_t out[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TAVRIN_CHILD_ARGS", out, MAX_PATH) == 0) GTEST_SKIP() << "not the child";
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::ofstream file{fs::path(out), std::ios::binary};
    for (int i = 0; i < count; ++i) file << narrow(argv[i]) << '\n';
    file.close();
    LocalFree(argv);
    wchar_t code[16] = {};
    GetEnvironmentVariableW(L"TAVRIN_CHILD_EXIT", code, 16);
    std::exit(_wtoi(code));
}

struct ExternalProgram : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / "tavrin-wintest-external";
    std::wstring savedPath;
    fs::path savedCwd = fs::current_path();

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "work");
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        fs::copy_file(self, dir / "bin" / "probe.exe");
        fs::copy_file(self, dir / "work" / "local.exe");
        wchar_t path[32768] = {};
        GetEnvironmentVariableW(L"PATH", path, 32768);
        savedPath = path;
        SetEnvironmentVariableW(L"PATH", (dir / "bin").wstring().c_str());
        SetEnvironmentVariableW(L"TAVRIN_CHILD_ARGS", (dir / "args.txt").wstring().c_str());
        fs::current_path(dir / "work");
    }
    void TearDown() override {
        fs::current_path(savedCwd);
        SetEnvironmentVariableW(L"PATH", savedPath.c_str());
        SetEnvironmentVariableW(L"TAVRIN_CHILD_ARGS", nullptr);
        SetEnvironmentVariableW(L"TAVRIN_CHILD_EXIT", nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string recorded() {
        std::ifstream in(dir / "args.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(ExternalProgram, ArgumentsArriveIntactAndTheExitCodeComesBack) {
    SetEnvironmentVariableW(L"TAVRIN_CHILD_EXIT", L"7");
    const std::vector<std::string> args = {"--gtest_filter=ExternalProgramChild.*", "two words", "say \"hi\"",
                                           "C:\\dir with space\\", "50%d & | > x", ""};
    const Result<int> result = runExternalProgram("probe", args);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), 7);
    std::string expected = "probe\n";
    for (const std::string& arg : args) expected += arg + "\n";
    EXPECT_EQ(recorded(), expected);

    SetEnvironmentVariableW(L"TAVRIN_CHILD_EXIT", L"0");
    const Result<int> zero = runExternalProgram("probe", {"--gtest_filter=ExternalProgramChild.*"});
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero.value(), 0);
}

TEST_F(ExternalProgram, OnlyThePathIsSearched) {
    // local.exe sits in the current folder, which is not on PATH.
    const Result<int> result = runExternalProgram("local", {"--gtest_filter=ExternalProgramChild.*"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Cannot find local on PATH");
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

}  // namespace
}  // namespace tavrin
