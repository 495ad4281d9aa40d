#include "engine/raw_mouse_motion.h"

#include <climits>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(RawMouseMotion, RelativeRecordsPassTheirCountsThrough) {
    RawMouseMotion motion;
    const MouseMotion m = motion.translate(0, 7, -3, 1920, 1080);
    EXPECT_EQ(m.dx, 7);
    EXPECT_EQ(m.dy, -3);
    const MouseMotion large = motion.translate(0, INT_MIN, INT_MAX, 1920, 1080);
    EXPECT_EQ(large.dx, INT_MIN);
    EXPECT_EQ(large.dy, INT_MAX);
}

TEST(RawMouseMotion, AbsoluteRecordsMoveByTheChangeInPixels) {
    struct Step {
        std::uint16_t flags;
        std::int32_t x;
        std::int32_t y;
        int dx;
        int dy;
    };
    // A 1920 x 1080 screen: 65536 units span it.
    const Step steps[] = {
        {rawMouseMoveAbsolute, 32768, 32768, 0, 0},          // the first turns nothing
        {rawMouseMoveAbsolute, 32768 + 3414, 32768, 100, 0},  // 3414 units: 100 pixels
        {rawMouseMoveAbsolute, 32768 + 3414, 32768 - 6068, 0, -100},
        {rawMouseMoveAbsolute, 32768, 32768, -100, 100},
        {0, 5, 5, 5, 5},                                      // a relative record in between
        {rawMouseMoveAbsolute, 0, 0, 0, 0},                  // starts again
        {rawMouseMoveAbsolute, 65535, 65535, 1919, 1079},
        {rawMouseMoveAbsolute, 70000, -5, 0, -1079},          // outside the range: clamped
    };
    RawMouseMotion motion;
    for (const Step& step : steps) {
        const MouseMotion m = motion.translate(step.flags, step.x, step.y, 1920, 1080);
        EXPECT_EQ(m.dx, step.dx) << step.x << ", " << step.y;
        EXPECT_EQ(m.dy, step.dy) << step.x << ", " << step.y;
    }
}

TEST(RawMouseMotion, ResetMakesTheNextAbsoluteRecordMoveNothing) {
    RawMouseMotion motion;
    motion.translate(rawMouseMoveAbsolute | rawMouseVirtualDesktop, 1000, 1000, 3840, 1080);
    motion.reset();
    const MouseMotion m = motion.translate(rawMouseMoveAbsolute | rawMouseVirtualDesktop, 60000, 1000, 3840, 1080);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
    const MouseMotion next = motion.translate(rawMouseMoveAbsolute | rawMouseVirtualDesktop, 60000 + 1707, 1000, 3840, 1080);
    EXPECT_EQ(next.dx, 100);
}

TEST(RawMouseMotion, AnEmptyAreaCountsAsOnePixel) {
    RawMouseMotion motion;
    motion.translate(rawMouseMoveAbsolute, 0, 0, 0, -5);
    const MouseMotion m = motion.translate(rawMouseMoveAbsolute, 65535, 65535, 0, -5);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.dy, 0);
}

}  // namespace
}  // namespace tavrin
