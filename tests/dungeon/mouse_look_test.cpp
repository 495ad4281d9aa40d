#include "dungeon/mouse_look.h"

#include <cmath>

#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonPlatformRecorder;
using testing::DungeonTest;

class MouseLook : public DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        engineState.raycast.active = true;
        engineState.raycast.player.angle = 1.0f;
        engineState.redraw = false;
    }
};

TEST_F(MouseLook, SensitivityScalesTheTurnPerCount) {
    struct Case {
        nlohmann::json value;  // null: the key is missing
        float radiansPerCount;
    };
    const Case cases[] = {
        {nullptr, 0.0025f}, {50, 0.0025f},  {200, 0.01f},       {500, 0.01f},   {0, 0.00005f},
        {-3, 0.00005f},     {100.5, 0.005025f}, {"fast", 0.0025f}, {true, 0.0025f}, {nlohmann::json::array(), 0.0025f},
    };
    for (const Case& c : cases) {
        appConfig = nlohmann::json::object();
        if (!c.value.is_null()) appConfig["mlookSensitivity"] = c.value;
        engineState.raycast.player.angle = 1.0f;
        look(4, 0);
        EXPECT_NEAR(engineState.raycast.player.angle, 1.0f + 4 * c.radiansPerCount, 1e-6f) << c.value.dump();
    }
}

TEST_F(MouseLook, PositiveCountsTurnRightAndRequestARedraw) {
    look(100, 0);
    EXPECT_NEAR(engineState.raycast.player.angle, 1.25f, 1e-6f);
    EXPECT_TRUE(engineState.redraw);
    look(-200, 0);
    EXPECT_NEAR(engineState.raycast.player.angle, 0.75f, 1e-6f);
}

TEST_F(MouseLook, ATurnBelowZeroWrapsToJustUnderAFullTurn) {
    engineState.raycast.player.angle = 0.001f;
    look(-1, 0);
    EXPECT_NEAR(engineState.raycast.player.angle, 6.2831855f - 0.0015f, 1e-6f);
    EXPECT_LT(engineState.raycast.player.angle, 6.2831855f);
}

TEST_F(MouseLook, NothingTurnsOutsideTheDungeonOrWithoutHorizontalMotion) {
    look(0, 50);
    EXPECT_FLOAT_EQ(engineState.raycast.player.angle, 1.0f);
    EXPECT_FALSE(engineState.redraw);
    engineState.raycast.active = false;
    look(40, 0);
    EXPECT_FLOAT_EQ(engineState.raycast.player.angle, 1.0f);
    EXPECT_FALSE(engineState.redraw);
}

TEST(WrapAngle, KeepsAnglesWithinOneTurn) {
    struct Case {
        float angle;
        float wrapped;
    };
    const Case cases[] = {
        {0.0f, 0.0f},   {1.5f, 1.5f},  {6.2831855f, 0.0f}, {7.0f, 7.0f - 6.2831855f},
        {-1.0f, 5.2831855f}, {-7.0f, 2.0f * 6.2831855f - 7.0f}, {-1e-9f, 0.0f},
    };
    for (const Case& c : cases) {
        const float wrapped = wrapAngle(c.angle);
        EXPECT_NEAR(wrapped, c.wrapped, 1e-5f) << c.angle;
        EXPECT_GE(wrapped, 0.0f) << c.angle;
        EXPECT_LT(wrapped, 6.2831855f) << c.angle;
    }
}

TEST_F(MouseLook, RecentringTurnsByTheCursorsOffsetAndPutsItBack) {
    DungeonPlatformRecorder::cursorX = 330;
    DungeonPlatformRecorder::cursorY = 150;
    pointerMoved();
    EXPECT_NEAR(engineState.raycast.player.angle, 1.025f, 1e-6f);
    EXPECT_EQ(DungeonPlatformRecorder::calls, (std::vector<std::string>{"SetCursorPos(320, 160)"}));

    DungeonPlatformRecorder::calls.clear();
    DungeonPlatformRecorder::cursorY = 100;  // vertical motion alone: re-centred, no turn
    pointerMoved();
    EXPECT_NEAR(engineState.raycast.player.angle, 1.025f, 1e-6f);
    EXPECT_EQ(DungeonPlatformRecorder::calls, (std::vector<std::string>{"SetCursorPos(320, 160)"}));

    DungeonPlatformRecorder::calls.clear();
    pointerMoved();  // at the centre: nothing
    EXPECT_TRUE(DungeonPlatformRecorder::calls.empty());
}

TEST_F(MouseLook, RecentringNeedsTheDungeonAndReadablePositions) {
    DungeonPlatformRecorder::cursorX = 400;
    DungeonPlatformRecorder::positionsReadable = false;
    pointerMoved();
    DungeonPlatformRecorder::positionsReadable = true;
    engineState.raycast.active = false;
    pointerMoved();
    EXPECT_FLOAT_EQ(engineState.raycast.player.angle, 1.0f);
    EXPECT_TRUE(DungeonPlatformRecorder::calls.empty());
}

}  // namespace
}  // namespace tavrin
