#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "video/vdx_archive.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Each test gets its own data root, so the process-wide caches (keyed by
// path) never carry one test's archive into another.
struct VdxArchive : ::testing::Test {
    testing::TempDir dir{"tavrin-vdxarchive"};
    fs::path savedRoot = getAssetRoot();
    std::mt19937 random{7};
    Bytes one, two, three;

    void SetUp() override {
        const testing::Palette palette = testing::randomPalette(random);
        one = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(8, 4, random), palette)});
        two = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(8, 8, random), palette),
                                 testing::repeatChunk()});
        three = testing::buildVdx({testing::bitmapChunk(testing::randomTwoColourPicture(4, 4, random), palette),
                                   testing::audioChunk(Bytes(10, 0x80))});
        testing::writeHvbPair(dir.path(), "FH",
                              testing::buildHvb({{"abcd.vdx", three},
                                                 {"ABC.VDX", two},
                                                 {"abc.vdx", one},
                                                 {"dup.vdx", two},
                                                 {"dup.bak", one},
                                                 {"plain", three}}));
        assetRootDir = dir.path();
    }
    void TearDown() override {
        assetRootDir = savedRoot;
    }
};

TEST_F(VdxArchive, FindsTheEntryByItsExactStem) {
    EXPECT_TRUE(matchesRlStem("abc", {"abc.vdx", 0, 0}));
    EXPECT_TRUE(matchesRlStem("abc", {"abc", 0, 0}));
    EXPECT_TRUE(matchesRlStem("abc", {"abc.x.y", 0, 0}));
    EXPECT_FALSE(matchesRlStem("abc", {"ABC.VDX", 0, 0}));
    EXPECT_FALSE(matchesRlStem("abc", {"abcd.vdx", 0, 0}));

    Result<VdxVideo> video = loadVdxFromArchive("FH", "abc");
    ASSERT_TRUE(video.ok()) << video.error();
    EXPECT_EQ(video->name, "abc");
    EXPECT_FALSE(video->decoded);
    EXPECT_EQ(Bytes(video->data.begin(), video->data.end()), one);
    EXPECT_TRUE(video->ownedBytes.empty());  // a view into the mapping
    EXPECT_TRUE(video->keepAlive != nullptr);
    EXPECT_EQ(video->chunks.size(), 1u);

    video = loadVdxFromArchive("FH", "dup");  // the first of two
    ASSERT_TRUE(video.ok());
    EXPECT_EQ(Bytes(video->data.begin(), video->data.end()), two);
    video = loadVdxFromArchive("FH", "ABC");
    ASSERT_TRUE(video.ok());
    EXPECT_EQ(Bytes(video->data.begin(), video->data.end()), two);
    video = loadVdxFromArchive("fh", "plain");  // the archive name is looked up case-tolerantly
    ASSERT_TRUE(video.ok()) << video.error();
    EXPECT_EQ(video.value().chunks.size(), 2u);

    video = loadVdxFromArchive("FH", "ab");
    ASSERT_FALSE(video.ok());
    EXPECT_EQ(video.error(), "VDX not found in RL: ab");
}

TEST_F(VdxArchive, ReadsEachIndexAndMapsEachArchiveOnce) {
    ASSERT_TRUE(loadVdxFromArchive("FH", "abc").ok());
    // With both files gone the cached index and mapping still serve.
    fs::remove(dir / "FH.RL");
    fs::remove(dir / "FH.HVB");
    Result<VdxVideo> video = loadVdxFromArchive("FH", "abcd");
    ASSERT_TRUE(video.ok()) << video.error();
    EXPECT_EQ(Bytes(video->data.begin(), video->data.end()), three);
}

TEST_F(VdxArchive, MissingFilesAreRetried) {
    testing::writeHvbPair(dir.path(), "GX", testing::buildHvb({{"a.vdx", one}}));
    fs::rename(dir / "GX.RL", dir / "GX.RL.away");
    Result<VdxVideo> video = loadVdxFromArchive("GX", "a");
    ASSERT_FALSE(video.ok());
    EXPECT_EQ(video.error(), "Failed to open RL file: " + (dir / "GX.RL").string());
    fs::rename(dir / "GX.RL.away", dir / "GX.RL");
    fs::rename(dir / "GX.HVB", dir / "GX.HVB.away");
    video = loadVdxFromArchive("GX", "a");
    ASSERT_FALSE(video.ok());
    EXPECT_EQ(video.error().rfind("Cannot open ", 0), 0u) << video.error();
    fs::rename(dir / "GX.HVB.away", dir / "GX.HVB");
    EXPECT_TRUE(loadVdxFromArchive("GX", "a").ok());
}

TEST_F(VdxArchive, EntriesMustLieInsideTheArchive) {
    const std::uint64_t size = one.size();
    testing::writeRlIndex(dir / "BX.RL", {{"end.vdx", size, 0}, {"over.vdx", 1, size}, {"far.vdx", size + 1, 0}});
    testing::writeFileBytes(dir / "BX.HVB", one);
    Result<VdxVideo> video = loadVdxFromArchive("BX", "end");
    ASSERT_TRUE(video.ok()) << video.error();
    EXPECT_TRUE(video->chunks.empty());
    video = loadVdxFromArchive("BX", "over");
    ASSERT_FALSE(video.ok());
    EXPECT_EQ(video.error(), "VDX entry exceeds HVB bounds: over");
    video = loadVdxFromArchive("BX", "far");
    EXPECT_EQ(video.error(), "VDX entry exceeds HVB bounds: far");
    EXPECT_TRUE(loadVdxFromArchive("BX", "end").ok());
}

TEST_F(VdxArchive, VideosOutliveTheirMappingOwnerInTheCache) {
    Result<VdxVideo> video = loadVdxFromArchive("FH", "abc");
    ASSERT_TRUE(video.ok());
    VdxVideo kept = std::move(video.value());
    fs::remove(dir / "FH.HVB");
    EXPECT_EQ(Bytes(kept.data.begin(), kept.data.end()), one);
}

TEST_F(VdxArchive, ConcurrentRequestsAllSucceed) {
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &ok] {
            for (int i = 0; i < 20; ++i) {
                const char* name = (t + i) % 2 ? "abc" : "abcd";
                Result<VdxVideo> video = loadVdxFromArchive("FH", name);
                ok[t] += video.ok() && !video->chunks.empty();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int count : ok) EXPECT_EQ(count, 20);
}

}  // namespace
}  // namespace tavrin
