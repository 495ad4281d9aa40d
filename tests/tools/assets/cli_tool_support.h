#pragma once
// Helpers for tests of the command-line tools: a scratch folder that is also
// the working directory, and captured output.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/archive_fixtures.h"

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

}  // namespace tavrin
