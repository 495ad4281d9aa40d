#include "engine/screen_fades.h"

#include <array>

#include "playback_test_support.h"

namespace tavrin {
namespace {

using namespace testing;

TEST(ScreenFadeFactors, FollowTheTable) {
    const struct {
        unsigned level;
        FadeFactors in;
        FadeFactors out;
    } cases[] = {
        {0, {0, 0, 0}, {256, 256, 256}},      {1, {64, 32, 16}, {240, 224, 224}},
        {2, {128, 64, 32}, {224, 192, 192}},  {4, {256, 128, 64}, {192, 128, 128}},
        {8, {256, 256, 128}, {128, 0, 0}},    {12, {256, 256, 192}, {64, 0, 0}},
        {16, {256, 256, 256}, {0, 0, 0}},     {40, {256, 256, 256}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const FadeFactors in = fadeFactors(true, c.level);
        const FadeFactors out = fadeFactors(false, c.level);
        EXPECT_EQ((std::array{in.red, in.green, in.blue}), (std::array{c.in.red, c.in.green, c.in.blue})) << c.level;
        EXPECT_EQ((std::array{out.red, out.green, out.blue}), (std::array{c.out.red, c.out.green, c.out.blue}))
            << c.level;
    }
    const std::array<std::uint8_t, 7> source{255, 255, 255, 100, 100, 100, 200};
    std::array<std::uint8_t, 7> faded{};
    fadePixels(source, faded, false, 1);
    EXPECT_EQ(faded, (std::array<std::uint8_t, 7>{239, 223, 223, 93, 87, 87, 187}));
}

struct FadeTest : EngineTest {
    std::vector<std::pair<EngineTime, std::array<int, 3>>> presented;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        state.window.rendererReady = true;
        // A white view.
        auto video = std::make_unique<VdxVideo>(
            parseVdxFromVector("white", buildVdx({bitmapChunk(solidPicture(255), greyPalette())})));
        decodeVdx(*video, VdxDecodeBase{}, 0);
        video->decoded = true;
        state.viewVideo = std::move(video);
        RecordingBackend::onFrame = [this](PresentedFrame frame) {
            presented.push_back({FakeClock::now, {frame[0], frame[1], frame[2]}});
        };
    }
};

TEST_F(FadeTest, FadeOutOfAWhiteBandStepsEvery66Milliseconds) {
    const EngineTime start = FakeClock::now;
    fadeScreen(state, false);
    ASSERT_EQ(presented.size(), 17u);
    EXPECT_EQ(presented[0].second, (std::array{255, 255, 255}));
    EXPECT_EQ(presented[1].second, (std::array{239, 223, 223}));
    EXPECT_LT(presented[1].first - start - std::chrono::milliseconds(66), std::chrono::milliseconds(3));
    EXPECT_EQ(presented[8].second, (std::array{127, 0, 0}));
    EXPECT_LT(presented[8].first - start - std::chrono::milliseconds(528), std::chrono::milliseconds(3));
    EXPECT_EQ(presented[16].second, (std::array{0, 0, 0}));
    EXPECT_GE(presented[16].first - start, std::chrono::milliseconds(1056));
    EXPECT_FALSE(state.screen.fadeInProgress);
    EXPECT_TRUE(state.screen.fadeFrame.empty());
}

TEST_F(FadeTest, FadeInBringsRedUpFirstAndEndsWhite) {
    fadeIn(state);
    ASSERT_EQ(presented.size(), 17u);
    EXPECT_EQ(presented[0].second, (std::array{0, 0, 0}));
    EXPECT_EQ(presented[4].second, (std::array{255, 127, 63}));
    EXPECT_EQ(presented[16].second, (std::array{255, 255, 255}));
}

TEST_F(FadeTest, ClosingDuringAFadeEndsItAndTheOrdinaryPictureReturns) {
    Seams::quitAtPump = 5;
    fadeScreen(state, false);
    EXPECT_LT(presented.size(), 17u);
    EXPECT_FALSE(state.screen.fadeInProgress);
    EXPECT_TRUE(state.screen.fadeFrame.empty());
    state.window.quitRequested = false;
    presentFrame(state, true);
    EXPECT_EQ(presented.back().second, (std::array{255, 255, 255}));
}

TEST_F(FadeTest, BasementRampPresentsEighteenLevelsThenBlack) {
    fadeToBasement(state);
    std::vector<int> reds;
    for (const auto& shown : presented) reds.push_back(shown.second[0]);
    std::vector<int> expected;
    for (int i = 1; i <= 18; ++i) expected.push_back((18 - i) * 255 / 18);
    expected.push_back(0);  // the black band at full brightness
    EXPECT_EQ(reds, expected);
    EXPECT_EQ(expected.front(), 240);
    EXPECT_EQ(state.screen.fadeLevel, 255);
    EXPECT_TRUE(state.screen.blackScreen);
    EXPECT_EQ(Seams::sleeps, 18);
}

}  // namespace
}  // namespace tavrin
