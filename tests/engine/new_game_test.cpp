#include "engine/new_game.h"

#include <algorithm>
#include <random>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/basement_companion.h"
#include "engine/game_input.h"
#include "engine/screen_planes.h"
#include "engine/script_transitions.h"
#include "engine/top_band_text.h"
#include "playback_test_support.h"
#include "script/qsx_test_scripts.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;

constexpr std::uint16_t plainRef = 0x1400;          // FH plain: three pictures
constexpr std::uint16_t deltaRef = 0x1401;          // FH delta: two deltas over whatever lies below
constexpr std::uint16_t paintPictureRef = 0x1402;   // FH paint: one picture, painted as a transition
constexpr std::uint16_t brokenPictureRef = 0x1403;  // FH broken: a bitmap cut short
constexpr std::uint16_t emptyRef = 0x1404;          // FH empty: no frames
constexpr std::uint16_t unresolvedRef = 0x14FF;     // past FH's entries
constexpr std::uint16_t overBase = 0x20;  // decoded over what lies below

Picture tiledPicture(std::uint8_t first, std::uint8_t second) {
    Picture picture{640, 320, Bytes(640 * 320, first)};
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 640; ++x) {
            if ((x / 4 + y / 4) % 3 == 0) picture.at(x, y) = second;
        }
    }
    return picture;
}

// A picture and two deltas: decoded with 0x20 or 0x80 the picture gives way
// to what lies below the video, and every tile the deltas skip shows it.
Bytes deltaVideo(const Palette& palette) {
    Picture from{640, 320, Bytes(640 * 320, 0)};
    Picture first = from;
    Picture second = from;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 40; ++x) first.at(x, y) = 77;
        for (int x = 100; x < 140; ++x) second.at(x, 100 + y) = 130;
    }
    return buildVdx({bitmapChunk(from, palette), deltaChunk(encodeDelta(from, first)),
                     deltaChunk(encodeDelta(first, second))});
}

