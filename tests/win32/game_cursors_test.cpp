// The game cursors as Windows cursors: built from a fixture archive found
// through the data root, scaled, and chosen for the window.

#include <windows.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/cursor_archive_writer.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

struct BitmapPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 32-bit top-down
};

BitmapPixels readBitmap(HBITMAP bitmap) {
    BitmapPixels out;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = out.width;
    bmi.bmiHeader.biHeight = -out.height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(out.height), out.pixels.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return out;
}

struct GameCursorsTest : ::testing::Test {
    testing::TempDir dir{"tavrin-cursors"};
    std::filesystem::path savedRoot = getAssetRoot();
    std::array<CursorImage, 9> images;
    std::array<std::array<std::uint8_t, 96>, 7> palettes = testing::makeTestCursorPalettes();

    void SetUp() override {
        for (int i = 0; i < 9; ++i) images[i] = testing::makeTestCursorImage(i, 6 + i, 5 + i % 4, 1 + i % 3);
        // Lower-case on disk: the lookup is case-tolerant.
        testing::writeFileBytes(dir / "rob.hvb", testing::writeCursorArchive(images, palettes));
        assetRootDir = dir.path();
        currentCursorKind = defaultCursorKind;
    }
    void TearDown() override {
        destroyCursors();
        assetRootDir = savedRoot;
    }
};

TEST_F(GameCursorsTest, BuildsEveryKindFromTheDataRootAtTheScale) {
    ASSERT_TRUE(initCursors("ROB.HVB", 2.0f));
    EXPECT_TRUE(cursorsReady);
    EXPECT_TRUE(initCursors("ROB.HVB", 1.0f));  // already ready: nothing changes
    for (int kind = 0; kind < cursorKindCount; ++kind) {
        const CursorImage& image = images[cursorKindTable[kind].blob];
        ASSERT_EQ(gameCursors[kind].handles.size(), image.frameCount) << kind;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(gameCursors[kind].handles[0].get(), &info)) << kind;
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, static_cast<DWORD>(image.width));  // (2w) / 2
        EXPECT_EQ(info.yHotspot, static_cast<DWORD>(image.height));
        const BitmapPixels colour = readBitmap(info.hbmColor);
        EXPECT_EQ(colour.width, image.width * 2);
        EXPECT_EQ(colour.height, image.height * 2);
        // Pixel (2x+1, 2y) of the scaled cursor is pixel (x, y) of frame 0.
        const auto& palette = palettes[cursorKindTable[kind].palette];
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int index = image.pixels[static_cast<std::size_t>(y) * image.width + x] & 0x1F;
                const std::uint32_t px = colour.pixels[static_cast<std::size_t>(2 * y) * colour.width + 2 * x + 1];
                if (index == 0) {
                    EXPECT_EQ(px >> 24, 0u) << kind;
                } else {
                    EXPECT_EQ(px, 0xFF000000u | (std::uint32_t(palette[index * 3]) << 16) |
                                      (std::uint32_t(palette[index * 3 + 1]) << 8) | palette[index * 3 + 2])
                        << kind << " " << x << "," << y;
                }
            }
        }
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    rescaleCursors(1.0f);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(gameCursors[5].handles[0].get(), &info));
    EXPECT_EQ(readBitmap(info.hbmColor).width, images[0].width);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST_F(GameCursorsTest, ChoosesTheCursorToShow) {
    ASSERT_TRUE(initCursors("ROB.HVB", 1.0f));
    currentCursorKind = 7;
    const HCURSOR shown = gameCursors[7].handles[0].get();
    EXPECT_EQ(currentCursorHandle(false), shown);
    const HCURSOR blank = blankCursorHandle();
    EXPECT_EQ(currentCursorHandle(true), blank);
    EXPECT_NE(blank, nullptr);
    destroyCursors();
    // Gone from the system too, not only forgotten.
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(shown, &info));
    EXPECT_FALSE(GetIconInfo(blank, &info));
    EXPECT_FALSE(cursorsReady);
    EXPECT_EQ(currentCursorHandle(false), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(currentCursorHandle(true), LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(GameCursorsTest, BadArchivesLeaveNoCursors) {
    testing::writeFileBytes(dir / "rob.hvb", testing::Bytes(671, 0));
    EXPECT_FALSE(initCursors("ROB.HVB", 1.0f));
    EXPECT_FALSE(initCursors("MISSING.HVB", 1.0f));
    // An archive of zeros: every blob is just the end marker.
    testing::writeFileBytes(dir / "rob.hvb", testing::Bytes(0x96D7, 0));
    EXPECT_FALSE(initCursors("ROB.HVB", 1.0f));
    EXPECT_FALSE(cursorsReady);
    EXPECT_EQ(currentCursorHandle(false), LoadCursorW(nullptr, IDC_ARROW));
}

TEST(CursorHandle, MaskMarksTransparentPixels) {
    // 17 pixels wide: the mask rows are padded to 4 bytes.
    std::vector<std::uint8_t> rgba(17 * 2 * 4, 0);
    for (int x = 0; x < 17; x += 2) rgba[x * 4 + 3] = 255;       // row 0: even columns opaque
    for (int x = 0; x < 17; ++x) rgba[(17 + x) * 4 + 3] = 127;   // row 1: all see-through
    const UniqueIcon cursor = createCursorHandle(rgba, 17, 2);
    ASSERT_TRUE(cursor);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor.get(), &info));
    EXPECT_EQ(info.xHotspot, 8u);
    EXPECT_EQ(info.yHotspot, 1u);
    std::uint8_t mask[8] = {};
    ASSERT_EQ(GetBitmapBits(info.hbmMask, sizeof mask, mask), 8);
    EXPECT_EQ(mask[0], 0x55);
    EXPECT_EQ(mask[1], 0x55);
    EXPECT_EQ(mask[2] & 0x80, 0x00);
    EXPECT_EQ(mask[4], 0xFF);
    EXPECT_EQ(mask[5], 0xFF);
    EXPECT_EQ(mask[6] & 0x80, 0x80);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

}  // namespace
}  // namespace tavrin
