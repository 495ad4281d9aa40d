#include <gtest/gtest.h>

#include "script/hotspot_defaults.h"

namespace tavrin {
namespace {

TEST(HotspotDefaults, GivesTheRectangleAndCursorOfEachConvention) {
    struct Case {
        std::uint8_t opcode;
        HotspotDefault dos;
        HotspotDefault windows;
    };
    const Case cases[] = {
        {0x0E, {0, 80, 63, 399, 2}, {0, 80, 99, 400, 1}},
        {0x0F, {576, 80, 639, 399, 1}, {541, 80, 639, 400, 2}},
        {0x10, {156, 80, 483, 399, 3}, {201, 80, 439, 400, 0}},
        {0x11, {156, 80, 483, 399, 0}, {201, 80, 439, 400, 0}},
        {0x12, {0, 80, 639, 399, 0}, {0, 0, 639, 479, 0}},
        {0x2C, {0, 0, 639, 79, 0}, {0, 0, 639, 79, 0}},
        {0x2D, {0, 400, 639, 479, 0}, {0, 401, 639, 479, 0}},
        {0x30, {0, 400, 639, 479, 4}, {0, 401, 639, 479, 4}},
        {0x44, {576, 80, 639, 399, 1}, {561, 0, 639, 479, 2}},
        {0x45, {0, 80, 63, 399, 2}, {0, 0, 79, 479, 1}},
    };
    const auto same = [](const HotspotDefault& a, const HotspotDefault& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
               a.cursor == b.cursor;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        const auto dos = hotspotDefaults(c.opcode, 0);
        ASSERT_TRUE(dos.has_value());
        EXPECT_TRUE(same(*dos, c.dos));
        // Any non-zero convention is the windows one.
        for (const int convention : {1, 2, -1}) {
            const auto windows = hotspotDefaults(c.opcode, convention);
            ASSERT_TRUE(windows.has_value());
            EXPECT_TRUE(same(*windows, c.windows));
        }
    }
}

TEST(HotspotDefaults, OtherOpcodesHaveNone) {
    for (const std::uint8_t opcode : {0x00, 0x0B, 0x0D, 0x13, 0x3B, 0x53, 0x5A, 0x7F}) {
        EXPECT_FALSE(hotspotDefaults(opcode, 0).has_value()) << int(opcode);
        EXPECT_FALSE(hotspotDefaults(opcode, 1).has_value()) << int(opcode);
    }
}

}  // namespace
}  // namespace tavrin
