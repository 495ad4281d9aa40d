#include "engine/presentation_frame.h"

#include <memory>
#include <numeric>

#include "engine_test_support.h"

namespace tavrin {
namespace {

using testing::EngineTest;

// A video whose frames are 640 pixels wide, `rows` high, each row filled with
// its row number (mod 251) so rows can be told apart.
std::unique_ptr<VdxVideo> videoOfRows(std::size_t rows, std::size_t frames = 1) {
    auto video = std::make_unique<VdxVideo>();
    for (std::size_t f = 0; f < frames; ++f) {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(rows * 1920);
        for (std::size_t r = 0; r < rows; ++r) {
            std::fill_n(bytes->begin() + r * 1920, 1920, static_cast<std::uint8_t>((r + f * 7) % 251));
        }
        video->rgbFrames.push_back(bytes);
    }
    return video;
}

std::uint8_t rowValue(PresentedFrame frame, std::size_t row) { return frame[row * 1920 + 5]; }

struct PresentationTest : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        state.screen.fadeFrame.clear();
        state.screen.blackScreen = false;
        state.screen.videoPlaying = false;
        state.screen.fadeLevel = 255;
    }
    void TearDown() override {
        SetUp();
        EngineTest::TearDown();
    }
};

TEST_F(PresentationTest, NoVideoOrNoFramesGivesAnEmptyView) {
    EXPECT_TRUE(currentPresentationFrame(state, nullptr, 0).empty());
    VdxVideo empty;
    EXPECT_TRUE(currentPresentationFrame(state, &empty, 3).empty());
}

TEST_F(PresentationTest, BandSizedFramesAreShownAsTheyAre) {
    auto video = videoOfRows(320, 3);
    const PresentedFrame frame = currentPresentationFrame(state, video.get(), 99);  // clamped to the last frame
    EXPECT_EQ(frame.data(), video->rgbFrames[2]->data());
    EXPECT_EQ(frame.size(), 614400u);
}

TEST_F(PresentationTest, FullScreenFramesShowRowsEightyToThreeNinetyNine) {
    auto video = videoOfRows(480);
    const PresentedFrame frame = currentPresentationFrame(state, video.get(), 0);
    ASSERT_EQ(frame.size(), 614400u);
    EXPECT_EQ(rowValue(frame, 0), 80);
    EXPECT_EQ(rowValue(frame, 319), 399 % 251);
}

TEST_F(PresentationTest, OtherHeightsAreCentred) {
    auto short240 = videoOfRows(240);
    PresentedFrame frame = currentPresentationFrame(state, short240.get(), 0);
    ASSERT_EQ(frame.size(), 614400u);
    EXPECT_EQ(rowValue(frame, 39), 0);  // black bar
    EXPECT_EQ(rowValue(frame, 40), 0);  // source row 0
    EXPECT_EQ(rowValue(frame, 41), 1);
    EXPECT_EQ(rowValue(frame, 279), 239);
    EXPECT_EQ(rowValue(frame, 280), 0);

    auto tall400 = videoOfRows(400);
    frame = currentPresentationFrame(state, tall400.get(), 0);
    EXPECT_EQ(rowValue(frame, 0), 40);
    EXPECT_EQ(rowValue(frame, 319), 359 % 251);

    auto odd = std::make_unique<VdxVideo>();
    odd->rgbFrames.push_back(std::make_shared<std::vector<std::uint8_t>>(1000, 0xAB));
    frame = currentPresentationFrame(state, odd.get(), 0);
    ASSERT_EQ(frame.size(), 614400u);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PresentationTest, FadeLevelScalesEveryByte) {
    auto video = std::make_unique<VdxVideo>();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(614400, 255);
    (*bytes)[1] = 1;
    video->rgbFrames.push_back(bytes);
    state.screen.fadeLevel = 128;
    const PresentedFrame frame = currentPresentationFrame(state, video.get(), 0);
    EXPECT_EQ(frame[0], 128);
    EXPECT_EQ(frame[1], 1);  // (128 + 127) / 255
    EXPECT_EQ((*bytes)[0], 255);  // the video's own frame is untouched
}

TEST_F(PresentationTest, FadeAndBlackScreenComeFirst) {
    auto video = videoOfRows(320);
    state.screen.blackScreen = true;
    PresentedFrame frame = currentPresentationFrame(state, video.get(), 0);
    ASSERT_EQ(frame.size(), 614400u);
    EXPECT_EQ(std::accumulate(frame.begin(), frame.end(), 0u), 0u);
    state.screen.videoPlaying = true;  // a script video is shown over the black screen
    EXPECT_EQ(currentPresentationFrame(state, video.get(), 0).data(), video->rgbFrames[0]->data());
    state.screen.fadeFrame.assign(614400, 9);
    state.screen.fadeLevel = 10;  // the faded picture is shown as it is
    frame = currentPresentationFrame(state, nullptr, 0);
    EXPECT_EQ(frame.data(), state.screen.fadeFrame.data());
}

TEST_F(PresentationTest, ScreenSnapshotOnlyForTheViewVideoAndNeverDuringAScriptVideo) {
    state.viewVideo = videoOfRows(320);
    state.screenValid = true;
    state.screenIndices.assign(307200, 0);
    state.screenRgb.assign(921600, 0);
    std::fill_n(state.screenRgb.begin() + 153600, 1920, 77);  // row 80
    PresentedFrame frame = currentPresentationFrame(state, state.viewVideo.get(), 0);
    EXPECT_EQ(frame.data(), state.screenRgb.data() + 153600);
    EXPECT_EQ(rowValue(frame, 0), 77);

    auto other = videoOfRows(320);
    EXPECT_EQ(currentPresentationFrame(state, other.get(), 0).data(), other->rgbFrames[0]->data());
    state.screen.videoPlaying = true;
    frame = currentPresentationFrame(state, state.viewVideo.get(), 0);
    EXPECT_EQ(frame.data(), state.viewVideo->rgbFrames[0]->data());
    state.screen.videoPlaying = false;
    state.screenIndices.resize(100);  // a screen not yet created
    frame = currentPresentationFrame(state, state.viewVideo.get(), 0);
    EXPECT_EQ(frame.data(), state.viewVideo->rgbFrames[0]->data());
}

}  // namespace
}  // namespace tavrin
