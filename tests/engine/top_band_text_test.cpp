#include "engine/top_band_text.h"

#include <algorithm>

#include "core/asset_root.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

using namespace testing;

constexpr std::size_t rowBytes = 640;

struct Glyph {
    std::uint8_t width = 0;
    std::uint8_t firstRow = 0;
    std::vector<Bytes> rows;  // each `width` bytes
};

// A font file: the code table maps each listed code to its glyph number, the
// glyph table follows at 128, and the records start at `recordsAt` (at least
// 202 so that the file is never short). Codes not listed map to glyph 0,
// which is the first listed glyph unless `glyphZero` is given.
Bytes buildFont(const std::vector<std::pair<std::uint8_t, Glyph>>& glyphs, std::size_t recordsAt = 256) {
    Bytes font(recordsAt, 0);
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        font[glyphs[g].first] = static_cast<std::uint8_t>(g + 1);
    }
    // Glyph 0 points past the end so unlisted codes have no record.
    for (std::size_t g = 0; g <= glyphs.size(); ++g) {
        std::size_t record = 0xFFFF;
        if (g > 0) {
            record = font.size();
            const Glyph& glyph = glyphs[g - 1].second;
            font.push_back(glyph.width);
            font.push_back(glyph.firstRow);
            for (const Bytes& row : glyph.rows) font.insert(font.end(), row.begin(), row.end());
            font.push_back(0xFF);
        }
        font[128 + 2 * g] = static_cast<std::uint8_t>(record & 0xFF);
        font[128 + 2 * g + 1] = static_cast<std::uint8_t>(record >> 8);
    }
    return font;
}

Glyph solidGlyph(std::uint8_t width, std::uint8_t firstRow, int rows, std::uint8_t index) {
    Glyph glyph{width, firstRow, {}};
    for (int r = 0; r < rows; ++r) glyph.rows.push_back(Bytes(width, index));
    return glyph;
}

std::uint8_t at(const Bytes& screen, std::size_t row, std::size_t column) { return screen[row * rowBytes + column]; }

TEST(TopBandTextDrawing, CentresByWidthPlusOneAndClearsTheBand) {
    const Bytes font = buildFont({{'A', solidGlyph(10, 0, 3, 7)}, {'B', solidGlyph(4, 2, 1, 9)}});
    Bytes screen(640 * 480, 99);
    EXPECT_EQ(topBandTextWidth(font, "AB"), 16u);
    drawTopBandText(font, "AB", screen);
    const std::size_t x = (640 - 16) / 2;
    for (std::size_t j = 0; j < 10; ++j) {
        EXPECT_EQ(at(screen, 16, x + j), 7);
        EXPECT_EQ(at(screen, 18, x + j), 7);
    }
    EXPECT_EQ(at(screen, 19, x), 0);
    EXPECT_EQ(at(screen, 16, x + 10), 0);  // the gap column
    EXPECT_EQ(at(screen, 18, x + 11), 9);  // B's first row is 2
    EXPECT_EQ(at(screen, 16, x + 11), 0);
    EXPECT_EQ(at(screen, 0, 0), 0);
    EXPECT_EQ(at(screen, 79, 639), 0);
    EXPECT_EQ(at(screen, 80, 0), 99);  // the band is not touched
}

TEST(TopBandTextDrawing, WideTextStartsAtZeroAndIsCutAtTheRightEdge) {
    // Seven glyphs of 99 px: 700 px with the gaps.
    const Bytes font = buildFont({{'W', solidGlyph(99, 0, 1, 5)}});
    Bytes screen(640 * 480, 0);
    EXPECT_EQ(topBandTextWidth(font, "WWWWWWW"), 700u);
    drawTopBandText(font, "WWWWWWW", screen);
    EXPECT_EQ(at(screen, 16, 0), 5);
    EXPECT_EQ(at(screen, 16, 99), 0);
    EXPECT_EQ(at(screen, 16, 600), 5);
    EXPECT_EQ(at(screen, 16, 639), 5);
    EXPECT_EQ(at(screen, 17, 0), 0);  // nothing spilled into the next row
}

TEST(TopBandTextDrawing, RowsStopAtRowSeventyNine) {
    const struct {
        std::uint8_t firstRow;
        int rows;
        int firstDrawn;  // -1: none
        int lastDrawn;
    } cases[] = {
        {0, 2, 16, 17},
        {60, 30, 76, 79},
        {63, 4, 79, 79},
        {64, 3, -1, -1},
        {200, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.firstRow));
        const Bytes font = buildFont({{'G', solidGlyph(3, c.firstRow, c.rows, 4)}});
        Bytes screen(640 * 480, 0);
        std::fill(screen.begin() + 80 * rowBytes, screen.end(), 1);
        drawTopBandText(font, "G", screen);
        const std::size_t x = (640 - 4) / 2;
        for (int row = 0; row < 81; ++row) {
            const bool drawn = c.firstDrawn >= 0 && row >= c.firstDrawn && row <= c.lastDrawn;
            EXPECT_EQ(at(screen, row, x), drawn ? 4 : (row >= 80 ? 1 : 0)) << "row " << row;
        }
    }
}

