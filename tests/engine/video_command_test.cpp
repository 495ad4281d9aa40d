#include "engine/video_command.h"

#include <cmath>
#include <future>
#include <limits>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/script_transitions.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/qsx_test_access.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;

// References: FH is archive 5, INTRO 9, MC 15, D 3.
constexpr std::uint16_t room1Ref = 0x1400;       // FH room1: 4 frames
constexpr std::uint16_t brokenRef = 0x1401;      // FH broken: a bitmap cut short
constexpr std::uint16_t paintRef = 0x1402;       // FH paint: one 640x320 picture in index 9
constexpr std::uint16_t tallPaintRef = 0x1403;   // FH tall: one 640x480 picture
constexpr std::uint16_t room2Ref = 0x1404;       // FH room2: 3 frames
constexpr std::uint16_t noArchiveRef = 0x0C00;   // D: index without its archive
constexpr std::uint16_t grateRef = 0x3C00;       // MC mg_thru.vdx
constexpr std::uint16_t otherMcRef = 0x3C01;     // MC mg_other.vdx

Bytes brokenVideo() {
    ChunkSpec broken;
    broken.type = 0x20;
    broken.payload = bitmapPayloadRaw(160, 80, 8, Bytes(12, 0), Bytes(4, 0));
    return buildVdx({broken});
}

