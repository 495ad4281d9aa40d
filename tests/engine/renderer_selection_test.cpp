#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine_test_support.h"

namespace tavrin {
namespace {

using testing::EngineTest;
using testing::RecordingDungeon;
using testing::RecordingBackend;
using Calls = std::vector<std::string>;

struct RendererTest : EngineTest {};

TEST_F(RendererTest, SettingSelectsTheBackEnd) {
    const struct {
        nlohmann::json value;
        RendererBackend backend;
    } cases[] = {
        {"DirectX", RendererBackend::DirectX}, {"directx", RendererBackend::DirectX}, {"DIRECTX", RendererBackend::DirectX},
        {"Vulkan", RendererBackend::Vulkan},   {"D3D11", RendererBackend::Vulkan},    {" DirectX", RendererBackend::Vulkan},
        {1, RendererBackend::Vulkan},          {nullptr, RendererBackend::Vulkan},
    };
    for (const auto& c : cases) {
        appConfig["renderer"] = c.value;
        EXPECT_EQ(selectRendererBackend(), c.backend) << c.value.dump();
    }
    appConfig.erase("renderer");
    EXPECT_EQ(selectRendererBackend(), RendererBackend::Vulkan);
}

TEST_F(RendererTest, PresentsReachOnlyAReadyBackEnd) {
    renderActiveView(state);
    EXPECT_TRUE(RecordingBackend::calls.empty());
    initialiseActiveRenderer(state);
    renderActiveView(state);
    state.raycast.active = true;
    renderActiveView(state);
    shutdownActiveRenderer(state);
    renderActiveView(state);
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "frame 0", "raycast 0", "shutdown 0"}));
    EXPECT_FALSE(state.window.rendererReady);
}

TEST_F(RendererTest, BackEndsReceiveTheWindowTheClientSizeAndThePicture) {
    int window = 0;
    state.window.rendererWindow = &window;
    state.clientWidth = 960;
    state.clientHeight = 480;
    initialiseActiveRenderer(state);
    EXPECT_EQ(RecordingBackend::lastTarget.window, &window);
    EXPECT_EQ(RecordingBackend::lastTarget.clientWidth, 960);
    EXPECT_EQ(RecordingBackend::lastTarget.clientHeight, 480);
    EXPECT_FALSE(RecordingBackend::lastTarget.raycastActive);

    // The 2-D operation gets the view video's frame at the view's index.
    state.viewVideo = std::make_unique<VdxVideo>();
    const auto frame = [](std::uint8_t value) {
        return std::make_shared<const std::vector<std::uint8_t>>(presentedFrameBytes, value);
    };
    state.viewVideo->rgbFrames = {frame(1), frame(2)};
    state.viewFrame = 1;
    renderActiveView(state);
    EXPECT_EQ(RecordingBackend::lastFrame.data(), state.viewVideo->rgbFrames[1]->data());
    EXPECT_EQ(RecordingBackend::lastFrame.size(), presentedFrameBytes);
    // Without a video it gets an empty picture and draws nothing.
    state.viewVideo.reset();
    renderActiveView(state);
    EXPECT_TRUE(RecordingBackend::lastFrame.empty());

    // The raycast operation gets the dungeon block of the engine state.
    const BasementGrid grid{};
    state.raycast.active = true;
    state.raycast.map = &grid;
    state.raycast.player.x = 3.5f;
    state.raycast.exploredMap.assign(basementCellCount, 1);
    state.raycast.exploredRevision = 7;
    renderActiveView(state);
    const RaycastView& view = RecordingBackend::lastRaycastView;
    EXPECT_EQ(view.maze.cells.data(), grid.front().data());
    EXPECT_EQ(view.maze.width, 59u);
    EXPECT_EQ(view.maze.height, 109u);
    EXPECT_FLOAT_EQ(view.player.x, 3.5f);
    EXPECT_EQ(view.exploredMap.data(), state.raycast.exploredMap.data());
    EXPECT_EQ(view.exploredMap.size(), basementCellCount);
    EXPECT_EQ(view.exploredRevision, 7u);
    EXPECT_TRUE(RecordingBackend::lastTarget.raycastActive);
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "frame 0", "frame 0", "raycast 0"}));
}

