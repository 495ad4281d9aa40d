#include "engine/input_routing.h"

#include <cstdlib>

#include "engine_test_support.h"

namespace tavrin {
namespace {

using testing::EngineTest;
using testing::RecordingDungeon;
using Calls = std::vector<std::string>;

struct RecordingTargets : InputTargets {
    Calls calls;
    bool console = false;
    bool script = false;
    bool escapeActs = false;

    bool consoleOpen() override { return console; }
    void toggleConsole() override {
        console = !console;
        calls.push_back("toggleConsole");
    }
    void consoleKeyDown(std::uint64_t vk) override { calls.push_back("consoleKeyDown " + std::to_string(vk)); }
    bool consoleChar(std::uint32_t c) override {
        if (console) calls.push_back("consoleChar " + std::to_string(c));
        return console;
    }
    bool consoleMouseWheel(int delta) override {
        if (console) calls.push_back("consoleWheel " + std::to_string(delta));
        return console;
    }
    bool handleEscape() override {
        calls.push_back("handleEscape");
        return escapeActs;
    }
    bool scriptInputActive() override { return script; }
    void handleKeyChar(std::uint32_t c) override { calls.push_back("keyChar " + std::to_string(c)); }
    void handleLeftClick(int x, int y) override {
        calls.push_back("click " + std::to_string(x) + "," + std::to_string(y));
    }
    void updateHoverCursor(int x, int y) override {
        calls.push_back("hover " + std::to_string(x) + "," + std::to_string(y));
    }
};

// The targets' and the dungeon's calls in one list.
struct InputRoutingTest : EngineTest {
    static inline Calls* sink = nullptr;
    RecordingTargets targets;
    RecordingDungeon dungeon;
    InputRouter router{state, targets};