struct VideoCommandTest : EngineTest {
    TempDir dir{"tavrin-videos"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        writeHvbPair(dir.path(), "FH",
                     buildHvb({{"room1.vdx", videoBytes(4)},
                               {"broken.vdx", brokenVideo()},
                               {"paint.vdx", buildVdx({bitmapChunk(solidPicture(9), greyPalette())})},
                               {"tall.vdx", buildVdx({bitmapChunk(solidPicture(9, 640, 480), greyPalette())})},
                               {"room2.vdx", videoBytes(3)}}));
        writeHvbPair(dir.path(), "INTRO", buildHvb({{"rolmid.vdx", videoBytes(2)}, {"genmid.vdx", videoBytes(2)}}));
        writeHvbPair(dir.path(), "MC", buildHvb({{"mg_thru.vdx", videoBytes(2)}, {"mg_other.vdx", videoBytes(2)}}));
        writeRlIndex(dir / "D.RL", {RlEntry{"gone.vdx", 0, 10}});
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"2A"}), "SCRIPT.QSX", dir.path()));
        state.window.rendererReady = true;
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }
    bool play(std::uint16_t reference, std::uint16_t flags = 0, bool prepared = false) {
        return playQsxVideo(state, QsxVideoCommand{reference, flags, 0}, prepared, nullptr);
    }
    static bool logHas(const std::string& text) {
        for (const std::string& line : logSnapshot()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(EffectiveVideoFlags, FollowATransitionVideo) {
    const struct {
        bool memory;
        std::uint16_t flags;
        std::uint16_t effective;
        bool memoryAfter;
    } cases[] = {
        {false, 0x0000, 0x0000, false}, {true, 0x0000, 0x0080, false}, {true, 0x0200, 0x0280, false},
        {true, 0x0002, 0x0002, true},   {true, 0x0100, 0x0100, false}, {false, 0x0006, 0x0006, true},
    };
    for (const auto& c : cases) {
        bool memory = c.memory;
        EXPECT_EQ(effectiveVideoFlags(c.flags, memory), c.effective) << c.flags;
        EXPECT_EQ(memory, c.memoryAfter) << c.flags;
    }
}

TEST_F(VideoCommandTest, PlayedVideoBecomesTheStillViewOnItsLastFrame) {
    state.room = "INTRO";
    state.viewQueue = {"x", "y"};
    ASSERT_TRUE(play(room1Ref));
    ASSERT_TRUE(state.viewVideo);
    EXPECT_EQ(state.viewVideo->name, "room1");
    EXPECT_EQ(state.viewFrame, 3u);
    EXPECT_EQ(state.room, "FH");
    EXPECT_EQ(state.appliedRoom, "FH");
    EXPECT_EQ(state.requestedView, "room1;static");
    EXPECT_EQ(state.appliedView, "room1;static");
    EXPECT_FALSE(state.viewAnimation.active);
    EXPECT_EQ(state.viewAnimation.frameCount, 4u);
    EXPECT_TRUE(state.viewQueue.empty());
    EXPECT_FALSE(state.screenValid);
    EXPECT_FALSE(state.screen.videoPlaying);
    EXPECT_EQ(state.screen.playingVideo, nullptr);
    ASSERT_EQ(state.backgroundRgb.size(), 614400u);
    EXPECT_EQ(state.backgroundRgb[0], 4);  // picture 3 is drawn in index 4
    ASSERT_EQ(state.backgroundIndices.size(), 204800u);
    EXPECT_EQ(state.backgroundIndices[0], 4);
    EXPECT_EQ(state.palette[4 * 3], 4);
    EXPECT_TRUE(logHas("play begin 'room1.vdx' source=archive prepared-music=false"));
    EXPECT_TRUE(logHas("QSX video request ref=0x1400 flags=0x0000 effective=0x0000 rate=0"));
}

TEST_F(VideoCommandTest, FirstFrameFlagKeepsTheFirstFrame) {
    ASSERT_TRUE(play(room1Ref, 0x0100));
    EXPECT_EQ(state.viewFrame, 0u);
    EXPECT_EQ(state.backgroundRgb[0], 1);
    EXPECT_EQ(state.requestedView, "room1;static");
}

TEST_F(VideoCommandTest, RateOverrideOfTheCommandPacesThePlayback) {
    ASSERT_TRUE(playQsxVideo(state, QsxVideoCommand{room1Ref, 0, 10}, false, nullptr));
    EXPECT_EQ(state.viewVideo->rateOverride, 10);
    EXPECT_TRUE(logHas("play configured 'room1.vdx' frames=4 fps=10.000"));
}

// The command's first picture goes up as soon as the video is decoded: no
// pump, sleep or wait for the display's next period comes before it, even
// when a picture was presented a moment ago, and none of the fake clock has
// passed. Later frames are paced as usual.
TEST_F(VideoCommandTest, FirstFrameIsPresentedBeforeAnyPumpOrWait) {
    for (const bool presentedJustBefore : {false, true}) {
        Seams::install(state.platform);
        RecordingBackend::reset();
        state.platform.waitForInput = [](std::uint32_t ms) {
            Seams::note("wait");
            FakeClock::advance(std::chrono::milliseconds(ms));
        };
        const EngineTime commandTime = FakeClock::now;
        if (presentedJustBefore) {
            state.lastPresent = commandTime;
            state.redraw = false;
        }
        std::vector<EngineTime> frameTimes;
        RecordingBackend::onFrame = [&](PresentedFrame frame) {
            Seams::note("frame " + std::to_string(shownFrame(frame)));
            frameTimes.push_back(FakeClock::now);
        };
        Seams::onPump = [](int) { Seams::note("pump"); };

        ASSERT_TRUE(play(room1Ref)) << presentedJustBefore;
        ASSERT_FALSE(Seams::events.empty());
        EXPECT_EQ(Seams::events.front(), "frame 0") << presentedJustBefore;
        ASSERT_FALSE(frameTimes.empty());
        EXPECT_EQ(frameTimes.front(), commandTime) << presentedJustBefore;
        EXPECT_EQ(Seams::sleeps, 0);
        EXPECT_GT(Seams::count("wait") + Seams::count("pump"), 0) << "later frames are paced";
        std::vector<std::string> shown;
        for (const std::string& event : Seams::events) {
            if (event.rfind("frame ", 0) == 0 && (shown.empty() || shown.back() != event)) shown.push_back(event);
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"frame 0", "frame 1", "frame 2", "frame 3"}));
        state.platform.waitForInput = nullptr;
    }
}

