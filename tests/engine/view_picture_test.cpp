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
    void TearDown() override {
        engineState.viewVideo.reset();
        engineState.viewFrame = 0;
    }
};

VdxBuffer frameOf(std::uint8_t value) {
    return std::make_shared<const std::vector<std::uint8_t>>(presentedFrameBytes, value);
}

TEST_F(ViewPicture, EmptyWithoutAViewVideoOrWithoutFrames) {
    engineState.viewVideo.reset();
    EXPECT_TRUE(currentViewPicture().empty());
    engineState.viewVideo = std::make_unique<VdxVideo>();
    EXPECT_TRUE(currentViewPicture().empty());
}

TEST_F(ViewPicture, TakesTheViewFrameClampedToTheLastFrame) {
    engineState.viewVideo = std::make_unique<VdxVideo>();
    engineState.viewVideo->rgbFrames = {frameOf(1), frameOf(2), frameOf(3)};
    struct Case {
        std::uint64_t viewFrame;
        std::size_t shown;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{~std::uint64_t{0}, 2}}) {
        engineState.viewFrame = c.viewFrame;
        const PresentedFrame picture = currentViewPicture();
        ASSERT_EQ(picture.size(), presentedFrameBytes);
        EXPECT_EQ(picture.data(), engineState.viewVideo->rgbFrames[c.shown]->data()) << c.viewFrame;
    }
}

TEST_F(ViewPicture, ADungeonNeverEnteredHandsTheBackEndNoMazeToDraw) {
    // Without the dungeon's own frame the back end gets the engine's dungeon
    // block; before the first entry it names no maze, so nothing is drawn.
    engineState = EngineState{};
    const RaycastView view = currentRaycastView();
    EXPECT_EQ(view.map, nullptr);
    EXPECT_EQ(view.mapRevision, 0u);
    EXPECT_TRUE(view.exploredMap.empty());
}

}  // namespace
}  // namespace tavrin
