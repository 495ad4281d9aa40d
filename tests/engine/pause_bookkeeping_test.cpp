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
    state.viewAnimation.start = t0 - 30ms;
    state.lastPresent = t0 - 10ms;
    state.fpsWindowStart = t0 - 200ms;
    state.redraw = false;

    EXPECT_TRUE(beginPause(pause, pauseMenuLoop, t0));
    EXPECT_TRUE(endPause(pause, pauseMenuLoop, t0 + 2s, state));

    EXPECT_EQ(state.viewAnimation.start, t0 + 2s - 30ms);
    EXPECT_EQ(state.lastPresent, t0 + 2s - 10ms);
    EXPECT_EQ(state.fpsWindowStart, t0 + 2s - 200ms);
    EXPECT_TRUE(state.redraw);
}

TEST_F(PauseTest, OverlappingReasonsPauseOnceAndResumeWhenTheLastEnds) {
    state.lastPresent = t0 - 5ms;
    EXPECT_TRUE(beginPause(pause, pauseMenuLoop, t0));
    EXPECT_FALSE(beginPause(pause, pauseSizeMove, t0 + 1s));
    EXPECT_FALSE(beginPause(pause, pauseSizeMove, t0 + 1s));  // already set
    EXPECT_FALSE(endPause(pause, pauseMenuLoop, t0 + 2s, state));
    EXPECT_EQ(state.lastPresent, t0 - 5ms);
    EXPECT_FALSE(endPause(pause, pauseFocus, t0 + 2s, state));  // never set
    EXPECT_TRUE(endPause(pause, pauseSizeMove, t0 + 3s, state));
    // The shift covers the whole span from the first pause.
    EXPECT_EQ(state.lastPresent, t0 + 3s - 5ms);
    EXPECT_EQ(pause.bits, 0u);
}

TEST_F(PauseTest, TimePointsNeverSetStayUnset) {
    state.lastPresent = t0;
    beginPause(pause, pauseFocus, t0 + 1s);
    endPause(pause, pauseFocus, t0 + 4s, state);
    EXPECT_EQ(state.fpsWindowStart, EngineTime{});
    EXPECT_EQ(state.viewAnimation.start, EngineTime{});
    EXPECT_EQ(state.lastPresent, t0 + 3s);
}

TEST_F(PauseTest, APresentDuringADragDoesNotHoldThePictureAfterIt) {
    // The size-move loop presents on every WM_SIZE, so the last present lies
    // inside the pause when the drag ends.
    state.lastPresent = t0 - 10ms;
    beginPause(pause, pauseSizeMove, t0);
    state.lastPresent = t0 + 4s;
    const EngineTime end = t0 + 5s;
    endPause(pause, pauseSizeMove, end, state);
    EXPECT_LE(state.lastPresent, end);
    const PresentDecision d = decidePresent(state, false, false, false, end + 20ms, 16666);
    EXPECT_EQ(d.kind, PresentDecision::Kind::draw);
}

TEST_F(PauseTest, RegainingFocusResumesTheViewWithoutAHold) {
    // Without focus the loop keeps running and presenting.
    state.viewAnimation.active = true;
    beginPause(pause, pauseFocus, t0);
    state.viewAnimation.start = t0 + 9s;
    state.lastPresent = t0 + 9990ms;
    state.fpsWindowStart = t0 + 9500ms;
    const EngineTime end = t0 + 10s;
    endPause(pause, pauseFocus, end, state);
    EXPECT_LE(state.viewAnimation.start, end);
    EXPECT_LE(state.lastPresent, end);
    EXPECT_LE(state.fpsWindowStart, end);
}

TEST_F(PauseTest, WindowCallsUseTheEngineClock) {
    state.lastPresent = testing::FakeClock::now - 1ms;
    pauseFor(state, pauseMenuLoop);
    testing::FakeClock::advance(750ms);
    resumeFor(state, pauseMenuLoop);
    EXPECT_EQ(state.lastPresent, testing::FakeClock::now - 1ms);
    EXPECT_EQ(state.window.pause.bits, 0u);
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
    pauseFor(state, pauseMenuLoop);
    EXPECT_TRUE(pcmPlayer.pcmPaused);
    pauseFor(state, pauseSizeMove);
    resumeFor(state, pauseMenuLoop);
    EXPECT_TRUE(pcmPlayer.pcmPaused) << "a reason remains";
    resumeFor(state, pauseSizeMove);
    EXPECT_FALSE(pcmPlayer.pcmPaused);
    EXPECT_EQ(countLines("PCM pause"), pauses + 1);
    EXPECT_EQ(countLines("PCM resume"), resumes + 1);
}

}  // namespace
}  // namespace tavrin
