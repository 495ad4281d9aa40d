#include "engine/script_transitions.h"

#include <stdexcept>

#include "core/asset_root.h"
#include "core/log.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;

struct TransitionTest : EngineTest {
    TempDir dir{"tavrin-transitions"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        // XMI entry 0 is the song "gu61" (reference 0x4C00).
        writeHvbPair(dir.path(), "XMI", buildHvb({{"gu61.xmi", Bytes(4, 0)}, {"gu02.xmi", Bytes(4, 0)}}));
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"2A"}), "SCRIPT.QSX", dir.path()));
        state.window.rendererReady = true;
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }
    // A screen whose index at row y is y, and a background whose index is 200 + y % 50.
    void fillPlanes() {
        state.screenIndices.assign(640 * 480, 0);
        for (int y = 0; y < 480; ++y) std::fill_n(state.screenIndices.begin() + y * 640, 640, std::uint8_t(y));
        state.backgroundIndices.assign(640 * 320, 0);
        for (int y = 0; y < 320; ++y) {
            std::fill_n(state.backgroundIndices.begin() + y * 640, 640, std::uint8_t(200 + y % 50));
        }
        const Palette palette = greyPalette();
        std::copy(palette.begin(), palette.end(), state.palette.begin());
    }
};

TEST_F(TransitionTest, CopyRectangleClipsToTheBandAndIsRightExclusive) {
    const struct {
        CopyRectToBgCommand rect;
        bool changes;
        int firstRow, lastRow, left, right;
    } cases[] = {
        {{0, 0, 640, 479}, true, 80, 399, 0, 640},
        {{10, 100, 20, 110}, true, 100, 110, 10, 20},
        {{30, 100, 30, 200}, false, 0, 0, 0, 0},
        {{0, 0, 640, 79}, false, 0, 0, 0, 0},
        {{600, 390, 700, 900}, true, 390, 399, 600, 640},
    };
    for (const auto& c : cases) {
        fillPlanes();
        state.screenValid = false;
        copyBackgroundRect(state, c.rect);
        EXPECT_EQ(state.screenValid, c.changes);
        for (int y = 0; y < 480; ++y) {
            for (int x : {0, 9, 10, 19, 20, 29, 30, 599, 600, 639}) {
                const bool inside = c.changes && y >= c.firstRow && y <= c.lastRow && x >= c.left && x < c.right;
                const std::uint8_t want = inside ? std::uint8_t(200 + (y - 80) % 50) : std::uint8_t(y);
                ASSERT_EQ(state.screenIndices[y * 640 + x], want) << x << "," << y;
            }
        }
        if (c.changes) {
            ASSERT_EQ(state.screenRgb.size(), 921600u);
            EXPECT_EQ(state.screenRgb[(c.firstRow * 640 + c.left) * 3], 200 + (c.firstRow - 80) % 50);
        }
    }
    // Without both planes nothing happens.
    state.backgroundIndices.clear();
    state.screenValid = false;
    copyBackgroundRect(state, {0, 0, 640, 479});
    EXPECT_FALSE(state.screenValid);
}

TEST_F(TransitionTest, CopyScreenToBackgroundOnlyWhileTheScreenIsValid) {
    fillPlanes();
    state.screenRgb.assign(921600, 7);
    state.screenValid = false;
    copyScreenToBackground(state);
    EXPECT_EQ(state.backgroundIndices[0], 200);
    EXPECT_TRUE(state.backgroundRgb.empty());

    state.screenValid = true;
    copyScreenToBackground(state);
    ASSERT_EQ(state.backgroundIndices.size(), 204800u);
    EXPECT_EQ(state.backgroundIndices[0], 80);
    EXPECT_EQ(state.backgroundIndices[319 * 640], std::uint8_t(399));
    EXPECT_EQ(state.backgroundRgb, Bytes(614400, 7));
}

TEST_F(TransitionTest, SleepWaitsThreeMillisecondsPerTickWhilePumping) {
    const struct {
        std::uint16_t ticks;
        int minimumMs;
    } cases[] = {{100, 300}, {0, 0}, {1, 3}};
    for (const auto& c : cases) {
        RecordingBackend::calls.clear();
        const int pumpsBefore = Seams::pumps;
        const EngineTime start = FakeClock::now;
        sleepTicks(state, c.ticks);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(FakeClock::now - start).count();
        EXPECT_GE(waited, c.minimumMs) << c.ticks;
        EXPECT_LT(waited, c.minimumMs + 7) << c.ticks;
        EXPECT_GE(RecordingBackend::calls.size(), 1u) << c.ticks;  // the forced present
        if (c.ticks == 0) {
            EXPECT_EQ(Seams::pumps, pumpsBefore);
        }
        if (c.ticks == 100) {
            EXPECT_GT(Seams::pumps - pumpsBefore, 40);  // responsive throughout
        }
    }
}

