#include <gtest/gtest.h>

#include <vector>

#include "script/qsx_hotspots.h"

namespace tavrin {
namespace {

std::vector<std::uint8_t> rectHotspot(std::uint8_t opcode, int l, int t, int r, int b, int target, int cursor) {
    auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
    auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    std::vector<std::uint8_t> bytes = {opcode, lo(l), hi(l), lo(t), hi(t), lo(r), hi(r), lo(b), hi(b), lo(target), hi(target)};
    if (opcode == 0x0D) bytes.push_back(static_cast<std::uint8_t>(cursor));
    return bytes;
}

TEST(HotspotView, RectangleEdgesAreInclusive) {
    const auto bytes = rectHotspot(0x0D, 100, 150, 200, 250, 0x1234, 1);
    const HotspotView view(bytes, 0x40, hotspotPolicyDos);
    EXPECT_EQ(view.target(), 0x1234);
    EXPECT_EQ(view.cursor(), 1);
    EXPECT_EQ(view.address(), 0x40);
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{100, 150, true}, {200, 250, true}, {99, 200, false}, {201, 200, false},
                          {150, 149, false}, {150, 251, false}, {150, 200, true}};
    for (const auto& c : cases) EXPECT_EQ(view.contains(c.x, c.y), c.inside) << c.x << "," << c.y;

    // The outside form is hit everywhere but its rectangle, and has cursor 0.
    const auto outside = rectHotspot(0x53, 100, 150, 200, 250, 0x55, 0);
    const HotspotView out(outside, 0, hotspotPolicyDos);
    EXPECT_TRUE(out.contains(99, 200));
    EXPECT_FALSE(out.contains(150, 200));
    EXPECT_EQ(out.cursor(), 0);
    EXPECT_EQ(out.target(), 0x55);
}

TEST(HotspotView, SaveSlotSkipsItsSlotByte) {
    const std::vector<std::uint8_t> bytes = {0x3B, 7, 10, 0, 20, 0, 30, 0, 40, 0, 0x22, 0x11, 3};
    const HotspotView view(bytes, 0, hotspotPolicyWindows);
    EXPECT_EQ(view.left(), 10);
    EXPECT_EQ(view.top(), 20);
    EXPECT_EQ(view.right(), 30);
    EXPECT_EQ(view.bottom(), 40);
    EXPECT_EQ(view.target(), 0x1122);
    EXPECT_EQ(view.cursor(), 3);
}

TEST(HotspotView, FixedHotspotsTakeTheDefaultsOfThePolicy) {
    const std::vector<std::uint8_t> left = {0x0E, 0x34, 0x12};
    const HotspotView dos(left, 0, hotspotPolicyDos);
    const HotspotView win(left, 0, hotspotPolicyWindows);
    EXPECT_EQ(dos.right(), 63);
    EXPECT_EQ(dos.bottom(), 399);
    EXPECT_EQ(win.right(), 99);
    EXPECT_EQ(win.bottom(), 400);
    EXPECT_EQ(dos.target(), 0x1234);
    // HOTSPOT_LEFT shows the left cursor (kind 1) under both policies.
    EXPECT_EQ(mirrorCursorKind(dos.cursor(), hotspotPolicyDos), 1);
    EXPECT_EQ(mirrorCursorKind(win.cursor(), hotspotPolicyWindows), 1);
    // Bit 7 of the opcode byte does not change the layout.
    const std::vector<std::uint8_t> wide = {0x8E, 0x34, 0x12};
    EXPECT_EQ(HotspotView(wide, 0, hotspotPolicyDos).right(), 63);

    // Edge slots: TOP and BOTTOM carry a cursor byte, RIGHT and LEFT the default.
    const std::vector<std::uint8_t> top = {0x2C, 0x10, 0x00, 4};
    EXPECT_EQ(HotspotView(top, 0, hotspotPolicyDos).cursor(), 4);
    EXPECT_EQ(HotspotView(top, 0, hotspotPolicyDos).bottom(), 79);
    const std::vector<std::uint8_t> bottom = {0x2D, 0x10, 0x00, 0};
    EXPECT_EQ(HotspotView(bottom, 0, hotspotPolicyDos).top(), 400);
    EXPECT_EQ(HotspotView(bottom, 0, hotspotPolicyWindows).top(), 401);
    const std::vector<std::uint8_t> rightEdge = {0x44, 0x10, 0x00, 0};
    EXPECT_EQ(HotspotView(rightEdge, 0, hotspotPolicyWindows).cursor(), 2);
    EXPECT_EQ(HotspotView(rightEdge, 0, hotspotPolicyWindows).left(), 561);
}

TEST(HotspotCursor, DosExchangesKindsOneAndTwo) {
    EXPECT_EQ(mirrorCursorKind(1, hotspotPolicyDos), 2);
    EXPECT_EQ(mirrorCursorKind(2, hotspotPolicyDos), 1);
    EXPECT_EQ(mirrorCursorKind(3, hotspotPolicyDos), 3);
    EXPECT_EQ(mirrorCursorKind(1, hotspotPolicyWindows), 1);
    EXPECT_EQ(mirrorCursorKind(2, hotspotPolicyWindows), 2);
}

TEST(WindowMapping, BandFillsTheWidthAndIsCentred) {
    struct Case {
        int x, y, w, h;
        std::optional<GamePoint> expected;
    };
    const Case cases[] = {
        {1279, 639, 1280, 640, GamePoint{639, 399}},
        {0, 0, 1280, 640, GamePoint{0, 80}},
        {640, 320, 1280, 640, GamePoint{320, 240}},
        {10, 40, 1280, 800, std::nullopt},   // above the band
        {10, 720, 1280, 800, std::nullopt},  // below the band
        {10, 80, 1280, 800, GamePoint{5, 80}},
        {10, 719, 1280, 800, GamePoint{5, 399}},
        {1280, 100, 1280, 800, std::nullopt},
        {-1, 100, 1280, 800, std::nullopt},
        {0, 0, 0, 480, std::nullopt},
        {0, 0, 640, 0, std::nullopt},
        {639, 319, 640, 320, GamePoint{639, 399}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapWindowPointToGame(c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y << " in " << c.w << "x" << c.h;
}

}  // namespace
}  // namespace tavrin
