#include "shell/console_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/engine_instance.h"
#include "engine/frame_pacing.h"
#include "shell/console_input.h"
#include "shell/console_state.h"
#include "shell/console_text.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

using testing::TempDir;

EngineTime fakeNow = EngineTime{} + std::chrono::hours(2);
EngineTime readFakeNow() { return fakeNow; }

// The log lines without their time prefix: "[     TAG] text".
std::vector<std::string> loggedLines() {
    std::vector<std::string> out;
    for (const std::string& line : logSnapshot()) out.push_back(line.substr(line.find("] ") + 2));
    return out;
}

struct ConsoleCommands : ::testing::Test {
    std::vector<std::string> calls;
    std::vector<bool> shownStates;

    void SetUp() override {
        resetConsoleServices();
        ConsoleState& s = consoleState();
        s.open = true;
        s.visible = true;
        s.busy = false;
        s.scrollOffset = 0;
        engineState = EngineState{};
        engineClockSource = readFakeNow;
        ConsoleServices& services = consoleServices();
        services.presentFrame = [this](bool force) { calls.push_back(force ? "present forced" : "present"); };
        services.enginePcmPlaying = [] { return false; };
        services.loadVideo = [this](std::string_view archive, std::string_view name) -> Result<VdxVideo> {
            calls.push_back("load " + std::string(archive) + " " + std::string(name));
            if (name == "missing") return makeError("VDX not found in RL: missing");
            return VdxVideo{};
        };
        services.playToEnd = [this](const std::string& label, VdxVideo&) {
            calls.push_back("play " + label + (consoleState().busy ? " busy" : "") +
                            (consoleState().visible ? " visible" : " hidden"));
        };
        clearLog();
    }
    void TearDown() override {
        resetConsoleServices();
        engineClockSource = nullptr;
        consoleState().open = false;
        consoleState().visible = false;
        consoleState().busy = false;
        engineState = EngineState{};
        clearLog();
    }
};

TEST_F(ConsoleCommands, HelpPrintsTheReferenceWhateverTheCaseOrArgument) {
    for (const char* line : {"help", "Help", "  HELP  ", "help me"}) {
        clearLog();
        executeConsoleCommand(line);
        const std::vector<std::string> lines = loggedLines();
        ASSERT_EQ(lines.size(), 25u) << line;
        EXPECT_EQ(lines[0], "[   INPUT] ] " + trimWhitespace(line));
        EXPECT_EQ(lines[1], "[ CONSOLE] +------------------------------------------------------------+");
        EXPECT_EQ(lines[2], "[ CONSOLE] |              TAVRIN DEBUG CONSOLE HELP                    |");
        EXPECT_EQ(lines[6], "[ CONSOLE] ");
        EXPECT_EQ(lines[14], "[ CONSOLE]       Example: PLAY INTRO/rolmid");
        EXPECT_EQ(lines[17], "[ CONSOLE]       Run the active puzzle success sequence (console only).");
        EXPECT_EQ(lines[23], "[ CONSOLE]       Home/End   oldest/newest output");
        EXPECT_EQ(lines[24], lines[1]);
    }
    // The header line is one character shorter than the border.
    EXPECT_EQ(loggedLines()[1].size() - 11, 62u);
    EXPECT_EQ(loggedLines()[2].size() - 11, 61u);
}

TEST_F(ConsoleCommands, RepliesToEveryLineShape) {
    struct Case {
        const char* line;
        std::vector<std::string> replies;  // after the echo
    };
    const Case cases[] = {
        {"foo bar", {"[ CONSOLE] unknown command 'foo bar'; type HELP for commands"}},
        {"solve now", {"[ CONSOLE] usage: SOLVE"}},
        {"list", {"[ CONSOLE] usage: list <RL/HVB archive>, for example: list FH"}},
        {"LIST F H", {"[ CONSOLE] usage: list <RL/HVB archive>, for example: list FH"}},
        {"list F.H", {"[ CONSOLE] usage: list <RL/HVB archive>, for example: list FH"}},
        {"play FH", {"[ CONSOLE] usage: play <archive>/<VDX>, for example: play FH/f_1bc"}},
        {"play FH/a/b", {"[ CONSOLE] usage: play <archive>/<VDX>, for example: play FH/f_1bc"}},
        {"play INTRO/.VDX", {"[ CONSOLE] play accepts one archive and one VDX name only"}},
        {"play /x", {"[ CONSOLE] play accepts one archive and one VDX name only"}},
        {"play F H/x", {"[ CONSOLE] play accepts one archive and one VDX name only"}},
        {"play FH/a b", {"[ CONSOLE] play accepts one archive and one VDX name only"}},
        {"play fh/missing.vdx",
         {"[ CONSOLE] saving engine state; loading FH/missing", "[ CONSOLE] play FH/missing failed: VDX not found in RL: missing"}},
    };
    for (const Case& c : cases) {
        clearLog();
        calls.clear();
        executeConsoleCommand(c.line);
        std::vector<std::string> expected = {"[   INPUT] ] " + std::string(c.line)};
        expected.insert(expected.end(), c.replies.begin(), c.replies.end());
        EXPECT_EQ(loggedLines(), expected) << c.line;
        EXPECT_TRUE(consoleState().open) << c.line;
        EXPECT_TRUE(consoleState().visible) << c.line;
        EXPECT_FALSE(consoleState().busy) << c.line;
    }
}

