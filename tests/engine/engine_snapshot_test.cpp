#include "engine/engine_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using std::chrono::seconds;

const EngineTime captureTime = EngineTime{} + std::chrono::hours(2);

TEST(EngineSnapshot, PutsTheViewAndThePacingBackAndMovesARunningAnimationOn) {
    EngineState state;
    state.raycast.active = true;
    state.appliedView = "f_1bc;static";
    state.viewFrame = 7;
    state.viewAnimation = {true, captureTime - seconds(1), 30};
    state.animationRate = 15.0;
    state.renderedFrames = 321;
    state.redraw = false;
    state.screenValid = true;
    const EngineSnapshot snapshot = captureEngineSnapshot(state, captureTime);

    state.raycast.active = false;
    state.appliedView = "during";
    state.viewFrame = 99;
    state.viewAnimation = {false, EngineTime{}, 5};
    state.animationRate = 24.0;
    state.renderedFrames = 999;
    state.screenValid = false;
    restoreEngineSnapshot(state, snapshot, captureTime + seconds(10));

    EXPECT_TRUE(state.raycast.active);
    EXPECT_EQ(state.appliedView, "f_1bc;static");
    EXPECT_EQ(state.viewFrame, 7u);
    EXPECT_TRUE(state.viewAnimation.active);
    EXPECT_EQ(state.viewAnimation.frameCount, 30u);
    // The animation resumes where it stopped: ten seconds later than it began.
    EXPECT_EQ(state.viewAnimation.start, captureTime + seconds(9));
    EXPECT_EQ(state.animationRate, 15.0);
    EXPECT_EQ(state.renderedFrames, 321u);
    EXPECT_TRUE(state.screenValid);
    // The playback's last picture is on the screen: the view is drawn again.
    EXPECT_TRUE(state.redraw);
}

TEST(EngineSnapshot, AnUnsetAnimationStartStaysUnset) {
    EngineState state;
    state.viewAnimation = {false, EngineTime{}, 0};
    const EngineSnapshot snapshot = captureEngineSnapshot(state, captureTime);
    restoreEngineSnapshot(state, snapshot, captureTime + seconds(3));
    EXPECT_EQ(state.viewAnimation.start, EngineTime{});
}

}  // namespace
}  // namespace tavrin
