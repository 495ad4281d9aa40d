#include "engine/view_machine.h"

#include <stdexcept>

#include "core/asset_root.h"
#include "core/log.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

using namespace testing;

TEST(ViewSpecs, ParseRoomNameAndSuffix) {
    const struct {
        const char* text;
        ViewSpec spec;
    } cases[] = {
        {"FH:f_1fb;static", {"FH", "f_1fb", true, "static"}},
        {"f_1bc", {"", "f_1bc", false, ""}},
        {"INTRO:davedi", {"INTRO", "davedi", false, ""}},
        {"a;nonstatic", {"", "a", true, "nonstatic"}},
        {"a;Static", {"", "a", false, "Static"}},
        {"R:a;raycast;static", {"R", "a", true, "raycast;static"}},
        {"a:b:c", {"a", "b:c", false, ""}},
        {" x ;static", {"", " x ", true, "static"}},
    };
    for (const auto& c : cases) {
        const ViewSpec spec = parseViewSpec(c.text);
        EXPECT_EQ(spec.room, c.spec.room) << c.text;
        EXPECT_EQ(spec.name, c.spec.name) << c.text;
        EXPECT_EQ(spec.isStatic, c.spec.isStatic) << c.text;
        EXPECT_EQ(spec.suffix, c.spec.suffix) << c.text;
    }
}

