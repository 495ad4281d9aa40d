#include <gtest/gtest.h>

#include <stdexcept>

#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "video/hvb_archive.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::TempDir;

std::string openError(const std::string& rl) {
    try {
        openHvbArchive(rl);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(OpenHvbArchive, ParsesEveryEntryAsAViewIntoOneMapping) {
    TempDir dir;
    std::mt19937 random(1);
    const auto picture = testing::randomTwoColourPicture(8, 4, random);
    const auto palette = testing::randomPalette(random);
    const testing::HvbArchive archive = testing::buildHvb({
        {"first.vdx", testing::buildVdx({testing::bitmapChunk(picture, palette, true)})},
        {"notvdx.xmi", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 9, 1, 2}},
        {"second.vdx", testing::buildVdx({testing::audioChunk({1, 2})}, 12)},
    });
    const auto rl = testing::writeHvbPair(dir.path(), "ROOM", archive);

    std::vector<VdxVideo> videos = openHvbArchive(rl.string());
    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(videos[0].name, "first");
    EXPECT_EQ(videos[1].name, "notvdx");
    EXPECT_EQ(videos[2].name, "second");
    EXPECT_EQ(videos[0].identifier, 0x9267);
    EXPECT_EQ(videos[1].identifier, 'F' | 'O' << 8);
    EXPECT_EQ(videos[2].fps, 12);
    EXPECT_TRUE(videos[0].ownedBytes.empty());
    EXPECT_EQ(videos[0].keepAlive, videos[2].keepAlive);  // one mapping
    EXPECT_EQ(videos[2].data.data(), videos[0].keepAlive.get() + archive.index[2].offset);

    // The mapping outlives the files and the other videos.
    std::filesystem::remove_all(dir.path());
    VdxVideo kept = std::move(videos[0]);
    videos.clear();
    decodeVdxFrames(kept);
    EXPECT_EQ(*kept.indexFrames[0], picture.indices);
}

TEST(OpenHvbArchive, BoundsAndErrors) {
    TempDir dir;
    testing::writeFileBytes(dir / "A.HVB", Bytes(10, 0));
    testing::writeRlIndex(dir / "A.RL", {{"edge", 10, 0}});
    EXPECT_EQ(openError((dir / "A.RL").string()), "");
    EXPECT_EQ(openHvbArchive((dir / "A.RL").string())[0].chunks.size(), 0u);

    testing::writeRlIndex(dir / "B.RL", {{"ok", 0, 10}, {"past", 10, 1}});
    testing::writeFileBytes(dir / "B.HVB", Bytes(10, 0));
    EXPECT_EQ(openError((dir / "B.RL").string()), "Entry extends beyond file size for: past");

    testing::writeRlIndex(dir / "C.RL", {{"late", 11, 0}});
    testing::writeFileBytes(dir / "C.HVB", Bytes(10, 0));
    EXPECT_EQ(openError((dir / "C.RL").string()), "Entry extends beyond file size for: late");

    testing::writeRlIndex(dir / "D.RL", {{"huge", 1, 0xFFFFFFFFu}});
    testing::writeFileBytes(dir / "D.HVB", Bytes(10, 0));
    EXPECT_EQ(openError((dir / "D.RL").string()), "Entry extends beyond file size for: huge");

    // An empty index never opens the archive.
    testing::writeRlIndex(dir / "E.RL", {});
    EXPECT_TRUE(openHvbArchive((dir / "E.RL").string()).empty());

    testing::writeRlIndex(dir / "F.RL", {{"x", 0, 1}});
    EXPECT_EQ(openError((dir / "F.RL").string()), "Cannot open " + (dir / "F.HVB").string());
    EXPECT_EQ(openError((dir / "none.RL").string()), "Failed to open RL file: " + (dir / "none.RL").string());
}

TEST(HvbPathForRl, ReplacesOnlyTheFileNamesExtension) {
    EXPECT_EQ(hvbPathForRl("FH.RL"), "FH.HVB");
    EXPECT_EQ(hvbPathForRl("data.v1/FH"), "data.v1/FH.HVB");
    EXPECT_EQ(hvbPathForRl("data.v1/FH.RL"), "data.v1/FH.HVB");
    EXPECT_EQ(hvbPathForRl("a.b.RL"), "a.b.HVB");
}

}  // namespace
}  // namespace tavrin
