#include "dungeon/megatexture_cache.h"

#include <limits>

#include "dungeon_test_support.h"

namespace tavrin {
namespace {

using testing::DungeonTest;

class MegatextureLookup : public DungeonTest {};

// Where a texel came from, written into the texel itself: tile in the red
// byte, column in green and blue, row in alpha.
struct TexelOrigin {
    int tile = -1;
    int column = -1;
    int row = -1;
    friend bool operator==(const TexelOrigin&, const TexelOrigin&) = default;
};

TexelOrigin originOf(std::uint32_t texel) {
    return {static_cast<int>(texel & 0xFF), static_cast<int>((texel >> 8) & 0xFFFF), static_cast<int>(texel >> 24)};
}

std::ostream& operator<<(std::ostream& out, const TexelOrigin& origin) {
    return out << "tile " << origin.tile << " column " << origin.column << " row " << origin.row;
}

MegatextureCache labelledCache(int tiles, int residentWidth, int residentHeight, int sourceWidth, int sourceHeight) {
    MegatextureCache cache;
    cache.residentWidth = residentWidth;
    cache.residentHeight = residentHeight;
    cache.sourceWidth = sourceWidth;
    cache.sourceHeight = sourceHeight;
    cache.tileCount = static_cast<std::uint64_t>(tiles);
    cache.bytesPerTile = static_cast<std::uint64_t>(residentWidth) * residentHeight * 4;
    cache.bytes.resize(cache.tileCount * cache.bytesPerTile);
    std::uint8_t* out = cache.bytes.data();
    for (int t = 0; t < tiles; ++t) {
        for (int r = 0; r < residentHeight; ++r) {
            for (int c = 0; c < residentWidth; ++c) {
                *out++ = static_cast<std::uint8_t>(t);
                *out++ = static_cast<std::uint8_t>(c & 0xFF);
                *out++ = static_cast<std::uint8_t>(c >> 8);
                *out++ = static_cast<std::uint8_t>(r);
            }
        }
    }
    return cache;
}

MapEdge stripFace(int offset, int width, int dirFlag) {
    MapEdge edge;
    edge.offset = offset;
    edge.width = width;
    edge.dirFlag = dirFlag;
    edge.side = dirFlag > 0 ? 0 : 2;
    return edge;
}

TEST_F(MegatextureLookup, NothingLoadedGivesZeroForEveryFace) {
    analyzeMapEdges(basementMap);
    EXPECT_FALSE(megatextureLoaded);
    EXPECT_EQ(megatextureCache.tileCount, 0u);
    for (const MapEdge& edge : mapEdges) {
        ASSERT_EQ(sampleMegatexture(edge.x, edge.y, edge.side, 0.5f, 0.5f), 0u);
        ASSERT_EQ(sampleEdgeTexel(&edge, 0.0f, 1.0f), 0u);
    }
}

TEST_F(MegatextureLookup, TexelsAreFoundByStripColumnTileAndRow) {
    installMegatexture(labelledCache(3, 1024, 8, 1024, 8));
    struct Case {
        const char* what;
        MapEdge edge;
        float u;
        float v;
        TexelOrigin expected;
    };
    const Case cases[] = {
        {"width 342 at offset 1024, u 1: strip column 1365", stripFace(1024, 342, 1), 1.0f, 0.0f, {1, 341, 0}},
        {"the face's start", stripFace(1024, 342, 1), 0.0f, 0.0f, {1, 0, 0}},
        {"v 1 is the last row", stripFace(0, 341, 1), 0.0f, 1.0f, {0, 0, 7}},
        {"v 0.5 truncates to row 3", stripFace(0, 341, 1), 0.0f, 0.5f, {0, 0, 3}},
        {"u 0.5 of width 341: column 170", stripFace(0, 341, 1), 0.5f, 0.0f, {0, 170, 0}},
        {"u and v past the ends are clamped", stripFace(2048, 342, 1), 7.0f, -3.0f, {2, 341, 0}},
        {"a face crossing a tile boundary", stripFace(900, 342, 1), 0.5f, 0.0f, {1, 46, 0}},
        {"width 0 counts as 1", stripFace(5, 0, 1), 0.9f, 0.0f, {0, 5, 0}},
    };
    for (const Case& c : cases) {
        const MapEdge edge = c.edge;
        EXPECT_EQ(originOf(sampleEdgeTexel(&edge, c.u, c.v)), c.expected) << c.what;
    }
}

TEST_F(MegatextureLookup, FacesAgainstTheWorldAxisReadMirrored) {
    installMegatexture(labelledCache(2, 1024, 4, 1024, 4));
    const MapEdge forward = stripFace(1024, 342, 1);
    const MapEdge backward = stripFace(1024, 342, -1);
    for (float u : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        EXPECT_EQ(sampleEdgeTexel(&backward, u, 0.0f), sampleEdgeTexel(&forward, 1.0f - u, 0.0f)) << u;
    }
    EXPECT_EQ(originOf(sampleEdgeTexel(&backward, 0.25f, 0.0f)), (TexelOrigin{1, 255, 0}));
    EXPECT_EQ(originOf(sampleEdgeTexel(&backward, 0.0f, 0.0f)), (TexelOrigin{1, 341, 0}));
}

TEST_F(MegatextureLookup, ResidentTilesNarrowerThanTheSourceScaleTheColumn) {
    // 1024-column source tiles kept as 256 columns: strip column 1365 is
    // resident column 341.25, so tile 1, column 85.
    installMegatexture(labelledCache(2, 256, 4, 1024, 16));
    const MapEdge edge = stripFace(1024, 342, 1);
    EXPECT_EQ(originOf(sampleEdgeTexel(&edge, 1.0f, 1.0f)), (TexelOrigin{1, 85, 3}));
    EXPECT_EQ(originOf(sampleEdgeTexel(&edge, 0.0f, 0.0f)), (TexelOrigin{1, 0, 0}));
}

TEST_F(MegatextureLookup, EveryMissGivesZero) {
    const MapEdge pastTheLastTile = stripFace(2048, 342, 1);
    const MapEdge inside = stripFace(0, 342, 1);

    installMegatexture(labelledCache(2, 1024, 4, 1024, 4));
    EXPECT_EQ(sampleEdgeTexel(&pastTheLastTile, 0.5f, 0.5f), 0u) << "strip column past the last tile";
    EXPECT_EQ(sampleEdgeTexel(nullptr, 0.5f, 0.5f), 0u) << "no face";
    EXPECT_NE(sampleEdgeTexel(&inside, 0.5f, 0.5f), 0u) << "the fixture's texels are not 0";
    EXPECT_EQ(sampleMegatexture(0, 0, 0, 0.5f, 0.5f), 0u) << "face not in the (empty) list";

    megatextureLoaded = false;
    EXPECT_EQ(sampleEdgeTexel(&inside, 0.5f, 0.5f), 0u) << "flag clear";

    MegatextureCache empty = labelledCache(0, 1024, 4, 1024, 4);
    installMegatexture(std::move(empty));
    EXPECT_EQ(sampleEdgeTexel(&inside, 0.5f, 0.5f), 0u) << "no tiles";

    MegatextureCache noWidth = labelledCache(2, 1024, 4, 1024, 4);
    noWidth.residentWidth = 0;
    installMegatexture(std::move(noWidth));
    EXPECT_EQ(sampleEdgeTexel(&inside, 0.5f, 0.5f), 0u) << "resident width 0";
}

TEST_F(MegatextureLookup, NotANumberReadsTheFaceStartAndTopRow) {
    installMegatexture(labelledCache(1, 1024, 4, 1024, 4));
    const MapEdge edge = stripFace(10, 342, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(originOf(sampleEdgeTexel(&edge, nan, nan)), (TexelOrigin{0, 10, 0}));
}

TEST_F(MegatextureLookup, TheFaceLookupGoesThroughTheMazeFaces) {
    analyzeMapEdges(basementMap);
    const int tiles = (edgeStripLength + 1023) / 1024;
    installMegatexture(labelledCache(tiles, 1024, 2, 1024, 2));
    for (const MapEdge& edge : mapEdges) {
        const int expectedColumn = edge.dirFlag > 0 ? edge.offset : edge.offset + edge.width - 1;
        ASSERT_EQ(originOf(sampleMegatexture(edge.x, edge.y, edge.side, 0.0f, 0.0f)),
                  (TexelOrigin{(expectedColumn / 1024) & 0xFF, expectedColumn % 1024, 0}))
            << edge.x << "," << edge.y << " side " << edge.side;
    }
    EXPECT_EQ(sampleMegatexture(29, 107, 0, 0.5f, 0.5f), 0u) << "no such face";
}

TEST_F(MegatextureLookup, ResidentTilesAreAddressedByIndex) {
    installMegatexture(labelledCache(3, 8, 2, 8, 2));
    EXPECT_EQ(mtxResidentTile(0), megatextureCache.bytes.data());
    EXPECT_EQ(mtxResidentTile(2), megatextureCache.bytes.data() + 2 * 8 * 2 * 4);
    EXPECT_EQ(mtxResidentTile(2)[0], 2);
}

}  // namespace
}  // namespace tavrin
