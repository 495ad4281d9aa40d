#include "core/log.h"
#include "engine_test_support.h"

namespace tavrin {
namespace {

using testing::EngineTest;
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
    renderActiveView();
    EXPECT_TRUE(RecordingBackend::calls.empty());
    initialiseActiveRenderer();
    renderActiveView();
    engineState.raycast.active = true;
    renderActiveView();
    shutdownActiveRenderer();
    renderActiveView();
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "frame 0", "raycast 0", "shutdown 0"}));
    EXPECT_FALSE(rendererReady);
}

TEST_F(RendererTest, FailedInitialiseLeavesTheBackEndNotReady) {
    RecordingBackend::failInitialise[0] = true;
    EXPECT_THROW(initialiseActiveRenderer(), std::runtime_error);
    EXPECT_FALSE(rendererReady);
    shutdownActiveRenderer();
    EXPECT_EQ(RecordingBackend::calls, Calls{"initialise 0"});
}

TEST_F(RendererTest, SwitchReplacesTheRunningBackEndOnce) {
    initialiseActiveRenderer();
    engineState.redraw = false;
    appConfig["renderer"] = "DirectX";
    switchRendererBackend();
    switchRendererBackend();  // the same again: nothing
    EXPECT_EQ(RecordingBackend::calls, (Calls{"initialise 0", "shutdown 0", "initialise 1"}));
    EXPECT_EQ(rendererBackend, RendererBackend::DirectX);
    EXPECT_TRUE(rendererReady);
    EXPECT_TRUE(engineState.redraw);
}

TEST_F(RendererTest, SwitchWithoutAReadyBackEndDoesNothing) {
    appConfig["renderer"] = "DirectX";
    switchRendererBackend();
    EXPECT_TRUE(RecordingBackend::calls.empty());
    EXPECT_EQ(rendererBackend, RendererBackend::Vulkan);
}

TEST_F(RendererTest, FailedSwitchFallsBackToThePreviousBackEnd) {
    initialiseActiveRenderer();
    RecordingBackend::failInitialise[1] = true;
    appConfig["renderer"] = "DirectX";
    switchRendererBackend();
    EXPECT_EQ(RecordingBackend::calls,
              (Calls{"initialise 0", "shutdown 0", "initialise 1", "shutdown 1", "initialise 0"}));
    EXPECT_EQ(rendererBackend, RendererBackend::Vulkan);
    EXPECT_TRUE(rendererReady);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");
    const auto log = logSnapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Failed to switch the renderer to DirectX: device lost on 1; staying with Vulkan"),
              std::string::npos);
}

TEST_F(RendererTest, FailedFallbackRaisesAndLeavesNothingReady) {
    initialiseActiveRenderer();
    appConfig["renderer"] = "DirectX";
    RecordingBackend::failInitialise[0] = RecordingBackend::failInitialise[1] = true;
    EXPECT_THROW(switchRendererBackend(), std::runtime_error);
    EXPECT_FALSE(rendererReady);
    renderActiveView();
    EXPECT_EQ(RecordingBackend::calls.back(), "initialise 0");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Only Vulkan is built.
const RendererBackendTable vulkanOnly = {{
    {[] { RecordingBackend::initialise(0); }, nullptr},
    {[] { RecordingBackend::present("raycast", 0); }, nullptr},
    {[] { RecordingBackend::present("frame", 0); }, nullptr},
    {[] { RecordingBackend::calls.push_back("shutdown 0"); }, nullptr},
}};

TEST_F(RendererTest, ABackEndMissingFromTheBuildIsNeitherStartedNorSwitchedTo) {
    engineRendererTable = &vulkanOnly;
    EXPECT_TRUE(rendererUsable(RendererBackend::Vulkan));
    EXPECT_FALSE(rendererUsable(RendererBackend::DirectX));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(usableRendererBackend(RendererBackend::DirectX), RendererBackend::Vulkan);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING: The DirectX renderer is not available in this build; using Vulkan\n");
    EXPECT_EQ(usableRendererBackend(RendererBackend::Vulkan), RendererBackend::Vulkan);

    initialiseActiveRenderer();
    appConfig["renderer"] = "DirectX";
    ::testing::internal::CaptureStderr();
    switchRendererBackend();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(RecordingBackend::calls, Calls{"initialise 0"});
    EXPECT_TRUE(rendererReady);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");

    // With neither built the wanted one stays and nothing becomes ready.
    const RendererBackendTable none{};
    engineRendererTable = &none;
    rendererReady = false;
    EXPECT_EQ(usableRendererBackend(RendererBackend::DirectX), RendererBackend::DirectX);
    initialiseActiveRenderer();
    EXPECT_FALSE(rendererReady);
}

}  // namespace
}  // namespace tavrin