struct NewGameTest : EngineTest {
    TempDir dir{"tavrin-new-game"};
    std::filesystem::path previousRoot;
    Palette palette{};
    std::vector<std::uint64_t> shown;  // digests of the pictures presented, repeats dropped

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        state.platform.setGameCursor = [](EngineState& state) { Seams::note(state.busyCursor ? "cursor busy" : "cursor"); };
        clearLog();
        state.window.rendererReady = true;
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        std::mt19937 random(19);
        palette = randomPalette(random);
        Palette other = randomPalette(random);
        std::vector<ChunkSpec> plain;
        for (int n = 0; n < 3; ++n) {
            plain.push_back(bitmapChunk(tiledPicture(static_cast<std::uint8_t>(10 + n), 200), n == 2 ? other : palette));
        }
        ChunkSpec broken;
        broken.type = 0x20;
        broken.payload = bitmapPayloadRaw(160, 80, 8, Bytes(12, 0), Bytes(4, 0));
        writeHvbPair(dir.path(), "FH",
                     buildHvb({{"plain.vdx", buildVdx(plain)},
                               {"delta.vdx", deltaVideo(palette)},
                               {"paint.vdx", buildVdx({bitmapChunk(tiledPicture(40, 41), palette)})},
                               {"broken.vdx", buildVdx({broken})},
                               {"empty.vdx", buildVdx({})}}));
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"00", "0B", "13"}), "SCRIPT.QSX", dir.path()));
        RecordingBackend::onFrame = [this](PresentedFrame frame) {
            const std::uint64_t digest = fnv1a64(frame);
            if (shown.empty() || shown.back() != digest) shown.push_back(digest);
        };
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        state.screen.topBandFont.reset();
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }

    // A screen and a background that differ everywhere, under a palette
    // whose index 0 is not black.
    void startState() {
        state.viewVideo.reset();
        state.screen.playingVideo = nullptr;
        state.screenIndices.assign(640 * 480, 0);
        for (std::size_t i = 0; i < state.screenIndices.size(); ++i) state.screenIndices[i] = static_cast<std::uint8_t>(i % 7 + 3);
        state.backgroundIndices.assign(640 * 320, 0);
        for (std::size_t i = 0; i < state.backgroundIndices.size(); ++i) {
            state.backgroundIndices[i] = static_cast<std::uint8_t>(i % 5 + 60);
        }
        std::copy(palette.begin(), palette.end(), state.palette.begin());
        state.palette[0] = 90;
        convertScreenToRgb(state.screenIndices, state.palette, state.screenRgb);
        convertScreenToRgb(state.backgroundIndices, state.palette, state.backgroundRgb);
        state.screenValid = true;
        state.screen.previousVideoWasTransition = false;
        state.screen.paletteMergeOnce = false;
        state.screen.blackScreen = false;
        shown.clear();
        clearLog();
    }

    struct Outcome {
        std::vector<std::uint64_t> shown;
        std::uint64_t background = 0;
        std::uint64_t screen = 0;
        std::array<std::uint8_t, 768> palette{};
    };
    Outcome outcome() const {
        return {shown, fnv1a64(state.backgroundRgb), fnv1a64(state.screenRgb), state.palette};
    }

    Outcome runOnDemand(const QsxTransition& transition) {
        startState();
        applyQsxTransition(state, transition, false, nullptr);
        return outcome();
    }
    Outcome runPredecoded(const QsxTransition& transition, std::vector<std::string>* errors = nullptr) {
        startState();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        PredecodeFuture future = startIntroPredecode(transition, snapshotPreloadContext(state), *state.session.qsxRuntime, cancel);
        if (errors != nullptr) {
            // Take the entries' errors through a second, identical task.
            PreloadContext context = snapshotPreloadContext(state);
            for (const PreparedQsxVideo& entry : predecodeTransitionVideos(transition, context, *state.session.qsxRuntime, *cancel)) {
                errors->push_back(entry.error);
            }
        }
        applyQsxTransition(state, transition, false, &future);
        return outcome();
    }
    static int logCount(const std::string& text) {
        int n = 0;
        for (const std::string& line : logSnapshot()) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

QsxTransition transitionOf(std::vector<QsxCommand> commands) {
    QsxTransition transition;
    for (const QsxCommand& command : commands) {
        if (const auto* video = std::get_if<QsxVideoCommand>(&command)) transition.videos.push_back(*video);
    }
    transition.commands = std::move(commands);
    return transition;
}

QsxCommand video(std::uint16_t reference, std::uint16_t flags = 0) { return QsxVideoCommand{reference, flags, 0}; }

TEST_F(NewGameTest, PredecodedPicturesEqualOnDemandOnes) {
    const std::string contextError = "preload context unavailable after an earlier decode failure";
    const struct {
        const char* what;
        std::vector<QsxCommand> commands;
        int used;  // predecoded videos the main thread took
        std::vector<std::string> errors;
    } cases[] = {
        {"plain videos", {video(plainRef), video(deltaRef, overBase)}, 2, {"", ""}},
        {"transition then 0x80", {video(paintPictureRef, 0x2), video(deltaRef)}, 2, {"", ""}},
        {"first frame kept", {video(plainRef, 0x100), video(deltaRef, overBase)}, 2, {"", ""}},
        {"kinds 1 and 2 between videos",
         {video(plainRef), CopyBgToFgCommand{}, video(paintPictureRef, 0x2), CopyRectToBgCommand{100, 90, 300, 200},
          CopyBgToFgCommand{}, video(deltaRef, overBase)},
         3,
         {"", "", ""}},
        {"fade-out then kind 1", {PalFadeOutCommand{}, CopyBgToFgCommand{}, video(deltaRef, overBase)}, 1, {""}},
        {"palette merge", {PaletteMergeOnceCommand{}, video(plainRef), video(deltaRef, overBase)}, 2, {"", ""}},
        {"a failing video", {video(plainRef), video(brokenPictureRef), video(deltaRef, overBase)}, 1, {"", "?", contextError}},
        {"a zero-frame video", {video(plainRef), video(emptyRef), video(deltaRef, overBase)}, 2, {"", "", ""}},
        {"text first", {PrintStringCommand{"AB"}, video(plainRef), video(deltaRef, overBase)}, 0, {contextError, contextError}},
        {"an unresolved reference",
         {video(plainRef), video(unresolvedRef), video(deltaRef, overBase)},
         1,
         {"", "unresolved QSX video ref 0x14FF", contextError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QsxTransition transition = transitionOf(c.commands);
        const Outcome wanted = runOnDemand(transition);
        EXPECT_EQ(logCount("using predecoded"), 0);
        std::vector<std::string> errors;
        const Outcome got = runPredecoded(transition, &errors);
        EXPECT_EQ(logCount("using predecoded"), c.used);
        EXPECT_EQ(got.shown, wanted.shown);
        EXPECT_EQ(got.background, wanted.background);
        EXPECT_EQ(got.screen, wanted.screen);
        EXPECT_EQ(got.palette, wanted.palette);
        ASSERT_EQ(errors.size(), c.errors.size());
        for (std::size_t i = 0; i < errors.size(); ++i) {
            if (c.errors[i] == "?") {
                EXPECT_FALSE(errors[i].empty());
            } else {
                EXPECT_EQ(errors[i], c.errors[i]) << i;
            }
        }
    }
}

TEST_F(NewGameTest, EntryNGoesToCommandNAfterAFailure) {
    // The broken video's entry is an error; the plain one after it is not
    // used (the screen no longer is what the task assumed) and is decoded on
    // demand with the same pictures.
    const QsxTransition transition = transitionOf({video(brokenPictureRef), video(plainRef)});
    const Outcome wanted = runOnDemand(transition);
    const Outcome got = runPredecoded(transition);
    EXPECT_EQ(got.shown, wanted.shown);
    EXPECT_EQ(logCount("using predecoded"), 0);
    EXPECT_EQ(logCount("intro preload complete: videos=2"), 1);
    EXPECT_EQ(logCount("QSX video decoded FH / plain.vdx"), 1);
}

TEST_F(NewGameTest, PreloadLogCountsSharedBuffersOnce) {
    // Three frames; the repeat chunk shares the second frame's buffers.
    std::vector<ChunkSpec> chunks{bitmapChunk(tiledPicture(1, 2), palette), repeatChunk(), audioChunk(Bytes(1000, 0x80))};
    writeHvbPair(dir.path(), "GA", buildHvb({{"shared.vdx", buildVdx(chunks)}}));
    PreloadContext context = snapshotPreloadContext(state);
    std::atomic<bool> cancel{false};
    const auto entries = predecodeTransitionVideos(transitionOf({video(0x1800)}), context, *state.session.qsxRuntime, cancel);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].video);
    const VdxVideo& decoded = *entries[0].video;
    ASSERT_EQ(decoded.rgbFrames.size(), 2u);
    ASSERT_EQ(decoded.rgbFrames[0], decoded.rgbFrames[1]);
    const double mib = (640.0 * 320 * 3 + 640.0 * 320 + 1000 + 768 * double(decoded.framePalettes.size())) / 1048576.0;
    EXPECT_EQ(logCount(fmt::format("intro preload complete: videos=1 decoded={:.1f} MiB", mib)), 1);
}

TEST_F(NewGameTest, NoRuntimeGivesAnErrorPerVideo) {
    PreloadContext context = snapshotPreloadContext(state);
    std::atomic<bool> cancel{false};
    const auto entries = predecodeTransitionVideos(transitionOf({video(plainRef), video(deltaRef)}), context,
                                                   std::nullopt, cancel);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].error, "QSX runtime unavailable");
    EXPECT_EQ(entries[1].error, "preload context unavailable after an earlier decode failure");
}

