#include "engine/current_video.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "core/asset_root.h"
#include "engine_test_support.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "video/vdx_archive.h"

namespace tavrin {
namespace {

using testing::Bytes;

// The current video lives in the engine's view slot and is loaded from the
// archive named by the engine's room.
struct CurrentVideo : testing::EngineTest {
    testing::TempDir dir{"tavrin-currentvideo"};
    std::filesystem::path savedRoot = getAssetRoot();

    void SetUp() override {
        EngineTest::SetUp();
        std::mt19937 random{11};
        const testing::Palette palette = testing::randomPalette(random);
        const Bytes one = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(8, 4, random), palette)});
        const Bytes two = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(8, 8, random), palette),
                                             testing::repeatChunk()});
        testing::writeHvbPair(dir.path(), "FH", testing::buildHvb({{"ABC.VDX", two}, {"abc.vdx", one}}));
        testing::writeHvbPair(dir.path(), "GR", testing::buildHvb({{"abc.vdx", two}}));
        assetRootDir = dir.path();
    }
    void TearDown() override {
        assetRootDir = savedRoot;
        EngineTest::TearDown();
    }
};

TEST_F(CurrentVideo, IsKeptUntilAnotherIsAsked) {
    state.room = "FH";
    VdxVideo& first = getOrLoadCurrentVdx(state, "abc");
    EXPECT_EQ(state.viewVideo.get(), &first);
    EXPECT_EQ(first.rgbFrames.size(), 1u);  // decoded
    EXPECT_EQ(&getOrLoadCurrentVdx(state, "abc"), &first);
    VdxVideo& second = getOrLoadCurrentVdx(state, "ABC");
    EXPECT_EQ(second.name, "ABC");
    EXPECT_EQ(second.rgbFrames.size(), 2u);
    EXPECT_EQ(state.viewVideo.get(), &second);
    // A failing load still frees the video before it.
    EXPECT_THROW(getOrLoadCurrentVdx(state, "none"), std::runtime_error);
    EXPECT_EQ(state.viewVideo, nullptr);
    getOrLoadCurrentVdx(state, "abc");
    releaseCurrentVdx(state, "other");
    EXPECT_NE(state.viewVideo, nullptr);
    releaseCurrentVdx(state, "abc");
    EXPECT_EQ(state.viewVideo, nullptr);
}

TEST_F(CurrentVideo, LoadsFromTheArchiveOfTheEnginesRoom) {
    state.room = "GR";
    EXPECT_EQ(getOrLoadCurrentVdx(state, "abc").rgbFrames.size(), 2u);
    state.room = "NONE";
    try {
        getOrLoadCurrentVdx(state, "other");
        FAIL() << "a room without an archive gave a video";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("NONE.RL"), std::string::npos) << error.what();
    }
}

TEST_F(CurrentVideo, ALetGoVideoKeepsNoFramesSpeechOrBytes) {
    // Loaded from the archive and not decoded: it views the mapped archive.
    Result<VdxVideo> loaded = loadVdxFromArchive("FH", "ABC");
    ASSERT_TRUE(loaded) << loaded.error();
    VdxVideo& video = loaded.value();
    video.rgbFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(12, 1));
    video.indexFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(4, 1));
    video.pcm.assign(100, 0x80);
    ASSERT_FALSE(video.chunks.empty());
    ASSERT_FALSE(video.data.empty());
    ASSERT_NE(video.keepAlive, nullptr);
    releaseVdxVideo(video);
    EXPECT_TRUE(video.rgbFrames.empty());
    EXPECT_TRUE(video.indexFrames.empty());
    EXPECT_TRUE(video.pcm.empty());
    EXPECT_TRUE(video.chunks.empty());
    EXPECT_TRUE(video.ownedBytes.empty());
    EXPECT_TRUE(video.data.empty());
    EXPECT_EQ(video.keepAlive, nullptr);
}

}  // namespace
}  // namespace tavrin