TEST_F(RendererTest, TheDungeonsFrameIsDrawnWhenTheDungeonProvidesOne) {
    static const BasementGrid grid{};
    RecordingDungeon dungeon;
    dungeon.frame.maze = raycastMaze(grid);
    dungeon.frame.constants.screenWidth = 123;
    dungeon.frame.ghostVisible = true;
    state.dungeon.module = &dungeon;
    initialiseActiveRenderer(state);
    state.raycast.active = true;
    renderActiveView(state);
    const RaycastView& view = RecordingBackend::lastRaycastView;
    EXPECT_EQ(view.maze.cells.data(), grid.front().data());
    EXPECT_EQ(view.constants.screenWidth, 123u);
    EXPECT_TRUE(view.ghostVisible);
}

TEST_F(RendererTest, TwoDFramesGiveTheDungeonTheChanceToRestoreTheTitle) {
    RecordingDungeon dungeon;
    dungeon.recordPresentation = true;
    state.dungeon.module = &dungeon;
    initialiseActiveRenderer(state);
    state.raycast.active = true;
    renderActiveView(state);
    EXPECT_EQ(dungeon.calls, Calls{"view"}) << "the dungeon view keeps its own title";
    state.raycast.active = false;
    renderActiveView(state);
    renderActiveView(state);
    EXPECT_EQ(dungeon.calls, (Calls{"view", "leave view", "leave view"}));
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "raycast 0", "frame 0", "frame 0"}));
}

TEST_F(RendererTest, ResizeGoesToTheActiveBackEndWithTheSizeBeforeTheChange) {
    state.clientWidth = 640;
    state.clientHeight = 320;
    // Before initialise too: the back end itself ignores it then.
    resizeActiveRenderer(state, 800, 400);
    EXPECT_EQ(RecordingBackend::lastTarget.clientWidth, 640);
    state.window.rendererBackend = RendererBackend::DirectX;
    resizeActiveRenderer(state, 1000, 500);
    // A client area without pixels reaches no back end.
    resizeActiveRenderer(state, 0, 500);
    resizeActiveRenderer(state, 1000, 0);
    resizeActiveRenderer(state, 0, 0);
    EXPECT_EQ(RecordingBackend::calls, (Calls{"resize 0 800x400", "resize 1 1000x500"}));
}

TEST_F(RendererTest, FailedInitialiseLeavesTheBackEndNotReady) {
    RecordingBackend::failInitialise[0] = true;
    EXPECT_THROW(initialiseActiveRenderer(state), std::runtime_error);
    EXPECT_FALSE(state.window.rendererReady);
    shutdownActiveRenderer(state);
    EXPECT_EQ(RecordingBackend::calls, Calls{"initialise 0"});
}

TEST_F(RendererTest, SwitchReplacesTheRunningBackEndOnce) {
    initialiseActiveRenderer(state);
    state.redraw = false;
    appConfig["renderer"] = "DirectX";
    switchRendererBackend(state);
    switchRendererBackend(state);  // the same again: nothing
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "shutdown 0", "initialise 1"}));
    EXPECT_EQ(state.window.rendererBackend, RendererBackend::DirectX);
    EXPECT_TRUE(state.window.rendererReady);
    EXPECT_TRUE(state.redraw);
}

TEST_F(RendererTest, StartUpFallsBackToTheOtherBackEndWhenTheWantedOneFails) {
    const struct {
        RendererBackend wanted;
        bool fail[2];
        Calls calls;
        bool ready;
        RendererBackend running;
        const char* setting;   // what `renderer` holds afterwards
        const char* logLine;   // the last ENGINE line, or null for none
        const char* error;     // the error start-up raises, or null
    } cases[] = {
        {RendererBackend::DirectX, {false, true}, {"initialise 1", "shutdown 1", "initialise 0"}, true,
         RendererBackend::Vulkan, "Vulkan", "Failed to start the DirectX renderer: device lost on 1; using Vulkan",
         nullptr},
        {RendererBackend::Vulkan, {true, false}, {"initialise 0", "shutdown 0", "initialise 1"}, true,
         RendererBackend::DirectX, "DirectX", "Failed to start the Vulkan renderer: device lost on 0; using DirectX",
         nullptr},
        {RendererBackend::DirectX, {true, true}, {"initialise 1", "shutdown 1", "initialise 0", "shutdown 0"}, false,
         RendererBackend::DirectX, "DirectX", "Failed to start the Vulkan renderer: device lost on 0",
         "device lost on 1"},
        {RendererBackend::DirectX, {false, false}, {"initialise 1"}, true, RendererBackend::DirectX, "DirectX",
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        EngineTest::SetUp();
        clearLog();
        appConfig["renderer"] = std::string(rendererName(c.wanted));
        RecordingBackend::failInitialise[0] = c.fail[0];
        RecordingBackend::failInitialise[1] = c.fail[1];
        ::testing::internal::CaptureStderr();
        std::string raised;
        try {
            startRenderer(state, c.wanted);
        } catch (const std::runtime_error& error) {
            raised = error.what();
        }
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(raised, c.error ? c.error : "") << c.calls.size();
        EXPECT_EQ(RecordingBackend::calls, c.calls);
        EXPECT_EQ(state.window.rendererReady, c.ready);
        EXPECT_EQ(state.window.rendererBackend, c.running);
        EXPECT_EQ(appConfig["renderer"], c.setting);
        const auto log = logSnapshot();
        if (c.logLine == nullptr) {
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(stderrText, "");
        } else {
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().find(std::string("ENGINE")), std::string::npos) << log.back();
            EXPECT_NE(log.back().find(c.logLine), std::string::npos) << log.back();
            EXPECT_EQ(stderrText, std::string("WARNING: ") + c.logLine + "\n");
        }
        // Presents reach the running back end only.
        renderActiveView(state);
        if (c.ready) {
            EXPECT_EQ(RecordingBackend::calls.back(), "frame " + std::to_string(static_cast<int>(c.running)));
        } else {
            EXPECT_EQ(RecordingBackend::calls, c.calls);
        }
    }
}