    void SetUp() override {
        EngineTest::SetUp();
        sink = &targets.calls;
        dungeon.note = [](const std::string& call) { sink->push_back(call); };
        state.dungeon.module = &dungeon;
    }
};

TEST_F(InputRoutingTest, ConsoleKeyTogglesOncePerPressAndTypesNothing) {
    router.keyDown(consoleVirtualKey, false);
    router.keyDown(consoleVirtualKey, true);  // held: auto-repeat
    router.character('`');
    router.character('x');
    router.keyUp(consoleVirtualKey);
    EXPECT_EQ(targets.calls, (Calls{"toggleConsole", "clear keys", "consoleChar 120"}));
    EXPECT_FALSE(router.consoleKeyHeld());
}

TEST_F(InputRoutingTest, ReleasingTheConsoleKeyBeforeItsCharacterStillLetsTheNextOneThrough) {
    router.keyDown(consoleVirtualKey, false);
    router.keyUp(consoleVirtualKey);
    targets.calls.clear();
    router.character('a');
    EXPECT_EQ(targets.calls, Calls{"consoleChar 97"});
}

TEST_F(InputRoutingTest, OpenConsoleTakesEverythingButTheMapWheel) {
    targets.console = true;
    targets.script = true;
    state.raycast.active = true;
    router.keyDown(0x41, false);
    router.keyDown(escapeVirtualKey, false);
    router.keyUp(0x41);
    router.character('a');
    router.leftButtonDown(10, 20);
    EXPECT_TRUE(router.mouseWheel(120));
    EXPECT_EQ(targets.calls, (Calls{"consoleKeyDown 65", "consoleKeyDown 27", "consoleChar 97", "consoleWheel 120"}));

    targets.calls.clear();
    state.raycast.mapOverlayVisible = true;
    EXPECT_TRUE(router.mouseWheel(120));
    EXPECT_TRUE(targets.calls.empty());
    EXPECT_FLOAT_EQ(state.raycast.mapOverlayZoom, 4.3f);
}

TEST_F(InputRoutingTest, KeysInTheDungeonView) {
    state.raycast.active = true;
    router.keyDown(0x57, false);       // W
    router.keyDown(0x57, true);        // auto-repeat still marks it held
    router.keyDown(0x4D, false);       // M
    router.keyDown(0x4D, true);
    router.keyUp(0x4D);
    router.keyDown(escapeVirtualKey, false);  // the game menu declines
    router.keyUp(0x57);
    state.raycast.active = false;
    router.keyUp(0x4D);
    EXPECT_EQ(targets.calls, (Calls{"key down 87", "key down 87 repeat", "key down 77", "key down 77 repeat",
                                    "key up 77", "handleEscape", "key down 27", "key up 87"}));
}

TEST_F(InputRoutingTest, LosingTheFocusReleasesTheDungeonsKeysInEitherView) {
    router.focusLost();
    state.raycast.active = true;
    router.focusLost();
    EXPECT_EQ(targets.calls, (Calls{"clear keys", "clear keys"}));
}

TEST_F(InputRoutingTest, EscapeThatTheGameMenuTakesGoesNoFurther) {
    state.raycast.active = true;
    targets.escapeActs = true;
    router.keyDown(escapeVirtualKey, false);
    EXPECT_EQ(targets.calls, Calls{"handleEscape"});
}

TEST_F(InputRoutingTest, KeysInTheTwoDimensionalViewArriveAsCharactersOnly) {
    router.keyDown(0x41, false);
    router.keyUp(0x41);
    router.character('a');  // no input loop: dropped
    targets.script = true;
    router.character('b');
    router.character(0x263A);  // beyond one byte: dropped
    router.keyDown(escapeVirtualKey, false);
    EXPECT_EQ(targets.calls, (Calls{"keyChar 98", "handleEscape"}));
}

TEST_F(InputRoutingTest, CharactersReachTheFallbackIntroWithoutAScript) {
    state.mainMenu = true;
    router.character('m');  // no script, main menu: the fallback intro's phrase
    state.mainMenu = false;
    router.character('n');  // no script, no main menu: dropped
    EXPECT_EQ(targets.calls, Calls{"keyChar 109"});
}

TEST_F(InputRoutingTest, ClicksReachTheScriptOnlyInAnIdleInputLoop) {
    router.leftButtonDown(1, 2);  // no input loop
    targets.script = true;
    state.viewAnimation.active = true;
    router.leftButtonDown(3, 4);  // animating
    state.viewAnimation.active = false;
    router.leftButtonDown(-5, 6);
    EXPECT_EQ(targets.calls, Calls{"click -5,6"});
}

TEST_F(InputRoutingTest, PointerMovesUpdateTheHoverCursorOrTurnTheDungeonView) {
    router.mouseMove(7, 8, true);
    state.raycast.active = true;
    router.mouseMove(7, 8, false);
    router.mouseMove(7, 8, true);  // raw input turns the view instead
    EXPECT_FALSE(router.rawMouseMotion(3, 1, false));
    EXPECT_TRUE(router.rawMouseMotion(3, 1, true));
    state.raycast.active = false;
    EXPECT_FALSE(router.rawMouseMotion(3, 1, true));
    EXPECT_EQ(targets.calls, (Calls{"hover 7,8", "pointer 7,8", "look 3,1"}));
}

TEST_F(InputRoutingTest, MapWheelZoomStopsAtItsLimits) {
    state.raycast.active = true;
    state.raycast.mapOverlayVisible = true;
    for (int i = 0; i < 40; ++i) router.mouseWheel(120);
    EXPECT_FLOAT_EQ(state.raycast.mapOverlayZoom, 12.0f);
    for (int i = 0; i < 60; ++i) router.mouseWheel(-1);
    EXPECT_FLOAT_EQ(state.raycast.mapOverlayZoom, 1.0f);
    state.redraw = false;
    EXPECT_TRUE(router.mouseWheel(0));
    EXPECT_FLOAT_EQ(state.raycast.mapOverlayZoom, 1.0f);
    EXPECT_TRUE(state.redraw);
    state.raycast.mapOverlayVisible = false;
    EXPECT_FALSE(router.mouseWheel(120));  // closed console: default handling
}

TEST_F(InputRoutingTest, MapWheelZoomSteps) {
    state.raycast.active = true;
    state.raycast.mapOverlayVisible = true;
    const struct {
        float from;
        int notches;  // positive up, negative down
        float expected;
    } cases[] = {{4.0f, 10, 7.0f}, {11.9f, 1, 12.0f}, {1.2f, -1, 1.0f}, {4.0f, -2, 3.4f}, {12.0f, 1, 12.0f}};
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.from << " by " << test.notches);
        state.raycast.mapOverlayZoom = test.from;
        for (int i = 0; i < std::abs(test.notches); ++i) EXPECT_TRUE(router.mouseWheel(test.notches > 0 ? 120 : -120));
        EXPECT_NEAR(state.raycast.mapOverlayZoom, test.expected, 1e-4f);
    }
}


}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST_F(InputRoutingTest, SpaceLatchesOnlyAFreshPressWithTheConsoleClosed) {
    const struct {
        bool console;
        bool repeat;
        bool latched;
    } cases[] = {{false, false, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        state.window.spaceKeyLatched = false;
        targets.console = c.console;
        router.keyDown(spaceVirtualKey, c.repeat);
        EXPECT_EQ(state.window.spaceKeyLatched, c.latched) << "console " << c.console << " repeat " << c.repeat;
    }
}

}  // namespace
}  // namespace tavrin
