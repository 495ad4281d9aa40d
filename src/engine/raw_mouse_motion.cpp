#include "engine/raw_mouse_motion.h"

#include <algorithm>

namespace tavrin {

namespace {

// A normalised coordinate as a pixel of an area `span` pixels long.
std::int64_t toPixels(std::int32_t normalised, int span) {
    const std::int64_t clamped = std::clamp<std::int64_t>(normalised, 0, 65535);
    return clamped * std::max(1, span) / 65536;
}

int narrow(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -1000000, 1000000));
}

}  // namespace

MouseMotion RawMouseMotion::translate(std::uint16_t flags, std::int32_t lastX, std::int32_t lastY, int areaWidth,
                                      int areaHeight) {
    if ((flags & rawMouseMoveAbsolute) == 0) {
        havePosition_ = false;
        return {lastX, lastY};
    }
    const std::int64_t x = toPixels(lastX, areaWidth);
    const std::int64_t y = toPixels(lastY, areaHeight);
    MouseMotion motion;
    if (havePosition_) motion = {narrow(x - x_), narrow(y - y_)};
    havePosition_ = true;
    x_ = x;
    y_ = y;
    return motion;
}

}  // namespace tavrin