TEST_F(RendererTest, SwitchWithoutAReadyBackEndDoesNothing) {
    appConfig["renderer"] = "DirectX";
    switchRendererBackend(state);
    EXPECT_TRUE(RecordingBackend::calls.empty());
    EXPECT_EQ(state.window.rendererBackend, RendererBackend::Vulkan);
}

TEST_F(RendererTest, FailedSwitchFallsBackToThePreviousBackEnd) {
    initialiseActiveRenderer(state);
    RecordingBackend::failInitialise[1] = true;
    appConfig["renderer"] = "DirectX";
    switchRendererBackend(state);
    EXPECT_EQ(RecordingBackend::calls,
              (Calls{"initialise 0", "shutdown 0", "initialise 1", "shutdown 1", "initialise 0"}));
    EXPECT_EQ(state.window.rendererBackend, RendererBackend::Vulkan);
    EXPECT_TRUE(state.window.rendererReady);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");
    const auto log = logSnapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Failed to switch the renderer to DirectX: device lost on 1; staying with Vulkan"),
              std::string::npos);
}

TEST_F(RendererTest, FailedFallbackRaisesAndLeavesNothingReady) {
    initialiseActiveRenderer(state);
    appConfig["renderer"] = "DirectX";
    RecordingBackend::failInitialise[0] = RecordingBackend::failInitialise[1] = true;
    EXPECT_THROW(switchRendererBackend(state), std::runtime_error);
    EXPECT_FALSE(state.window.rendererReady);
    renderActiveView(state);
    EXPECT_EQ(RecordingBackend::calls.back(), "initialise 0");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Only Vulkan is built.
constexpr RendererBackendTable vulkanOnly{RecordingBackend::operations<0>(), RendererOperations{}};

TEST_F(RendererTest, ABackEndMissingFromTheBuildIsNeitherStartedNorSwitchedTo) {
    state.window.rendererTable = &vulkanOnly;
    EXPECT_TRUE(rendererUsable(state, RendererBackend::Vulkan));
    EXPECT_FALSE(rendererUsable(state, RendererBackend::DirectX));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(usableRendererBackend(state, RendererBackend::DirectX), RendererBackend::Vulkan);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: The DirectX renderer is not available in this build; using Vulkan\n");
    EXPECT_EQ(usableRendererBackend(state, RendererBackend::Vulkan), RendererBackend::Vulkan);

    initialiseActiveRenderer(state);
    appConfig["renderer"] = "DirectX";
    ::testing::internal::CaptureStderr();
    switchRendererBackend(state);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(RecordingBackend::calls, Calls{"initialise 0"});
    EXPECT_TRUE(state.window.rendererReady);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");

    // With neither built the wanted one stays and nothing becomes ready.
    const RendererBackendTable none{};
    state.window.rendererTable = &none;
    state.window.rendererReady = false;
    EXPECT_EQ(usableRendererBackend(state, RendererBackend::DirectX), RendererBackend::DirectX);
    initialiseActiveRenderer(state);
    EXPECT_FALSE(state.window.rendererReady);
}

}  // namespace
}  // namespace tavrin
