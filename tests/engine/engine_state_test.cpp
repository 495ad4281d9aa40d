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

}  // namespace
}  // namespace tavrin