TEST_F(NewGameTest, CancelStopsBetweenVideos) {
    PreloadContext context = snapshotPreloadContext(state);
    std::atomic<bool> cancel{true};
    const auto entries = predecodeTransitionVideos(transitionOf({video(plainRef), video(deltaRef)}), context,
                                                   *state.session.qsxRuntime, cancel);
    EXPECT_TRUE(entries.empty());
}

TEST_F(NewGameTest, NewGameFollowsTheEntryAndEndsTheBusyCursor) {
    // The new-game entry queues two videos and waits in a loop.
    qsxtest::Script s;
    s.nop().loopStart().loopEnd();
    while (s.here() < newGameTarget) s.nop();
    s.videoRef(plainRef).videoRef(deltaRef).nop().loopStart().loopEnd();
    state.session.qsxRuntime.emplace(test::makeTestRuntime(s.finish(), "SCRIPT.QSX", dir.path()));
    startState();
    state.mainMenu = true;
    state.dungeon.savedBasementPosition = BasementPosition{1, 2, 3};
    startNewGame(state);
    EXPECT_FALSE(state.mainMenu);
    EXPECT_FALSE(state.dungeon.savedBasementPosition.has_value());
    EXPECT_EQ(logCount("using predecoded"), 2);
    EXPECT_EQ(logCount("intro preload handoff wait="), 1);
    EXPECT_EQ(Seams::events.front(), "mix gameplay");
    EXPECT_EQ(Seams::events[1], "cursor busy");
    EXPECT_EQ(Seams::events.back(), "cursor");
    EXPECT_FALSE(state.busyCursor);
}