TEST_F(ConsoleCommands, BlankLinesLogNothing) {
    executeConsoleCommand("   \t ");
    executeConsoleCommand("");
    EXPECT_TRUE(logSnapshot().empty());
}

TEST_F(ConsoleCommands, PlayNormalisesArchiveAndNameAndPlaysHidden) {
    executeConsoleCommand("  play intro\\rolmid.vdx ");
    EXPECT_EQ(calls, (std::vector<std::string>{"load INTRO rolmid", "play INTRO/rolmid.VDX busy hidden",
                                               "present forced"}));
    const std::vector<std::string> lines = loggedLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "[ CONSOLE] saving engine state; loading INTRO/rolmid");
    EXPECT_EQ(lines[2], "[  ENGINE] console VDX playback begin: INTRO/rolmid");
    EXPECT_EQ(lines[3], "[  ENGINE] console VDX playback complete: INTRO/rolmid");
    EXPECT_TRUE(consoleState().open);
    EXPECT_TRUE(consoleState().visible);
    EXPECT_FALSE(consoleState().busy);
    // The name keeps its case; only a suffix of more than a bare ".VDX" is cut.
    calls.clear();
    executeConsoleCommand("play fh/F_1BC.Vdx");
    EXPECT_EQ(calls.front(), "load FH F_1BC");
}

TEST_F(ConsoleCommands, PlayIsRefusedWhileEnginePcmPlays) {
    consoleServices().enginePcmPlaying = [] { return true; };
    executeConsoleCommand("play FH/f_1bc");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(loggedLines().back(),
              "[ CONSOLE] play refused while engine PCM is active; wait for it to finish so the saved state remains exact");
}

TEST_F(ConsoleCommands, PlayRestoresTheEngineAndMovesAnimationStarts) {
    const EngineTime viewStart = fakeNow - std::chrono::seconds(1);
    engineState.room = "FH";
    engineState.appliedRoom = "FH";
    engineState.requestedView = "f_1bc;static";
    engineState.appliedView = "f_1bc;static";
    engineState.viewFrame = 7;
    engineState.viewAnimation = {true, viewStart, 30};
    engineState.raycast.active = true;
    engineState.screenValid = true;
    engineState.redraw = false;
    engineState.animationRate = 15.0;
    engineState.measuredFps = 59.5;
    engineState.renderedFrames = 321;
    engineState.lastPresent = fakeNow - std::chrono::milliseconds(5);
    consoleServices().playToEnd = [this](const std::string&, VdxVideo&) {
        // The playback takes ten seconds and changes the engine's picture state.
        EXPECT_FALSE(engineState.raycast.active);
        EXPECT_FALSE(engineState.screenValid);
        EXPECT_TRUE(engineState.redraw);
        fakeNow += std::chrono::seconds(10);
        engineState.appliedView = "rolmid";
        engineState.viewFrame = 99;
        engineState.viewAnimation = {false, fakeNow, 5};
        engineState.animationRate = 24.0;
        engineState.renderedFrames = 999;
        engineState.redraw = false;
        calls.push_back("played");
    };
    executeConsoleCommand("play INTRO/rolmid");
    EXPECT_EQ(engineState.appliedView, "f_1bc;static");
    EXPECT_EQ(engineState.viewFrame, 7u);
    EXPECT_TRUE(engineState.viewAnimation.active);
    EXPECT_EQ(engineState.viewAnimation.frameCount, 30u);
    EXPECT_EQ(engineState.viewAnimation.start, viewStart + std::chrono::seconds(10));
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_TRUE(engineState.screenValid);
    EXPECT_TRUE(engineState.redraw);
    EXPECT_EQ(engineState.animationRate, 15.0);
    EXPECT_EQ(engineState.measuredFps, 59.5);
    EXPECT_EQ(engineState.renderedFrames, 321u);
    EXPECT_EQ(engineState.lastPresent, fakeNow - std::chrono::seconds(10) - std::chrono::milliseconds(5));
}

TEST_F(ConsoleCommands, PlaybackFailureIsLoggedAndTheStateStillComesBack) {
    engineState.appliedView = "before";
    consoleServices().playToEnd = [](const std::string&, VdxVideo&) {
        engineState.appliedView = "during";
        throw std::runtime_error("Invalid VDX delta payload in x");
    };
    executeConsoleCommand("play FH/x");
    EXPECT_EQ(loggedLines().back(), "[ CONSOLE] play FH/x failed during decode: Invalid VDX delta payload in x");
    EXPECT_EQ(engineState.appliedView, "before");
    EXPECT_EQ(calls.back(), "present forced");
    EXPECT_TRUE(consoleState().open);
    EXPECT_TRUE(consoleState().visible);
    EXPECT_FALSE(consoleState().busy);
}

