#pragma once
// Helpers for tests of the command-line tools: a scratch folder that is also
// the working directory, and captured output.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "tools/assets/command_line_tools.h"

namespace tavrin {

// Runs the test inside a fresh folder as the working directory.
struct InScratchFolder : ::testing::Test {
    testing::TempDir dir{"tavrin-cli"};
    std::filesystem::path savedCwd = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path()); }
    void TearDown() override { std::filesystem::current_path(savedCwd); }
};

struct Captured {
    std::string out;
    std::string err;
    std::string error;  // the thrown message, empty when none
};

template <class Fn>
Captured capture(Fn&& fn) {
    Captured result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        fn();
    } catch (const std::exception& e) {
        result.error = e.what();
        if (result.error.empty()) result.error = "(empty message)";
    }
    std::fflush(stdout);
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

// The real tools in the dispatcher's table for one test; the table as it was
// afterwards.
struct WithRegisteredTools {
    CommandLineTools saved = commandLineTools();
    WithRegisteredTools() { registerCommandLineTools(); }
    ~WithRegisteredTools() { commandLineTools() = saved; }
    WithRegisteredTools(const WithRegisteredTools&) = delete;
    WithRegisteredTools& operator=(const WithRegisteredTools&) = delete;
};

// One command line through the dispatcher (the program's name is added), with
// the exit code main would give: 1 when the tool throws.
struct ToolRun {
    int code = 0;
    Captured output;
};

inline ToolRun runTool(std::vector<std::string> args) {
    ToolRun run;
    args.insert(args.begin(), "tavrin.exe");
    run.output = capture([&] { run.code = runCommandLineTool(args); });
    if (!run.output.error.empty()) run.code = 1;
    return run;
}

// Every folder below root, as paths relative to it with '/' separators.
inline std::set<std::string> foldersBelow(const std::filesystem::path& root) {
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_directory()) folders.insert(entry.path().lexically_relative(root).generic_string());
    }
    return folders;
}

}  // namespace tavrin
