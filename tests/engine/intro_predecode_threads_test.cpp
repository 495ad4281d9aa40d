// The intro's videos decoded on the predecode task while the game thread
// plays the first of them: the task works only on its own copies, so this
// also runs under ThreadSanitizer.

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>

#include "core/asset_root.h"
#include "core/fnv1a.h"
#include "core/log.h"
#include "engine/game_input.h"
#include "engine/new_game.h"
#include "engine/screen_planes.h"
#include "engine/script_transitions.h"
#include "playback_test_support.h"
#include "script/qsx_test_scripts.h"
#include "support/archive_fixtures.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;

constexpr int introVideos = 4;
constexpr std::uint16_t firstIntroRef = 0x1400;  // FH entries 0-3

// A picture and deltas that each move a block: every frame is decoded work,
// and each video's pictures differ from the others'.
Bytes introVideo(std::uint8_t colour, const Palette& palette) {
    Picture from{640, 320, Bytes(640 * 320, colour)};
    std::vector<ChunkSpec> chunks{bitmapChunk(from, palette, true)};
    for (int n = 1; n < 6; ++n) {
        Picture to = from;
        for (int y = 40 * n; y < 40 * n + 32; ++y) {
            for (int x = 0; x < 640; ++x) to.at(x, y) = static_cast<std::uint8_t>(colour + n);
        }
        chunks.push_back(deltaChunk(encodeDelta(from, to), true));
        from = to;
    }
    return buildVdx(chunks, 15);
}

struct IntroPredecodeThreadsTest : EngineTest {
    TempDir dir{"tavrin-intro-threads"};
    std::filesystem::path previousRoot;
    std::vector<std::uint64_t> shown;  // digests of the pictures presented, repeats dropped

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        state.window.rendererReady = true;
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        std::mt19937 random(7);
        const Palette palette = randomPalette(random);
        std::vector<HvbMember> members;
        for (int n = 0; n < introVideos; ++n) {
            members.push_back({"intro" + std::to_string(n) + ".vdx",
                               introVideo(static_cast<std::uint8_t>(20 * n + 10), palette)});
        }
        writeHvbPair(dir.path(), "FH", buildHvb(members));
        RecordingBackend::onFrame = [this](PresentedFrame frame) {
            const std::uint64_t digest = fnv1a64(frame);
            if (shown.empty() || shown.back() != digest) shown.push_back(digest);
        };
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }

    // The main menu waits in a loop; the new-game entry plays the intro.
    void useIntroScript() {
        qsxtest::Script s;
        s.nop().loopStart().loopEnd();
        while (s.here() < newGameTarget) s.nop();
        for (int n = 0; n < introVideos; ++n) s.videoRef(static_cast<std::uint16_t>(firstIntroRef + n));
        s.loopStart().loopEnd();
        state.session.qsxRuntime.emplace(test::makeTestRuntime(s.finish(), "SCRIPT.QSX", dir.path()));
    }

    void startState() {
        state.screenIndices.assign(640 * 480, 3);
        state.backgroundIndices.assign(640 * 320, 5);
        state.palette.fill(40);
        convertScreenToRgb(state.screenIndices, state.palette, state.screenRgb);
        convertScreenToRgb(state.backgroundIndices, state.palette, state.backgroundRgb);
        state.screenValid = true;
        state.screen.previousVideoWasTransition = false;
    }

    static int logCount(const std::string& text) {
        const std::vector<std::string> lines = logSnapshot();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
};

TEST_F(IntroPredecodeThreadsTest, NewGamePlaysTheIntroWhileTheTaskDecodesTheRest) {
    useIntroScript();
    // What the intro shows when every video is decoded on demand.
    startState();
    const Result<QsxTransition> intro = state.session.qsxRuntime->followTarget(newGameTarget);
    ASSERT_TRUE(intro.ok()) << intro.error();
    applyQsxTransition(state, *intro, false, nullptr);
    const std::vector<std::uint64_t> onDemand = shown;
    ASSERT_GE(onDemand.size(), static_cast<std::size_t>(introVideos));

    // The game thread keeps changing its runtime's variables while it plays:
    // the task resolves through a copy taken before it started.
    useIntroScript();
    startState();
    shown.clear();
    clearLog();
    state.mainMenu = true;
    Seams::onPump = [this](int pump) {
        state.session.qsxRuntime->variables()[0x40] = static_cast<std::uint8_t>(pump);
    };
    startNewGame(state);

    EXPECT_EQ(shown, onDemand);
    EXPECT_EQ(logCount("using predecoded"), introVideos);
    EXPECT_EQ(logCount("intro preload complete: videos=4"), 1);
    EXPECT_FALSE(state.mainMenu);
    EXPECT_FALSE(state.busyCursor);
}

TEST_F(IntroPredecodeThreadsTest, CancelFromTheGameThreadStopsTheTaskBetweenVideos) {
    useIntroScript();
    startState();
    QsxTransition transition;
    for (int repeat = 0; repeat < 16; ++repeat) {
        for (int n = 0; n < introVideos; ++n) {
            const QsxVideoCommand video{static_cast<std::uint16_t>(firstIntroRef + n), 0, 0};
            transition.commands.push_back(video);
            transition.videos.push_back(video);
        }
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    PredecodeFuture future = startIntroPredecode(transition, snapshotPreloadContext(state), *state.session.qsxRuntime, cancel);
    cancel->store(true);
    const std::vector<PreparedQsxVideo> entries = future.get();
    EXPECT_LT(entries.size(), transition.videos.size());
    for (const PreparedQsxVideo& entry : entries) {
        EXPECT_TRUE(entry.error.empty()) << entry.error;
        ASSERT_NE(entry.video, nullptr);
        EXPECT_EQ(entry.video->rgbFrames.size(), 6u);
    }
}

}  // namespace
}  // namespace tavrin
