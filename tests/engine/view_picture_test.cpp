#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_state.h"
#include "engine/view_picture.h"
#include "video/vdx.h"

namespace tavrin {
namespace {

struct ViewPicture : ::testing::Test {
    EngineState state;
};

VdxBuffer frameOf(std::uint8_t value) {
    return std::make_shared<const std::vector<std::uint8_t>>(presentedFrameBytes, value);
}

TEST_F(ViewPicture, EmptyWithoutAViewVideoOrWithoutFrames) {
    state.viewVideo.reset();
    EXPECT_TRUE(currentViewPicture(state).empty());
    state.viewVideo = std::make_unique<VdxVideo>();
    EXPECT_TRUE(currentViewPicture(state).empty());
}

TEST_F(ViewPicture, TakesTheViewFrameClampedToTheLastFrame) {
    state.viewVideo = std::make_unique<VdxVideo>();
    state.viewVideo->rgbFrames = {frameOf(1), frameOf(2), frameOf(3)};
    struct Case {
        std::uint64_t viewFrame;
        std::size_t shown;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{~std::uint64_t{0}, 2}}) {
        state.viewFrame = c.viewFrame;
        const PresentedFrame picture = currentViewPicture(state);
        ASSERT_EQ(picture.size(), presentedFrameBytes);
        EXPECT_EQ(picture.data(), state.viewVideo->rgbFrames[c.shown]->data()) << c.viewFrame;
    }
}

TEST_F(ViewPicture, ADungeonNeverEnteredHandsTheBackEndNoMazeToDraw) {
    // Without the dungeon's own frame the back end gets the engine's dungeon
    // block; before the first entry it names no maze, so nothing is drawn.
    const RaycastView view = currentRaycastView(state);
    EXPECT_TRUE(view.maze.cells.empty());
    EXPECT_FALSE(view.maze.usable());
    EXPECT_EQ(view.mapRevision, 0u);
    EXPECT_TRUE(view.exploredMap.empty());
}

}  // namespace
}  // namespace tavrin