TEST_F(TransitionTest, EndedScriptPostsTheQuitMessageAfterAllCommands) {
    QsxTransition transition;
    transition.commands = {SleepCommand{2}, PaletteMergeOnceCommand{}};
    transition.ended = true;
    applyQsxTransition(state, transition, false, nullptr);
    EXPECT_TRUE(state.screen.paletteMergeOnce);
    EXPECT_EQ(Seams::events.back(), "quit message 0");
    EXPECT_EQ(Seams::count("hover"), 0);  // no settling afterwards
    EXPECT_EQ(state.session.transitionDepth, 0);
}

TEST_F(TransitionTest, SettledTransitionPresentsAndRefreshesTheCursor) {
    QsxTransition transition;
    transition.commands = {SetBackgroundSongCommand{0x4C01}};
    applyQsxTransition(state, transition, false, nullptr);
    EXPECT_EQ(state.session.desiredBackgroundSong, "gu02");
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"mix gameplay", "song gu02 loop", "hover"}));
    EXPECT_EQ(RecordingBackend::calls.back(), "frame 0");
}

TEST_F(TransitionTest, SongsOfTheBootTransitionArePreparedAndStartedAtItsEnd) {
    QsxTransition boot;
    boot.commands = {PlaySongCommand{0x4C00}, PlaySongCommand{0x4FFF}};  // the second does not resolve
    state.session.currentBackgroundSong = "old";
    applyQsxTransition(state, boot, true, nullptr);
    EXPECT_EQ(state.session.currentBackgroundSong, "");
    EXPECT_EQ(Seams::events,
              (std::vector<std::string>{"mix gameplay", "prepare gu61 gated", "start prepared", "hover"}));

    Seams::events.clear();
    applyQsxTransition(state, boot, false, nullptr);
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"mix gameplay", "song gu61", "hover"}));
}

TEST_F(TransitionTest, DepthIsRestoredWhenACommandFails) {
    RecordingBackend::onFrame = [](PresentedFrame) { throw std::runtime_error("device lost"); };
    state.viewVideo = decodedVideo("v", 1);
    QsxTransition transition;
    transition.commands = {SleepCommand{5}};
    EXPECT_THROW(applyQsxTransition(state, transition, false, nullptr), std::runtime_error);
    EXPECT_EQ(state.session.transitionDepth, 0);
}

TEST_F(TransitionTest, FadeOutClearsTheScreenToBlack) {
    state.viewVideo = decodedVideo("v", 1);
    ApplyContext context;
    applyCommand(state, context, PalFadeOutCommand{});
    EXPECT_EQ(state.screenIndices, Bytes(307200, 0));
    EXPECT_EQ(state.screenRgb, Bytes(921600, 0));
    EXPECT_TRUE(state.screenValid);
    EXPECT_TRUE(state.screen.blackScreen);
    EXPECT_EQ(RecordingBackend::lastFrame.size(), 614400u);
    EXPECT_EQ(RecordingBackend::lastFrame[0], 0);
}

TEST_F(TransitionTest, DungeonViewTakesOnlyItsTwoVideosAfterTheGrate) {
    RecordingDungeon dungeon;
    state.dungeon.module = &dungeon;
    state.raycast.active = true;
    ApplyContext context;
    const QsxCommand commands[] = {QsxVideoCommand{0x5037}, QsxVideoCommand{0x3C57}, QsxVideoCommand{0x1400},
                                   PaletteMergeOnceCommand{}};
    for (const QsxCommand& command : commands) applyCommand(state, context, command);
    EXPECT_TRUE(dungeon.calls.empty());
    EXPECT_FALSE(state.screen.paletteMergeOnce);

    context.enteredDungeon = true;
    for (const QsxCommand& command : commands) applyCommand(state, context, command);
    EXPECT_EQ(dungeon.calls, (std::vector<std::string>{"video 20535", "video 15447"}));
    EXPECT_FALSE(state.screen.paletteMergeOnce);
}

TEST_F(TransitionTest, NothingIsAppliedWhileQuitting) {
    state.window.quitRequested = true;
    ApplyContext context;
    applyCommand(state, context, PaletteMergeOnceCommand{});
    EXPECT_FALSE(state.screen.paletteMergeOnce);
}

}  // namespace
}  // namespace tavrin
