#include "tools/megatexture/stone_texture.h"
#include "tools/megatexture/stone_painter.h"

#include <cmath>
#include <limits>
#include <vector>

#include "megatexture_test_support.h"

namespace tavrin {
namespace {

TEST(StoneParams, LimitsAreAppliedBeforeUse) {
    struct Case {
        const char* what;
        TileGenParams in;
        TileGenParams expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"defaults stay", {}, {}},
        {"octaves 0 becomes 1", {12345, 0.005f, 0.3f, 0, 1.7f, 2.0f, 0.4f}, {12345, 0.005f, 0.3f, 1, 1.7f, 2.0f, 0.4f}},
        {"negative octaves become 1", {1, 0.005f, 0.3f, -7, 1.7f, 2.0f, 0.4f}, {1, 0.005f, 0.3f, 1, 1.7f, 2.0f, 0.4f}},
        {"negative mortar level becomes 0", {1, 0.005f, -0.5f, 2, 1.7f, 2.0f, 0.4f}, {1, 0.005f, 0.0f, 2, 1.7f, 2.0f, 0.4f}},
        {"mortar level above 1 becomes 1", {1, 0.005f, 3.0f, 2, 1.7f, 2.0f, 0.4f}, {1, 0.005f, 1.0f, 2, 1.7f, 2.0f, 0.4f}},
        {"mortar width 0 becomes 0.0005", {1, 0.0f, 0.3f, 2, 1.7f, 2.0f, 0.4f}, {1, 0.0005f, 0.3f, 2, 1.7f, 2.0f, 0.4f}},
        {"frequencies at least 0.001", {1, 0.005f, 0.3f, 2, -1.0f, 0.0f, 0.4f}, {1, 0.005f, 0.3f, 2, 0.001f, 0.001f, 0.4f}},
        {"negative warp becomes 0", {1, 0.005f, 0.3f, 2, 1.7f, 2.0f, -2.0f}, {1, 0.005f, 0.3f, 2, 1.7f, 2.0f, 0.0f}},
        {"not-a-number takes the lower limit", {1, nan, nan, 2, nan, nan, nan}, {1, 0.0005f, 0.0f, 2, 0.001f, 0.001f, 0.0f}},
        {"seed is kept as it is", {0xFFFFFFFFu, 0.005f, 0.3f, 2, 1.7f, 2.0f, 0.4f}, {0xFFFFFFFFu, 0.005f, 0.3f, 2, 1.7f, 2.0f, 0.4f}},
    };
    for (const Case& c : cases) {
        const TileGenParams p = sanitizeTileParams(c.in);
        EXPECT_EQ(p.seed, c.expected.seed) << c.what;
        EXPECT_EQ(p.mortarWidth, c.expected.mortarWidth) << c.what;
        EXPECT_EQ(p.mortarLevel, c.expected.mortarLevel) << c.what;
        EXPECT_EQ(p.octaves, c.expected.octaves) << c.what;
        EXPECT_EQ(p.warpFrequency, c.expected.warpFrequency) << c.what;
        EXPECT_EQ(p.cellFrequency, c.expected.cellFrequency) << c.what;
        EXPECT_EQ(p.warpAmount, c.expected.warpAmount) << c.what;
    }
}

// Expected values worked out apart from this code, from the formulas in
// double precision.
TEST(StoneNoise, HashIsTheMurmurFinaliserOfTheMixedLatticePoint) {
    EXPECT_EQ(hashCell(0, 0, 0), 0u);
    EXPECT_EQ(hashCell(1, 0, 0), 1738713326u);
    EXPECT_EQ(hashCell(0, 1, 0), 1728272531u);
    EXPECT_EQ(hashCell(-1, 2, 12345), 231704489u);
    EXPECT_EQ(hashCell(7, -3, 0xDEADBEEFu), 1148308401u);
}

TEST(StoneNoise, SmoothstepsClampAndEase) {
    struct Case {
        float x;
        float expected;
    };
    for (const Case c : {Case{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {4.0f, 1.0f}}) {
        EXPECT_FLOAT_EQ(smoothstep01(c.x), c.expected) << c.x;
    }
    EXPECT_FLOAT_EQ(smoothstepRange(2.0f, 4.0f, 3.0f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstepRange(2.0f, 4.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(smoothstepRange(2.0f, 4.0f, 5.0f), 1.0f);
}

TEST(StoneNoise, GradientWorleyAndFbmFollowTheirFormulas) {
    EXPECT_NEAR(gradientNoise(0.25f, 0.75f, 12345), 0.14203844653649111, 1e-5);
    EXPECT_NEAR(gradientNoise(31.6f, 17.9f, 7), 0.37436727742858644, 1e-5);
    EXPECT_NEAR(gradientNoise(-1.3f, 2.2f, 0), 0.10156893620538532, 1e-5);
    EXPECT_NEAR(fbmNoise(31.1f, 17.3f, 2, 12345), -0.0522887649810632, 1e-5);
    EXPECT_NEAR(fbmNoise(3.3f, 4.4f, 3, 1), -0.2179639932778385, 1e-5);
    // Gradient noise is 0 on every lattice point.
    EXPECT_FLOAT_EQ(gradientNoise(3.0f, -2.0f, 99), 0.0f);
    // The gradient's angle comes from the hash: hash 0 points along x.
    EXPECT_FLOAT_EQ(gradientDot(0, 0, 0, 0.75f, 0.5f), 0.75f);

    const WorleyDistances a = worleyDistances(0.3f, 0.7f, 2.0f, 12345u * 59167u + 123u);
    EXPECT_NEAR(a.f1, 0.39600327045738926, 1e-5);
    EXPECT_NEAR(a.f2, 0.9540485957405954, 1e-5);
    const WorleyDistances b = worleyDistances(-0.2f, 1.9f, 3.5f, 99);
    EXPECT_NEAR(b.f1, 0.3560323878276331, 1e-5);
    EXPECT_NEAR(b.f2, 0.725331018514856, 1e-5);
}

float maskAtColumn(int x, int y, const TileGenParams& p) {
    return stoneMortarMask((static_cast<float>(x) + 0.5f) / 1024.0f * 3.0f, (static_cast<float>(y) + 0.5f) / 1024.0f,
                           sanitizeTileParams(p));
}

TEST(StoneNoise, MortarMaskFollowsTheWarpedCells) {
    const TileGenParams p;
    struct Case {
        int x;
        double expected;
    };
    // Along row 300 of the default parameters: mostly stone, a few mortar
    // lines crossing.
    for (const Case c : {Case{0, 0.0}, Case{156, 0.7591033897966614}, Case{772, 0.08291068064386212},
                         Case{911, 0.9306234323771825}}) {
        EXPECT_NEAR(maskAtColumn(c.x, 300, p), c.expected, 3e-3) << c.x;
    }
    TileGenParams plain;
    plain.warpAmount = 0.0f;
    EXPECT_NEAR(maskAtColumn(175, 300, plain), 0.40854107181627686, 3e-3);
    EXPECT_NEAR(maskAtColumn(552, 300, plain), 0.14827822369225332, 3e-3);
}

TEST(StoneNoise, WithoutWarpTheWarpNoiseIsNotEvaluated) {
    TileGenParams plain;
    plain.warpAmount = 0.0f;
    TileGenParams otherWarpNoise = plain;
    otherWarpNoise.octaves = 7;
    otherWarpNoise.warpFrequency = 13.0f;
    TileGenParams warped;
    int differing = 0;
    for (int x = 0; x < 2048; x += 3) {
        ASSERT_EQ(maskAtColumn(x, 400, plain), maskAtColumn(x, 400, otherWarpNoise)) << x;
        if (maskAtColumn(x, 400, plain) != maskAtColumn(x, 400, warped)) ++differing;
    }
    EXPECT_GT(differing, 0) << "the warp moves the mortar";
}

TEST(StoneCorners, ShadeIsDarkestAtTheCornerAndMidHeight) {
    struct Case {
        const char* what;
        float position;
        float height;
        bool atStart;
        bool atEnd;
        float expected;
    };
    const Case cases[] = {
        {"no corner", 0.0f, 0.5f, false, false, 1.0f},
        {"start corner at mid-height", 0.0f, 0.5f, true, false, 0.3f},
        {"end corner at mid-height", 1.0f, 0.5f, false, true, 0.3f},
        {"a quarter of the face away", 0.25f, 0.5f, true, false, 1.0f},
        {"0.1 from mid-height: k 0.75", 0.0f, 0.6f, true, false, 1.0f - 0.75f * 0.7f},
        {"0.2 and more from mid-height: k 0.5", 0.0f, 0.95f, true, false, 0.65f},
        {"both corners on a narrow face add up", 0.5f, 0.5f, true, true, 1.0f},
        {"both corners at the start", 0.0f, 0.5f, true, true, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(cornerOcclusion(c.position, c.height, c.atStart, c.atEnd), c.expected, 1e-6) << c.what;
    }
    EXPECT_FLOAT_EQ(cornerShade(1.0f, 0.0f), 0.7f);
    EXPECT_FLOAT_EQ(cornerShade(0.5f, 0.125f), 0.5f * 0.5f * 0.7f);
}

TEST(StoneTexels, StoneMortarAndCornerShadeComposeAsOverlay) {
    const TileGenParams p = sanitizeTileParams({});
    // A stone texel away from mortar and corners is transparent black.
    ASSERT_EQ(maskAtColumn(0, 300, p), 0.0f);
    EXPECT_EQ(stoneTexel(0, 300, p, 0.5f, false, false), 0u);
    // The first column of a face with a start corner, row 512, away from
    // mortar: black at alpha round(0.5 * 0.7 * 255) = 89.
    ASSERT_EQ(maskAtColumn(0, 512, p), 0.0f);
    EXPECT_EQ(stoneTexel(0, 512, p, 0.0f, true, false), 89u << 24);

    // A texel fully in the mortar is the mortar grey, opaque.
    int pureColumn = -1;
    for (int x = 0; x < 4096 && pureColumn < 0; ++x) {
        if (maskAtColumn(x, 300, p) == 1.0f) pureColumn = x;
    }
    ASSERT_GE(pureColumn, 0) << "no pure mortar texel in the row";
    const std::uint32_t grey = static_cast<std::uint32_t>(std::round(0.3f * 255.0f));
    EXPECT_EQ(stoneTexel(pureColumn, 300, p, 0.5f, false, false), grey | grey << 8 | grey << 16 | 255u << 24);
    // Mortar over a shaded corner: alpha is 0.5 d (1 - m) + m and the grey
    // is the mortar's share of it. Worked out apart from this code: m at
    // column 156 of row 300 is 0.75910 (the mask test above, in double
    // precision); row 300 is h = 0.293, b = |h - 0.5| x 2 = 0.414, past 0.4,
    // so k = 0.5 and d = 0.5 x 0.7 = 0.35; alpha = 0.175 + 0.825 m = 0.80126,
    // A = 204.32; grey = 0.3 m / alpha = 0.28422, R = G = B = 72.48. The
    // mask in float may differ from it by 0.003, which moves these by less
    // than one step.
    const float m = maskAtColumn(156, 300, p);
    ASSERT_GT(m, 0.5f);
    ASSERT_LT(m, 1.0f);
    const std::uint32_t shaded = stoneTexel(156, 300, p, 0.0f, true, false);
    const std::uint32_t red = shaded & 0xFFu;
    EXPECT_EQ((shaded >> 8) & 0xFFu, red);
    EXPECT_EQ((shaded >> 16) & 0xFFu, red);
    EXPECT_NEAR(red, 72.48, 1.0);
    EXPECT_NEAR(shaded >> 24, 204.32, 1.0);
}

TEST(StoneTexels, PackingFollowsTheOverlayRule) {
    // alpha = 0.5 d (1 - m) + m, grey = level m / alpha, both times 255 and
    // rounded half away from zero; nothing below alpha 1/255.
    struct Case {
        const char* what;
        float m, d, level;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"no mortar, no shade", 0.0f, 0.0f, 0.3f, 0u},
        // alpha 0.0025, under 1/255 = 0.0039.
        {"shade too faint", 0.0f, 0.005f, 0.3f, 0u},
        // alpha 0.005: A = round(1.275) = 1, grey 0.
        {"faintest shade", 0.0f, 0.01f, 0.3f, 1u << 24},
        // alpha 0.5: A = round(127.5) = 128, grey 0.
        {"full shade alone is half black", 0.0f, 1.0f, 0.3f, 128u << 24},
        // alpha 1 whatever d: grey 0.3, round(76.5) = 77.
        {"pure mortar over shade", 1.0f, 0.7f, 0.3f, 77u | 77u << 8 | 77u << 16 | 255u << 24},
        // alpha 0.125 + 0.5 = 0.625: A = round(159.375) = 159;
        // grey 0.15 / 0.625 = 0.24: round(61.2) = 61.
        {"half mortar, half shade", 0.5f, 0.5f, 0.3f, 61u | 61u << 8 | 61u << 16 | 159u << 24},
        // alpha 0.375 + 0.25 = 0.625: A = 159; grey 0.2 / 0.625 = 0.32: round(81.6) = 82.
        {"quarter mortar, full shade", 0.25f, 1.0f, 0.8f, 82u | 82u << 8 | 82u << 16 | 159u << 24},
        // alpha 0.5: A = 128; grey 1 x 0.5 / 0.5 = 1: 255.
        {"half mortar at full level", 0.5f, 0.0f, 1.0f, 255u | 255u << 8 | 255u << 16 | 128u << 24},
        {"black mortar", 1.0f, 0.0f, 0.0f, 255u << 24},
    };
    for (const Case& c : cases) EXPECT_EQ(packStoneTexel(c.m, c.d, c.level), c.expected) << c.what;
}

TEST(StoneTexels, ThePainterGivesThePlainTexelsBitForBit) {
    const TileGenParams p = sanitizeTileParams({});
    StonePainter painter(p);
    const CornerAoEntry corners[] = {{0.0f, false, false}, {0.1f, true, false}, {0.9f, false, true}};
    for (int y : {0, 300, 511, 1023}) {
        for (int x = 0; x < 3072; ++x) {
            const CornerAoEntry& corner = corners[x % 3];
            ASSERT_EQ(painter.texel(x, y, corner), stoneTexel(x, y, p, corner.position, corner.cornerAtStart,
                                                              corner.cornerAtEnd))
                << x << "," << y;
        }
    }
}

// Parameter sets that send the painter down each of its paths: the usual
// stone, no warp, one and five octaves, and frequencies so high that the four
// columns painted at once often straddle lattice and stone cell lines.
struct PainterCase {
    const char* name;
    TileGenParams params;
};

std::vector<PainterCase> painterCases() {
    std::vector<PainterCase> cases;
    cases.push_back({"usual", {}});
    TileGenParams flat;
    flat.warpAmount = 0.0f;
    cases.push_back({"no warp", flat});
    TileGenParams single;
    single.octaves = 1;
    single.seed = 7;
    cases.push_back({"one octave", single});
    TileGenParams busy;
    busy.octaves = 5;
    busy.warpFrequency = 41.0f;
    busy.cellFrequency = 97.0f;
    busy.warpAmount = 2.5f;
    busy.mortarWidth = 0.05f;
    busy.seed = 0xDEADBEEFu;
    cases.push_back({"busy", busy});
    return cases;
}

// Columns across three faces, with start, end and both corners, and columns
// no face covers.
std::vector<CornerAoEntry> mixedCorners(int columns) {
    std::vector<CornerAoEntry> corners(static_cast<std::size_t>(columns));
    for (int x = 0; x < columns; ++x) {
        const int face = (x / 97) % 4;
        const float position = static_cast<float>(x % 97) / 97.0f;
        corners[static_cast<std::size_t>(x)] = {position, face == 1 || face == 3, face == 2 || face == 3};
    }
    return corners;
}

TEST(StoneTexels, RowsPaintedFourAtATimeAndOneAtATimeEqualThePlainTexels) {
    constexpr int first = 3069;  // rows that start off a four-column boundary
    constexpr int columns = 1031;  // and end with a short run
    const std::vector<CornerAoEntry> corners = mixedCorners(first + columns);
    for (const PainterCase& c : painterCases()) {
        const TileGenParams p = sanitizeTileParams(c.params);
        StonePainter vector(p, true);
        StonePainter scalar(p, false);
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(columns) * 4);
        std::vector<std::uint8_t> plain(fast.size());
        int nonZero = 0;
        for (int y : {0, 1, 100, 511, 512, 800, 1023}) {
            vector.paintRow(y, first, columns, corners.data() + first, fast.data());
            scalar.paintRow(y, first, columns, corners.data() + first, plain.data());
            for (int j = 0; j < columns; ++j) {
                const CornerAoEntry& e = corners[static_cast<std::size_t>(first + j)];
                const std::uint32_t expected = stoneTexel(first + j, y, p, e.position, e.cornerAtStart, e.cornerAtEnd);
                std::uint32_t got = 0;
                std::uint32_t gotPlain = 0;
                for (int b = 3; b >= 0; --b) {
                    got = got << 8 | fast[static_cast<std::size_t>(j) * 4 + static_cast<std::size_t>(b)];
                    gotPlain = gotPlain << 8 | plain[static_cast<std::size_t>(j) * 4 + static_cast<std::size_t>(b)];
                }
                ASSERT_EQ(got, expected) << c.name << " column " << first + j << " row " << y;
                ASSERT_EQ(gotPlain, expected) << c.name << " column " << first + j << " row " << y;
                nonZero += expected != 0;
            }
        }
        // The rows hold mortar or shade, not only bare stone.
        EXPECT_GT(nonZero, 100) << c.name;
    }
}

class StonePaths : public testing::MegatextureTest {};

TEST_F(StonePaths, AWholeMazeTileIsTheSameFourAtATimeAndOneAtATime) {
    analyzeMapEdges(basementMap);
    const TileGenParams p = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, edgeStripLength);
    for (int tile : {0, 517}) {
        StonePainter vector(p, true);
        StonePainter scalar(p, false);
        std::vector<std::uint8_t> fast(1024 * 4);
        std::vector<std::uint8_t> plain(fast.size());
        std::uint64_t differing = 0;
        std::uint64_t mortar = 0;
        for (int y = 0; y < 1024; ++y) {
            vector.paintRow(y, tile * 1024, 1024, lookup.data() + tile * 1024, fast.data());
            scalar.paintRow(y, tile * 1024, 1024, lookup.data() + tile * 1024, plain.data());
            for (std::size_t i = 0; i < fast.size(); ++i) differing += fast[i] != plain[i];
            for (std::size_t i = 3; i < fast.size(); i += 4) mortar += fast[i] == 255;
        }
        EXPECT_EQ(differing, 0u) << "tile " << tile;
        EXPECT_GT(mortar, 1000u) << "tile " << tile;
    }
}

TEST(StoneCorners, LookupGivesEachColumnItsFacePositionAndCorners) {
    std::vector<MapEdge> edges(3);
    edges[0].offset = 0;
    edges[0].width = 4;
    edges[0].cornerAtStart = true;
    edges[1].offset = 6;
    edges[1].width = 2;
    edges[1].cornerAtEnd = true;
    // Overlaps the first face's last column and runs past the strip's end.
    edges[2].offset = 3;
    edges[2].width = 1;
    edges[2].cornerAtEnd = true;
    edges.push_back(MapEdge{0, 0, 0, 7, 5, 1, true, true});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(edges, 9);
    ASSERT_EQ(lookup.size(), 9u);
    struct Expected {
        float position;
        bool atStart;
        bool atEnd;
    };
    const Expected expected[] = {
        {0.0f, true, false}, {0.25f, true, false}, {0.5f, true, false},
        {0.0f, false, true},  // the later face wins
        {0.0f, false, false}, {0.0f, false, false},  // a gap: no face
        {0.0f, false, true},  {0.0f, true, true}, {0.2f, true, true},
    };
    for (std::size_t x = 0; x < lookup.size(); ++x) {
        EXPECT_FLOAT_EQ(lookup[x].position, expected[x].position) << x;
        EXPECT_EQ(lookup[x].cornerAtStart, expected[x].atStart) << x;
        EXPECT_EQ(lookup[x].cornerAtEnd, expected[x].atEnd) << x;
    }
}

}  // namespace
}  // namespace tavrin