TEST(TopBandTextDrawing, GlyphsOutsideTheFileAreSkippedByWidthAndDrawingAlike) {
    // A 202-byte file: code 0xFF lies past its end and has no glyph.
    Bytes small(202, 0);
    small[128] = 150;  // glyph 0's record: offset 150, width 0
    Bytes screen(640 * 480, 3);
    EXPECT_FALSE(glyphRecordOffset(small, 0xFF).has_value());
    EXPECT_EQ(topBandTextWidth(small, "\xFF"), 0u);
    drawTopBandText(small, "\xFF", screen);
    EXPECT_TRUE(std::all_of(screen.begin(), screen.begin() + 80 * rowBytes, [](std::uint8_t b) { return b == 0; }));

    // A record at the file's last byte has its width inside but not its
    // first row: it counts for neither.
    Bytes font = buildFont({{'A', solidGlyph(10, 0, 1, 7)}});
    font[128 + 2] = static_cast<std::uint8_t>((font.size() - 1) & 0xFF);
    font[128 + 3] = static_cast<std::uint8_t>((font.size() - 1) >> 8);
    EXPECT_FALSE(glyphRecordOffset(font, 'A').has_value());
    EXPECT_EQ(topBandTextWidth(font, "A"), 0u);

    // A record at size - 2 is whole but has no rows: it takes its width.
    font[128 + 2] = static_cast<std::uint8_t>((font.size() - 2) & 0xFF);
    font[128 + 3] = static_cast<std::uint8_t>((font.size() - 2) >> 8);
    font[font.size() - 2] = 6;
    ASSERT_TRUE(glyphRecordOffset(font, 'A').has_value());
    EXPECT_EQ(topBandTextWidth(font, "A"), 7u);
    drawTopBandText(font, "A", screen);
    EXPECT_TRUE(std::all_of(screen.begin(), screen.begin() + 80 * rowBytes, [](std::uint8_t b) { return b == 0; }));
}

TEST(TopBandTextDrawing, GlyphRowsRunningPastTheFileStopThatGlyph) {
    Bytes font = buildFont({{'A', solidGlyph(10, 0, 2, 7)}});
    font.resize(font.size() - 6);  // the end marker and half the second row gone
    Bytes screen(640 * 480, 0);
    drawTopBandText(font, "A", screen);
    const std::size_t x = (640 - 11) / 2;
    EXPECT_EQ(at(screen, 16, x), 7);
    EXPECT_EQ(at(screen, 17, x), 0);
}

struct PrintStringTest : EngineTest {
    TempDir dir{"tavrin-top-band"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineTest::SetUp();
        state.screen.topBandFont.reset();
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
        const Palette palette = greyPalette();
        std::copy(palette.begin(), palette.end(), state.palette.begin());
    }
    void TearDown() override {
        state.screen.topBandFont.reset();
        setAssetRoot(previousRoot);
        EngineTest::TearDown();
    }
};

TEST_F(PrintStringTest, ScreenIsMadeFromTheBackgroundAndTheBandKeepsItsTrueColours) {
    writeFileBytes(dir / "DAVEDI.FNT", buildFont({{'A', solidGlyph(10, 0, 1, 7)}}));
    state.backgroundIndices.assign(640 * 320, 40);
    // True colours that the grey palette cannot give for index 40.
    state.backgroundRgb.assign(640 * 320 * 3, 0);
    for (std::size_t i = 0; i < state.backgroundRgb.size(); ++i) {
        state.backgroundRgb[i] = static_cast<std::uint8_t>(i % 251);
    }
    state.redraw = false;
    printString(state, "A");
    ASSERT_EQ(state.screenIndices.size(), 640u * 480);
    EXPECT_EQ(state.screenIndices[100 * rowBytes], 40);
    EXPECT_EQ(state.screenIndices[16 * rowBytes + (640 - 11) / 2], 7);
    ASSERT_EQ(state.screenRgb.size(), 640u * 480 * 3);
    EXPECT_TRUE(std::equal(state.backgroundRgb.begin(), state.backgroundRgb.end(),
                           state.screenRgb.begin() + 80 * rowBytes * 3));
    const std::size_t glyphPixel = (16 * rowBytes + (640 - 11) / 2) * 3;
    EXPECT_EQ(state.screenRgb[glyphPixel], 7);  // the text through the palette
    EXPECT_EQ(state.screenRgb[420 * rowBytes * 3], 0);
    EXPECT_TRUE(state.screenValid);
    EXPECT_TRUE(state.redraw);
}

TEST_F(PrintStringTest, EmptyTextClearsTheTopBand) {
    writeFileBytes(dir / "DAVEDI.FNT", buildFont({{'A', solidGlyph(10, 0, 1, 7)}}));
    state.screenIndices.assign(640 * 480, 12);
    printString(state, "");
    EXPECT_TRUE(std::all_of(state.screenIndices.begin(), state.screenIndices.begin() + 80 * rowBytes,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(state.screenIndices[80 * rowBytes], 12);
    EXPECT_TRUE(state.screenValid);
}

TEST_F(PrintStringTest, MissingOrShortFontDrawsNothing) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        state.screen.topBandFont.reset();
        if (present) writeFileBytes(dir / "DAVEDI.FNT", Bytes(201, 0));
        state.screenIndices.assign(640 * 480, 12);
        state.screenValid = false;
        printString(state, "A");
        EXPECT_EQ(state.screenIndices[0], 12);
        EXPECT_FALSE(state.screenValid);
        ASSERT_TRUE(state.screen.topBandFont.has_value());
        EXPECT_EQ(state.screen.topBandFont->size(), present ? 201u : 0u);
    }
}

TEST_F(PrintStringTest, FontIsReadOnce) {
    writeFileBytes(dir / "davedi.fnt", buildFont({{'A', solidGlyph(10, 0, 1, 7)}}));
    printString(state, "A");
    writeFileBytes(dir / "davedi.fnt", buildFont({{'A', solidGlyph(10, 0, 1, 8)}}));
    printString(state, "A");
    EXPECT_EQ(state.screenIndices[16 * rowBytes + (640 - 11) / 2], 7);
}

}  // namespace
}  // namespace tavrin
