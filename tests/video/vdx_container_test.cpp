#include <gtest/gtest.h>

#include "core/log.h"
#include "support/vdx_writer.h"
#include "video/vdx.h"

namespace tavrin {
namespace {

using testing::Bytes;

std::size_t countLogLines(const std::string& needle) {
    std::size_t n = 0;
    for (const std::string& line : logSnapshot()) n += line.find(needle) != std::string::npos;
    return n;
}

TEST(ParseVdx, ReadsHeaderAndChunkIndex) {
    Bytes file = testing::vdxHeader(0x9267, 15, {0xA, 0xB, 0xC, 0xD});
    const Bytes c1 = testing::rawChunk(0x20, 0x77, 3, 0x0F, 4, {1, 2, 3});
    const Bytes c2 = testing::rawChunk(0x10, 0x00, 0, 0x00, 0, {});
    const Bytes c3 = testing::rawChunk(0x80, 0x00, 2, 0x11, 0x22, {9, 8});
    for (const Bytes* c : {&c1, &c2, &c3}) file.insert(file.end(), c->begin(), c->end());
    file.insert(file.end(), {1, 2, 3, 4});  // four stray bytes after the last chunk

    const VdxVideo video = parseVdxFromSpan("room.take.VDX", file);
    EXPECT_EQ(video.name, "room.take");
    EXPECT_EQ(video.identifier, 0x9267);
    EXPECT_EQ(video.headerExtra, (std::array<std::uint8_t, 4>{0xA, 0xB, 0xC, 0xD}));
    EXPECT_EQ(video.fps, 15);
    ASSERT_EQ(video.chunks.size(), 3u);
    EXPECT_EQ(video.chunks[0].type, 0x20);
    EXPECT_TRUE(video.chunks[0].isCompressed());
    EXPECT_EQ(video.chunks[0].lengthMask, 0x0F);
    EXPECT_EQ(video.chunks[0].lengthBits, 4);
    EXPECT_EQ(Bytes(video.chunks[0].payload.begin(), video.chunks[0].payload.end()), (Bytes{1, 2, 3}));
    EXPECT_EQ(video.chunks[1].type, 0x10);
    EXPECT_FALSE(isCompressed(video.chunks[1]));
    EXPECT_EQ(video.chunks[2].dataSize, 2u);
    EXPECT_EQ(video.chunks[2].lengthBits, 0x22);
    EXPECT_EQ(video.ownedBytes, file);
    EXPECT_EQ(video.data.data(), video.ownedBytes.data());
    EXPECT_EQ(video.width, 0);
    EXPECT_FALSE(video.decoded);
}

TEST(ParseVdx, ShortAndTruncatedFiles) {
    const std::size_t before7 = countLogLines("index seven ");
    const VdxVideo seven = parseVdxFromVector("seven", Bytes{1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(seven.identifier, 0);
    EXPECT_EQ(seven.fps, 0);
    EXPECT_TRUE(seven.chunks.empty());
    EXPECT_EQ(countLogLines("index seven "), before7);  // no line for a headerless file

    const VdxVideo eight = parseVdxFromVector("eight", testing::vdxHeader(0x1234, 12));
    EXPECT_EQ(eight.identifier, 0x1234);
    EXPECT_TRUE(eight.chunks.empty());
    EXPECT_EQ(countLogLines("index eight bytes=8 id=0x1234 header-rate=12 chunks=0"), 1u);

    // The second chunk's size runs one byte past the end: it and the rest are absent.
    Bytes file = testing::vdxHeader();
    const Bytes ok = testing::rawChunk(0x00, 0, 1, 0, 0, {5});
    const Bytes cut = testing::rawChunk(0x20, 0, 4, 0, 0, {1, 2, 3});
    file.insert(file.end(), ok.begin(), ok.end());
    file.insert(file.end(), cut.begin(), cut.end());
    const VdxVideo truncated = parseVdxFromVector("cut", file);
    EXPECT_EQ(truncated.chunks.size(), 1u);
    EXPECT_EQ(countLogLines("index cut bytes=" + std::to_string(file.size()) + " id=0x9267 header-rate=15 chunks=1"), 1u);

    // A size near 2^32 cannot wrap around.
    Bytes huge = testing::vdxHeader();
    const Bytes big = testing::rawChunk(0x20, 0, 0xFFFFFFF8u, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    huge.insert(huge.end(), big.begin(), big.end());
    EXPECT_TRUE(parseVdxFromVector("huge", huge).chunks.empty());
}

TEST(VdxStemName, DropsOnlyTheFileNamesLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"FH.VDX", "FH"},           {"noext", "noext"},
        {"a.b.vdx", "a.b"},         {"dir.v2/clip", "dir.v2/clip"},
        {"dir.v2\\clip", "dir.v2\\clip"}, {"dir.v2/clip.vdx", "dir.v2/clip"},
        {".hidden", ""},            {"", ""},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(vdxStemName(name), stem) << name;
}

TEST(ParseVdx, MovingKeepsPayloadsReadable) {
    Bytes file = testing::vdxHeader();
    const Bytes chunk = testing::rawChunk(0x80, 0, 4, 0, 0, {10, 20, 30, 40});
    file.insert(file.end(), chunk.begin(), chunk.end());
    VdxVideo moved;
    {
        VdxVideo source = parseVdxFromVector("m", std::move(file));
        moved = std::move(source);
    }
    ASSERT_EQ(moved.chunks.size(), 1u);
    EXPECT_EQ(Bytes(moved.chunks[0].payload.begin(), moved.chunks[0].payload.end()), (Bytes{10, 20, 30, 40}));
}

TEST(ParseVdx, ArchiveViewsAreNotCopied) {
    auto storage = std::make_shared<Bytes>(testing::buildVdx({testing::audioChunk({1, 2, 3})}));
    std::shared_ptr<const std::uint8_t> owner(storage, storage->data());
    const std::span<const std::uint8_t> view(storage->data(), storage->size());
    const VdxVideo video = parseVdxInArchive("A.VDX", view, owner);
    storage.reset();
    EXPECT_TRUE(video.ownedBytes.empty());
    EXPECT_EQ(video.data.data(), view.data());
    EXPECT_EQ(video.keepAlive.get(), view.data());
    ASSERT_EQ(video.chunks.size(), 1u);
    EXPECT_EQ(video.chunks[0].payload[2], 3);
}

}  // namespace
}  // namespace tavrin