TEST_F(VideoCommandTest, FailuresWarnAndLeaveThePreviousView) {
    ASSERT_TRUE(play(room2Ref));
    VdxVideo* previous = state.viewVideo.get();
    const struct {
        std::uint16_t reference;
        const char* warning;  // the start of the standard error text; empty: none
    } cases[] = {
        {0, ""},
        {0x4FFF, "WARNING: Unresolved QSX video ref 0x4FFF\n"},
        {noArchiveRef, "WARNING: Cannot load QSX video 0x0C00: "},
        {brokenRef, "WARNING: Cannot decode/play QSX video 0x1401: "},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(play(c.reference)) << c.reference;
        const std::string warning = ::testing::internal::GetCapturedStderr();
        if (*c.warning == '\0') {
            EXPECT_EQ(warning, "") << c.reference;
        } else {
            EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
        }
        EXPECT_EQ(state.viewVideo.get(), previous);
        EXPECT_EQ(state.requestedView, "room2;static");
        EXPECT_FALSE(state.screen.videoPlaying);
    }
    // A failing command does not stop the next one.
    QsxTransition transition;
    transition.commands = {QsxVideoCommand{brokenRef}, QsxVideoCommand{room1Ref}};
    ::testing::internal::CaptureStderr();
    applyQsxTransition(state, transition, false, nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(state.viewVideo->name, "room1");
}

TEST_F(VideoCommandTest, TransitionVideoIsPaintedIntoTheScreenAndMarksTheNextVideo) {
    state.screenIndices.assign(640 * 480, 1);
    ASSERT_TRUE(play(paintRef, 0x0002));
    EXPECT_FALSE(state.viewVideo);  // nothing played
    EXPECT_EQ(state.screenIndices[79 * 640], 1);
    EXPECT_EQ(state.screenIndices[80 * 640], 9);
    EXPECT_EQ(state.screenIndices[399 * 640 + 639], 9);
    EXPECT_EQ(state.screenIndices[400 * 640], 1);
    ASSERT_EQ(state.screenRgb.size(), 921600u);
    EXPECT_TRUE(state.screen.previousVideoWasTransition);

    ASSERT_TRUE(play(room1Ref));
    EXPECT_TRUE(logHas("flags=0x0000 effective=0x0080"));
    EXPECT_FALSE(state.screen.previousVideoWasTransition);
}

TEST_F(VideoCommandTest, TallTransitionPaintsNothingButCounts) {
    ASSERT_TRUE(play(tallPaintRef, 0x0002));
    EXPECT_EQ(state.screenIndices, Bytes(307200, 0));  // created by the decode, left alone
    EXPECT_TRUE(state.screenRgb.empty());
}

TEST_F(VideoCommandTest, PredecodedTransitionPaintCreatesTheScreenFirst) {
    // After a boot whose videos all failed, the screen was never created.
    ASSERT_TRUE(state.screenIndices.empty());
    auto predecoded = std::make_unique<VdxVideo>(
        parseVdxFromVector("paint", buildVdx({bitmapChunk(solidPicture(9), greyPalette())})));
    decodeVdx(*predecoded, VdxDecodeBase{}, 0x0002);
    predecoded->decoded = true;
    PreparedQsxVideo prepared{std::move(predecoded), ""};
    ASSERT_TRUE(playQsxVideo(state, QsxVideoCommand{paintRef, 0x0002, 0}, false, &prepared));
    ASSERT_EQ(state.screenIndices.size(), 307200u);
    EXPECT_EQ(state.screenIndices[0], 0);
    EXPECT_EQ(state.screenIndices[80 * 640], 9);
    EXPECT_TRUE(logHas("using predecoded QSX video FH / paint.vdx"));
}

TEST_F(VideoCommandTest, PredecodedVideosGoToTheVideoCommandsInOrder) {
    std::promise<std::vector<PreparedQsxVideo>> promise;
    PredecodeFuture future = promise.get_future();
    std::vector<PreparedQsxVideo> videos;
    videos.push_back(PreparedQsxVideo{nullptr, "worker ran out of memory"});
    videos.push_back(PreparedQsxVideo{decodedVideo("room2.vdx", 3), ""});
    promise.set_value(std::move(videos));

    ApplyContext context;
    context.predecodeFuture = &future;
    applyVideoCommand(state, context, QsxVideoCommand{room1Ref});
    EXPECT_TRUE(logHas("intro preload handoff wait="));
    EXPECT_TRUE(logHas("predecode unavailable for FH / room1.vdx: worker ran out of memory; decoding on demand"));
    EXPECT_EQ(state.viewVideo->name, "room1");
    applyVideoCommand(state, context, QsxVideoCommand{room2Ref});
    EXPECT_TRUE(logHas("using predecoded QSX video FH / room2.vdx"));
    EXPECT_EQ(context.nextPreparedIndex, 2u);
    applyVideoCommand(state, context, QsxVideoCommand{room1Ref});  // past the prepared ones: on demand
    EXPECT_EQ(context.nextPreparedIndex, 3u);
    EXPECT_EQ(state.viewVideo->name, "room1");
}

TEST_F(VideoCommandTest, FailedPredecodeIsReportedAndVideosDecodeOnDemand) {
    std::promise<std::vector<PreparedQsxVideo>> promise;
    PredecodeFuture future = promise.get_future();
    promise.set_exception(std::make_exception_ptr(std::runtime_error("task failed")));
    ApplyContext context;
    context.predecodeFuture = &future;
    applyVideoCommand(state, context, QsxVideoCommand{room1Ref});
    EXPECT_TRUE(context.predecodeFailed);
    EXPECT_TRUE(logHas("intro preload failed: task failed"));
    EXPECT_EQ(state.viewVideo->name, "room1");
}

TEST_F(VideoCommandTest, PreparationScreenCoversTheStartOfThePreparedSong) {
    const struct {
        const char* mode;
        const char* screen;  // null: none
    } cases[] = {{"opl3", "rolmid"}, {"general", "genmid"}, {"wavetable", "rolmid"}, {"dual_opl2", "rolmid"},
                 {"soundfont", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        Seams::install(state.platform);
        clearLog();
        Seams::midiMode = c.mode;
        Seams::preparedStarted = false;
        Seams::onPump = [](int pump) {
            if (pump == 150) Seams::preparedStarted = true;
        };
        ApplyContext context;
        context.startPreparedMusic = true;
        applyVideoCommand(state, context, QsxVideoCommand{room1Ref});
        EXPECT_TRUE(context.preparedMusicStarted) << c.mode;
        if (c.screen != nullptr) {
            EXPECT_TRUE(logHas(std::string("native MIDI preparation screen INTRO/") + c.screen +
                               ".vdx (SCRIPT.QSX 02F1)"))
                << c.mode;
            EXPECT_TRUE(logHas(std::string("play end 'INTRO/") + c.screen + ".vdx' skipped=false")) << c.mode;
            EXPECT_TRUE(logHas("play begin 'room1.vdx' source=archive prepared-music=false")) << c.mode;
            EXPECT_EQ(Seams::count("release gate"), 1) << c.mode;
            EXPECT_EQ(Seams::count("wait prepared"), 1) << c.mode;
            EXPECT_GE(Seams::pumps, 150) << c.mode;  // the screen looped until the song started
        } else {
            EXPECT_FALSE(logHas("preparation screen")) << c.mode;
            EXPECT_TRUE(logHas("play begin 'room1.vdx' source=archive prepared-music=true")) << c.mode;
            EXPECT_EQ(Seams::count("start prepared"), 1) << c.mode;
        }
        EXPECT_EQ(state.viewVideo->name, "room1") << c.mode;
    }
    // A transition video never starts the prepared song.
    ApplyContext context;
    context.startPreparedMusic = true;
    applyVideoCommand(state, context, QsxVideoCommand{paintRef, 0x0002, 0});
    EXPECT_FALSE(context.preparedMusicStarted);
}

TEST_F(VideoCommandTest, GrateExitNeedsTheChildScriptItsVariableAndTheVideo) {
    const struct {
        bool child;
        std::uint8_t variable;
        std::uint16_t reference;
        bool grate;
    } cases[] = {
        {true, 0x31, grateRef, true},   {false, 0x31, grateRef, false},  {true, 0x30, grateRef, false},
        {true, 0x31, otherMcRef, false}, {true, 0x31, room1Ref, false},
    };
    for (const auto& c : cases) {
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"2A"}), "SCRIPT.QSX", dir.path()));
        if (c.child) QsxRuntimeTestAccess::enterChildScript(*state.session.qsxRuntime);
        state.session.qsxRuntime->variables()[0xF8] = c.variable;
        EXPECT_EQ(isGrateExitVideo(state, QsxVideoCommand{c.reference}), c.grate)
            << c.child << " " << int(c.variable) << " " << c.reference;
    }
}