TEST_F(ConsoleCommands, SolveClosesTheConsoleAndReportsAFailure) {
    bool busyDuring = false;
    consoleServices().solvePuzzle = [&] {
        busyDuring = consoleState().busy;
        throw std::runtime_error("boom");
    };
    executeConsoleCommand("SOLVE");
    EXPECT_TRUE(busyDuring);
    EXPECT_FALSE(consoleState().open);
    EXPECT_FALSE(consoleState().visible);
    EXPECT_FALSE(consoleState().busy);
    EXPECT_EQ(loggedLines().back(), "[ CONSOLE] solve playback failed: boom");
}

TEST_F(ConsoleCommands, TheBuildsOwnSolveAndPlayGoToTheEngine) {
    resetConsoleServices();
    consoleServices().enginePcmPlaying = [] { return false; };
    // A video without frames: the engine's playback has nothing to show and returns at once.
    consoleServices().loadVideo = [](std::string_view, std::string_view) -> Result<VdxVideo> { return VdxVideo{}; };
    consoleServices().presentFrame = [](bool) {};
    // No script runs here: the engine's SOLVE says there is nothing to solve.
    executeConsoleCommand("solve");
    EXPECT_EQ(loggedLines().back(), "[ CONSOLE] No active puzzle to solve");
    EXPECT_FALSE(consoleState().open);
    EXPECT_FALSE(consoleState().busy);
    consoleState().open = true;
    executeConsoleCommand("play FH/x");
    const std::vector<std::string> lines = loggedLines();
    // The engine's playback runs, with the console's label, between the two lines.
    const auto begin = std::find(lines.begin(), lines.end(), "[  ENGINE] console VDX playback begin: FH/x");
    ASSERT_NE(begin, lines.end());
    EXPECT_NE(std::find(begin, lines.end(),
                        "[     VDX] play begin 'FH/x.VDX' source=archive prepared-music=false"),
              lines.end());
    EXPECT_EQ(lines.back(), "[  ENGINE] console VDX playback complete: FH/x");
    EXPECT_TRUE(consoleState().open);
    EXPECT_FALSE(consoleState().busy);
}

TEST_F(ConsoleCommands, ListNamesTheVdxEntriesOfAnIndex) {
    TempDir dir("console-list");
    testing::writeRlIndex(dir / "FH.RL", {{"f_1bc.vdx", 0, 10},
                                          {"MUSIC.XMI", 10, 5},
                                          {"F_2.VDX  ", 15, 5},
                                          {"vdx", 20, 1},
                                          {"x.VDXX", 21, 1},
                                          {"G.Vdx", 22, 1}});
    testing::writeRlIndex(dir / "EMPTY.RL", {});
    testing::writeFileText(dir / "BAD.RL", "123");
    setAssetRoot(dir.path());
    executeConsoleCommand("  list fh  ");
    EXPECT_EQ(loggedLines(), (std::vector<std::string>{"[   INPUT] ] list fh", "[ CONSOLE] FH contains 3 VDX resource(s):",
                                                        "[     VDX] f_1bc.vdx", "[     VDX] F_2.VDX",
                                                        "[     VDX] G.Vdx"}));
    clearLog();
    executeConsoleCommand("LIST empty");
    EXPECT_EQ(loggedLines().back(), "[ CONSOLE] EMPTY contains 0 VDX resource(s):");
    clearLog();
    executeConsoleCommand("list bad");
    EXPECT_EQ(loggedLines().back().rfind("[ CONSOLE] list BAD failed: RL file size is not divisible by 20 bytes: ", 0),
              0u);
    clearLog();
    executeConsoleCommand("list nothere");
    EXPECT_EQ(loggedLines().back().rfind("[ CONSOLE] list NOTHERE failed: Failed to open RL file: ", 0), 0u);
}

TEST(ConsoleText, TrimUpperAndArchiveNames) {
    EXPECT_EQ(trimWhitespace(" \t\r\n\v\fa b\f "), "a b");
    // Bytes above 0x7F are never space, whatever the C library thinks.
    EXPECT_EQ(trimWhitespace("\xa0x\x85"), "\xa0x\x85");
    EXPECT_EQ(toUpperAscii("fh-\xc3\xa9_1"), "FH-\xc3\xa9_1");
    for (const char* good : {"FH", "f_1bc", "a-b", "0"}) EXPECT_TRUE(isValidArchiveName(good)) << good;
    for (const char* bad : {"", "F H", "a.b", "a/b", "\xc3\xa9", ".VDX"}) EXPECT_FALSE(isValidArchiveName(bad)) << bad;
    EXPECT_EQ(consoleNarrow(consoleWiden("a\xc3\xa9\xf0\x9f\x98\x80")), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(consoleNarrow(u"\xd800x"), "\xef\xbf\xbdx");
}

}  // namespace
}  // namespace tavrin