struct ViewMachineTest : EngineTest {
    TempDir dir{"tavrin-views"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        writeHvbPair(dir.path(), "FH",
                     buildHvb({{"f_1fb.vdx", videoBytes(3)}, {"f_1bc.vdx", videoBytes(2)}, {"a.vdx", videoBytes(3)},
                               {"b.vdx", videoBytes(4)}, {"empty.vdx", buildVdx({})}, {"gate.vdx", videoBytes(2)}}));
        writeHvbPair(dir.path(), "INTRO", buildHvb({{"davedi.vdx", videoBytes(5)}}));
    }
    void TearDown() override {
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }
    // Runs the view machine until the view is still, stepping the clock by a
    // display period per turn.
    void runUntilStill(int maxTurns = 1000) {
        for (int i = 0; i < maxTurns; ++i) {
            updateFrame(state);
            if (!state.viewAnimation.active && state.requestedView == state.appliedView &&
                state.viewQueue.empty()) {
                return;
            }
            FakeClock::advance(std::chrono::microseconds(16666));
        }
        FAIL() << "the view never came to rest";
    }
    static int logCount(const std::string& text) {
        int n = 0;
        for (const std::string& line : logSnapshot()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(ViewMachineTest, StillViewOfAnotherRoomReleasesTheOldVideo) {
    state.room = "INTRO";
    state.requestedView = "INTRO:davedi;static";
    updateFrame(state);
    ASSERT_TRUE(state.viewVideo);
    EXPECT_EQ(state.viewFrame, 4u);
    state.requestedView = "FH:f_1fb;static";
    updateFrame(state);
    EXPECT_EQ(state.room, "FH");
    EXPECT_EQ(state.appliedRoom, "FH");
    ASSERT_TRUE(state.viewVideo);
    EXPECT_EQ(state.viewVideo->name, "f_1fb");
    EXPECT_EQ(state.viewFrame, 2u);
    EXPECT_FALSE(state.viewAnimation.active);
    EXPECT_EQ(state.requestedView, "f_1fb;static");
    EXPECT_EQ(state.appliedView, "f_1fb;static");
    EXPECT_TRUE(state.viewQueue.empty());
    // Normalised: it never triggers again.
    clearLog();
    updateFrame(state);
    EXPECT_EQ(logCount("view change requested"), 0);
}

TEST_F(ViewMachineTest, ViewIsDecodedOnceAndReusedByName) {
    state.requestedView = "f_1bc;static";
    updateFrame(state);
    state.requestedView = "f_1bc;nonstatic";
    updateFrame(state);
    EXPECT_EQ(logCount("decoded f_1bc "), 1);
    EXPECT_EQ(state.room, "FH");
}

TEST_F(ViewMachineTest, TwoAnimatedViewsPlayInTurnAndEndStillOnTheLast) {
    state.requestedView = "a,b";
    std::vector<std::string> shown;
    for (int i = 0; i < 200 && (state.viewAnimation.active || shown.empty() || !state.viewQueue.empty());
         ++i) {
        updateFrame(state);
        if (state.viewVideo) {
            const std::string step = state.viewVideo->name + std::to_string(state.viewFrame);
            if (shown.empty() || shown.back() != step) shown.push_back(step);
        }
        FakeClock::advance(std::chrono::microseconds(16666));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1", "b2", "b3"}));
    EXPECT_FALSE(state.viewAnimation.active);
    EXPECT_EQ(state.requestedView, "b;static");
    EXPECT_EQ(state.appliedView, "b;static");
    EXPECT_EQ(state.viewFrame, 3u);
    EXPECT_TRUE(state.viewQueue.empty());
    EXPECT_EQ(Seams::count("hover"), 1);
}

TEST_F(ViewMachineTest, AnimatedIntroEndsAsItsStillView) {
    state.requestedView = "INTRO:davedi";
    updateFrame(state);
    EXPECT_TRUE(state.viewAnimation.active);
    EXPECT_EQ(state.animationRate, 26.0);  // silent, no CD track
    runUntilStill();
    EXPECT_EQ(state.requestedView, "davedi;static");
    EXPECT_EQ(state.viewFrame, 4u);
    EXPECT_EQ(logCount("animation complete: room=INTRO view=davedi frames=5"), 1);
}

TEST_F(ViewMachineTest, RaycastHookRunsWhenTheAnimationCompletes) {
    int hookRuns = 0;
    state.session.viewHooks["raycast"] = [&](EngineState& running) {
        ++hookRuns;
        running.raycast.active = true;
    };
    state.requestedView = "gate;raycast,b";
    for (int i = 0; i < 100 && !state.raycast.active; ++i) {
        updateFrame(state);
        FakeClock::advance(std::chrono::microseconds(40000));
    }
    state.session.viewHooks.erase("raycast");
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(state.viewQueueIndex, 0u);  // the queue was not advanced
    EXPECT_EQ(state.viewVideo->name, "gate");
}

TEST_F(ViewMachineTest, ZeroFrameViewStaysAppliedWithoutAnimating) {
    state.requestedView = "empty";
    updateFrame(state);
    EXPECT_FALSE(state.viewAnimation.active);
    EXPECT_EQ(state.viewFrame, 0u);
    EXPECT_EQ(state.appliedView, "empty");
    clearLog();
    updateFrame(state);
    EXPECT_EQ(logCount("view change requested"), 0);
}

TEST_F(ViewMachineTest, ViewThatCannotLoadIsFatalAndSeparatorsAloneAreRetried) {
    state.requestedView = "nothere;static";
    EXPECT_THROW(updateFrame(state), std::runtime_error);

    state.requestedView = ",";
    state.appliedView = "";
    clearLog();
    updateFrame(state);
    updateFrame(state);
    EXPECT_EQ(logCount("view change requested"), 2);
    EXPECT_FALSE(state.viewVideo);
}

TEST_F(ViewMachineTest, DungeonViewHandsTheStepToTheDungeon) {
    RecordingDungeon dungeon;
    state.dungeon.module = &dungeon;
    state.raycast.active = true;
    updateFrame(state);
    EXPECT_EQ(dungeon.calls, (std::vector<std::string>{"step"}));
    EXPECT_EQ(state.appliedView, "");  // no view set up
}

TEST_F(ViewMachineTest, BackgroundSongIsAskedForOnlyWhenDue) {
    // Each row runs one update with the given music state after the previous rows.
    const struct {
        const char* what;
        const char* desired;
        bool musicPlaying;
        bool cdPlaying;
        bool preparedStarted;
        bool clearCurrent;  // PLAYSONG cleared the current song before this update
        bool asks;
    } rows[] = {
        {"nothing desired", "", false, false, true, false, false},
        {"first request", "song1", false, false, true, false, true},
        {"still starting or music off", "song1", false, false, true, false, false},
        {"heard playing", "song1", true, false, true, false, false},
        {"heard and stopped", "song1", false, false, true, false, true},
        {"name changed while playing", "song2", true, false, true, false, true},
        {"PLAYSONG song playing", "song2", true, false, true, true, false},
        {"PLAYSONG request still starting", "song2", false, false, false, false, false},
        {"PLAYSONG song ended", "song2", false, false, true, false, true},
        {"CD track playing", "song3", false, true, true, false, false},
        {"CD track ended", "song3", false, false, true, false, true},
    };
    for (const auto& row : rows) {
        state.session.desiredBackgroundSong = row.desired;
        Seams::musicPlaying = row.musicPlaying;
        Seams::cdPlaying = row.cdPlaying;
        Seams::preparedStarted = row.preparedStarted;
        if (row.clearCurrent) state.session.currentBackgroundSong.clear();
        Seams::events.clear();
        ensureBackgroundSong(state);
        const std::vector<std::string> expected =
            row.asks ? std::vector<std::string>{std::string("song ") + row.desired + " loop"} : std::vector<std::string>{};
        EXPECT_EQ(Seams::events, expected) << row.what;
    }
}

}  // namespace
}  // namespace tavrin
