#include "engine_test_support.h"

#include <algorithm>

#include "audio/pcm_player.h"
#include "core/log.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::EngineTest;

struct PauseTest : EngineTest {
    PauseBookkeeping pause;
    EngineTime t0 = EngineTime{} + 100s;
};

TEST_F(PauseTest, OnePauseMovesEverySetTimePointByItsLength) {
    engineState.viewAnimation.start = t0 - 30ms;
    engineState.lastPresent = t0 - 10ms;
    engineState.fpsWindowStart = t0 - 200ms;
    engineState.redraw = false;

    EXPECT_TRUE(beginPause(pause, pauseMenuLoop, t0));
    EXPECT_TRUE(endPause(pause, pauseMenuLoop, t0 + 2s, engineState));

    EXPECT_EQ(engineState.viewAnimation.start, t0 + 2s - 30ms);
    EXPECT_EQ(engineState.lastPresent, t0 + 2s - 10ms);
    EXPECT_EQ(engineState.fpsWindowStart, t0 + 2s - 200ms);
    EXPECT_TRUE(engineState.redraw);
}

TEST_F(PauseTest, OverlappingReasonsPauseOnceAndResumeWhenTheLastEnds) {
    engineState.lastPresent = t0 - 5ms;
    EXPECT_TRUE(beginPause(pause, pauseMenuLoop, t0));
    EXPECT_FALSE(beginPause(pause, pauseSizeMove, t0 + 1s));
    EXPECT_FALSE(beginPause(pause, pauseSizeMove, t0 + 1s));  // already set
    EXPECT_FALSE(endPause(pause, pauseMenuLoop, t0 + 2s, engineState));
    EXPECT_EQ(engineState.lastPresent, t0 - 5ms);
    EXPECT_FALSE(endPause(pause, pauseFocus, t0 + 2s, engineState));  // never set
    EXPECT_TRUE(endPause(pause, pauseSizeMove, t0 + 3s, engineState));
    // The shift covers the whole span from the first pause.
    EXPECT_EQ(engineState.lastPresent, t0 + 3s - 5ms);
    EXPECT_EQ(pause.bits, 0u);
}

TEST_F(PauseTest, TimePointsNeverSetStayUnset) {
    engineState.lastPresent = t0;
    beginPause(pause, pauseFocus, t0 + 1s);
    endPause(pause, pauseFocus, t0 + 4s, engineState);
    EXPECT_EQ(engineState.fpsWindowStart, EngineTime{});
    EXPECT_EQ(engineState.viewAnimation.start, EngineTime{});
    EXPECT_EQ(engineState.lastPresent, t0 + 3s);
}

TEST_F(PauseTest, APresentDuringADragDoesNotHoldThePictureAfterIt) {
    // The size-move loop presents on every WM_SIZE, so the last present lies
    // inside the pause when the drag ends.
    engineState.lastPresent = t0 - 10ms;
    beginPause(pause, pauseSizeMove, t0);
    engineState.lastPresent = t0 + 4s;
    const EngineTime end = t0 + 5s;
    endPause(pause, pauseSizeMove, end, engineState);
    EXPECT_LE(engineState.lastPresent, end);
    const PresentDecision d = decidePresent(engineState, false, false, false, end + 20ms, 16666);
    EXPECT_EQ(d.kind, PresentDecision::Kind::draw);
}

TEST_F(PauseTest, RegainingFocusResumesTheViewWithoutAHold) {
    // Without focus the loop keeps running and presenting.
    engineState.viewAnimation.active = true;
    beginPause(pause, pauseFocus, t0);
    engineState.viewAnimation.start = t0 + 9s;
    engineState.lastPresent = t0 + 9990ms;
    engineState.fpsWindowStart = t0 + 9500ms;
    const EngineTime end = t0 + 10s;
    endPause(pause, pauseFocus, end, engineState);
    EXPECT_LE(engineState.viewAnimation.start, end);
    EXPECT_LE(engineState.lastPresent, end);
    EXPECT_LE(engineState.fpsWindowStart, end);
}

TEST_F(PauseTest, WindowCallsUseTheEngineClock) {
    engineState.lastPresent = testing::FakeClock::now - 1ms;
    pauseFor(pauseMenuLoop);
    testing::FakeClock::advance(750ms);
    resumeFor(pauseMenuLoop);
    EXPECT_EQ(engineState.lastPresent, testing::FakeClock::now - 1ms);
    EXPECT_EQ(pauseState.bits, 0u);
}

TEST_F(PauseTest, TheFirstReasonPausesTheClipAndTheLastResumesIt) {
    const auto countLines = [](const char* text) {
        const auto lines = logSnapshot();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.size() >= std::string(text).size() &&
                   line.compare(line.size() - std::string(text).size(), std::string::npos, text) == 0;
        });
    };
    const auto pauses = countLines("PCM pause");
    const auto resumes = countLines("PCM resume");
    pauseFor(pauseMenuLoop);
    EXPECT_TRUE(pcmPlayer.pcmPaused);
    pauseFor(pauseSizeMove);
    resumeFor(pauseMenuLoop);
    EXPECT_TRUE(pcmPlayer.pcmPaused) << "a reason remains";
    resumeFor(pauseSizeMove);
    EXPECT_FALSE(pcmPlayer.pcmPaused);
    EXPECT_EQ(countLines("PCM pause"), pauses + 1);
    EXPECT_EQ(countLines("PCM resume"), resumes + 1);
}

}  // namespace
}  // namespace tavrin
