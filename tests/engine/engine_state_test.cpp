#include "engine/engine_state.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(GamePointer, IsHiddenOverABusyScreenTheDungeonOrAPlayingVideo) {
    struct Case {
        bool busy, raycast, animating, hidden;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, true},  {false, true, false, true},
        {false, false, true, true},   {true, true, true, true},
    };
    for (const Case& c : cases) {
        EngineState state;
        state.busyCursor = c.busy;
        state.raycast.active = c.raycast;
        state.viewAnimation.active = c.animating;
        EXPECT_EQ(gamePointerHidden(state), c.hidden) << c.busy << c.raycast << c.animating;
    }
}

TEST(RaycastState, StartsOutsideTheDungeonWithTheDefaultPose) {
    RaycastState state;
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(state.mapOverlayVisible);
    EXPECT_FLOAT_EQ(state.mapOverlayZoom, 4.0f);
    EXPECT_TRUE(state.exploredMap.empty());
    EXPECT_EQ(state.mapRevision, 0u);
    EXPECT_EQ(state.exploredRevision, 0u);
    EXPECT_FLOAT_EQ(state.player.fov, 3.1415927f * 90.0f / 180.0f);
    EXPECT_FLOAT_EQ(state.walkSpeed, 0.2f);
    EXPECT_FLOAT_EQ(state.runSpeed, 0.4f);
    EXPECT_EQ(state.map, nullptr);
}

}  // namespace
}  // namespace tavrin