TEST_F(NewGameTest, BusyCursorEndsWhenTheTransitionThrows) {
    qsxtest::Script s;
    s.nop().loopStart().loopEnd();
    while (s.here() < newGameTarget) s.nop();
    s.videoRef(plainRef).nop().loopStart().loopEnd();
    state.session.qsxRuntime.emplace(test::makeTestRuntime(s.finish(), "SCRIPT.QSX", dir.path()));
    RecordingBackend::onFrame = [](PresentedFrame) { throw std::runtime_error("device lost"); };
    EXPECT_THROW(startNewGame(state), std::runtime_error);
    EXPECT_FALSE(state.busyCursor);
    EXPECT_EQ(Seams::events.back(), "cursor");
}

TEST_F(NewGameTest, FailedEntryFallsBackToTheLogosAndTheFirstRoom) {
    // A script too short for the new-game entry.
    writeFileBytes(dir / "Kaslogo.vdx", videoBytes(2));
    writeFileBytes(dir / "ZEPLOGO.VDX", videoBytes(2));
    writeHvbPair(dir.path(), "FH", buildHvb({{"f_1fb.vdx", videoBytes(3)}}));
    ::testing::internal::CaptureStderr();
    startNewGame(state);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: Cannot enter first QSX game loop: "), std::string::npos) << err;
    EXPECT_EQ(logCount("play begin '" + (dir / "Kaslogo.vdx").string()), 1);
    EXPECT_EQ(logCount("play begin '" + (dir / "ZEPLOGO.VDX").string()), 1);
    EXPECT_EQ(state.room, "FH");
    ASSERT_TRUE(state.viewVideo);
    EXPECT_EQ(state.viewFrame, 2u);
    EXPECT_FALSE(state.busyCursor);
}

TEST_F(NewGameTest, LogosWithoutTheSecondOrWhenClosing) {
    state.session.qsxRuntime.reset();
    writeFileBytes(dir / "Kaslogo.vdx", videoBytes(2));
    ::testing::internal::CaptureStderr();
    playLogos(state);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(logCount("play begin"), 1);

    // Closing during the first logo skips the second and the first room.
    writeFileBytes(dir / "ZEPLOGO.VDX", videoBytes(2));
    writeFileBytes(dir / "Kaslogo.vdx", videoBytes(40));
    clearLog();
    Seams::quitAtPump = 3;
    startNewGame(state);
    EXPECT_EQ(logCount("play begin"), 1);
    EXPECT_FALSE(state.viewVideo);

    // A broken first logo warns and the second still plays.
    state.window.quitRequested = false;
    Seams::quitAtPump = 0;
    clearLog();
    ChunkSpec broken;
    broken.type = 0x20;
    broken.payload = bitmapPayloadRaw(160, 80, 8, Bytes(12, 0), Bytes(4, 0));
    writeFileBytes(dir / "Kaslogo.vdx", buildVdx({broken}));
    ::testing::internal::CaptureStderr();
    playLogos(state);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: Failed to play Kaslogo.vdx: "), std::string::npos) << err;
    EXPECT_EQ(logCount("play begin '" + (dir / "ZEPLOGO.VDX").string()), 1);
}

}  // namespace
}  // namespace tavrin
