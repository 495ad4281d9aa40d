#include "tools/assets/command_line_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <tuple>

#include "core/command_line.h"

namespace tavrin {
namespace {

// Records what the dispatcher asked of the tools.
struct DispatchTest : ::testing::Test {
    std::vector<std::string> calls;
    CommandLineTools saved;

    void SetUp() override {
        saved = commandLineTools();
        CommandLineTools& t = commandLineTools();
        t.extractCursorPngs = [this](const std::string& f, CreatedFolders&) { calls.push_back("cursor " + f); };
        t.extractHvbVdx = [this](const std::string& f, CreatedFolders&) { calls.push_back("hvb " + f); };
        t.exportVdxFrames = [this](const std::string& f, bool raw, CreatedFolders&) {
            calls.push_back("png " + f + (raw ? " raw" : ""));
        };
        t.makeVdxVideo = [this](const std::filesystem::path& folder, double rate) {
            calls.push_back("video " + folder.string() + " " + std::to_string(static_cast<int>(rate)));
        };
        t.listRlIndex = [this](const std::string& f) { calls.push_back("rl " + f); };
        t.dumpVdxFile = [this](const std::string& f) { calls.push_back("vdx " + f); };
        t.dumpHvbVdxInfo = [this](const std::string& f) { calls.push_back("hvbinfo " + f); };
        t.xmiTool = [this](const std::string& song, const std::string& action) {
            calls.push_back("xmi " + song + " " + action);
            return 0;
        };
    }
    void TearDown() override { commandLineTools() = saved; }

    struct Outcome {
        int code;
        std::string out;
        std::string err;
    };
    Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), "tavrin.exe");
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = runCommandLineTool(args);
        return {code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(DispatchTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{"--cursor"}, 1, "ERROR: -c requires a file or song argument. Use --help for usage.\n"},
        {{"foo"}, -1, "ERROR: Invalid option: foo\nUse -h, --h, -help or --help for available commands.\n"},
        {{"help"}, -1, "ERROR: Invalid option: help\nUse -h, --h, -help or --help for available commands.\n"},
        {{"foo", "bar"}, 1, "ERROR: Too many arguments for foo. Use --help for usage.\n"},
        {{"-r", "a", "b"}, 1, "ERROR: Too many arguments for -r. Use --help for usage.\n"},
        {{"-x", "a", "play", "b"}, 1, "ERROR: Too many arguments for -x. Use --help for usage.\n"},
        {{"-p", "f.vdx", "raw", "raw", "x"}, 1, "ERROR: Too many arguments for -p. Use --help for usage.\n"},
        {{"-p", "f.vdx", "raw", "video"}, 1, "ERROR: raw and video cannot be combined.\n"},
        {{"-p", "f.vdx", "gif"}, 1, "ERROR: Unsupported -p option: gif. Use --help.\n"},
        {{"-x", "song", "stop"}, 1, "ERROR: -x action must be play or extract.\n"},
        {{"-v", "file.txt"}, 1, "ERROR: -v requires a .VDX file or a .HVB archive with its matching .RL index.\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.code, c.code) << c.args[0];
        EXPECT_EQ(outcome.err, c.err) << c.args[0];
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, HelpAnywherePrintsUsage) {
    for (const auto& args : {std::vector<std::string>{}, {"-c", "FILE", "-h"}, {"foo", "--help"}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.code, 0);
        EXPECT_EQ(outcome.out, std::string(usageText) + "\n");
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, DispatchesToTools) {
    struct Case {
        std::vector<std::string> args;
        const char* call;
    };
    const Case cases[] = {
        {{"--cursor", "ROB.HVB"}, "cursor ROB.HVB"},
        {{"-g", "A.RL"}, "hvb A.RL"},
        {{"--rl", "A.RL"}, "rl A.RL"},
        {{"-v", "FILE.VDX"}, "vdx FILE.VDX"},
        {{"-v", "file.Hvb"}, "hvbinfo file.Hvb"},
        {{"-p", "f.vdx"}, "png f.vdx"},
        {{"-p", "f.vdx", "--raw"}, "png f.vdx raw"},
        {{"-p", "f.vdx", "raw", "raw"}, "png f.vdx raw"},
        {{"-x", "SONG"}, "xmi SONG extract"},
        {{"-x", "SONG", "-p"}, "xmi SONG play"},
        {{"--xmi", "SONG", "e"}, "xmi SONG e"},
    };
    for (const Case& c : cases) {
        calls.clear();
        const Outcome outcome = run(c.args);
        if (std::string(c.call) == "xmi SONG e") {
            // "e" without a dash is not an action word.
            EXPECT_EQ(outcome.code, 1);
            EXPECT_TRUE(calls.empty());
            continue;
        }
        EXPECT_EQ(outcome.code, 0) << c.call << outcome.err;
        ASSERT_EQ(calls.size(), 1u) << c.call;
        EXPECT_EQ(calls[0], c.call);
    }
}

TEST_F(DispatchTest, VideoModeReadsFrameRateFromHeader) {
    const auto dir = std::filesystem::temp_directory_path() / "tavrin-dispatch-video";
    std::filesystem::create_directories(dir);
    const auto file = dir / "clip.vdx";
    for (const auto& [lo, hi, rate] : {std::tuple{0, 0, 15}, std::tuple{10, 0, 10}, std::tuple{0x2c, 0x01, 300}}) {
        {
            std::ofstream out(file, std::ios::binary);
            const char header[8] = {0x67, static_cast<char>(0x92), 0, 0, 0, 0, static_cast<char>(lo),
                                    static_cast<char>(hi)};
            out.write(header, 8);
        }
        calls.clear();
        const Outcome outcome = run({"-p", file.string(), "video"});
        EXPECT_EQ(outcome.code, 0);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], "video " + (dir / "clip").string() + " " + std::to_string(rate));
    }
    {
        std::ofstream out(file, std::ios::binary);
        out.write("abc", 3);
    }
    try {
        run({"-p", file.string(), "video"});
        FAIL() << "short file accepted";
    } catch (const std::runtime_error& error) {
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(error.what(), "Cannot read VDX frame rate");
    }
    std::filesystem::remove_all(dir);
}

TEST_F(DispatchTest, MissingToolFailsLoudly) {
    commandLineTools().listRlIndex = nullptr;
    try {
        run({"-r", "A.RL"});
        FAIL() << "missing tool reported success";
    } catch (const std::runtime_error& error) {
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_STREQ(error.what(), "-r is not available in this build");
    }
}

}  // namespace
}  // namespace tavrin