BasementGrid testGrid() {
    BasementGrid grid{};
    for (auto& row : grid) row.fill(1);
    grid[5][5] = 0;
    grid[5][6] = 0xF2;
    return grid;
}

TEST(BasementPoses, OnlyOpenCellsOfTheMazeAreTaken) {
    const BasementGrid grid = testGrid();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        BasementPosition pose;
        bool open;
    } cases[] = {
        {"floor", {5.5f, 5.5f, 1.0f}, true},
        {"start marker", {6.0f, 5.9f, 0.0f}, true},
        {"wall", {4.5f, 5.5f, 0.0f}, false},
        {"past its row", {59.2f, 5.5f, 0.0f}, false},
        {"past the rows", {5.5f, 109.0f, 0.0f}, false},
        {"negative", {-0.5f, 5.5f, 0.0f}, false},
        {"NaN x", {nan, 5.5f, 0.0f}, false},
        {"NaN y", {5.5f, nan, 0.0f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(basementPoseOpen(&grid, c.pose), c.open) << c.what;
    EXPECT_FALSE(basementPoseOpen(nullptr, {5.5f, 5.5f, 0.0f}));
}

const BasementGrid grateGrid = testGrid();

TEST_F(VideoCommandTest, GrateExitFadesIntoTheDungeonAtTheSavedPoseWhenOpen) {
    // Enters as the dungeon does: at the maze's start.
    struct EnteringDungeon final : RecordingDungeon {
        void enter(EngineState& entered) override {
            record("enter");
            entered.raycast.active = true;
            entered.raycast.map = &grateGrid;
            entered.raycast.player = RaycastPlayer{6.5f, 5.5f, 0.0f};
        }
    } dungeon;
    std::vector<std::string>& calls = dungeon.calls;
    state.dungeon.module = &dungeon;
    const struct {
        BasementPosition saved;
        float x;
    } cases[] = {{{5.5f, 5.5f, 2.0f}, 5.5f}, {{4.5f, 5.5f, 2.0f}, 6.5f}};
    for (const auto& c : cases) {
        calls.clear();
        state.raycast = RaycastState{};
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"2A"}), "SCRIPT.QSX", dir.path()));
        QsxRuntimeTestAccess::enterChildScript(*state.session.qsxRuntime);
        state.session.qsxRuntime->variables()[0xF8] = 0x31;
        state.mainMenu = true;
        state.session.gameMenuOpen = true;
        state.dungeon.savedBasementPosition = c.saved;
        ApplyContext context;
        applyVideoCommand(state, context, QsxVideoCommand{grateRef});
        EXPECT_EQ(calls, (std::vector<std::string>{"enter"}));
        EXPECT_TRUE(context.enteredDungeon);
        EXPECT_EQ(state.raycast.player.x, c.x);
        EXPECT_FALSE(state.dungeon.savedBasementPosition.has_value());
        EXPECT_FALSE(state.mainMenu);
        EXPECT_FALSE(state.session.gameMenuOpen);
        EXPECT_FALSE(state.screen.blackScreen);
        EXPECT_EQ(state.screen.fadeLevel, 255);
        EXPECT_TRUE(logHas("GRATE solved: mg_thru.vdx complete; fading into raycaster basement"));
    }
}

}  // namespace
}  // namespace tavrin
