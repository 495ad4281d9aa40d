#pragma once
// Raw mouse records to mouse-look motion. A relative record carries its
// motion in mouse counts as it is. A record flagged as absolute (remote
// desktop sessions, tablets and virtual machines send them) carries a
// position normalised to 0..65535 across the screen or the virtual desktop:
// its motion is the change, in pixels of that area, since the previous
// absolute record, and the first absolute record moves nothing. Taking the
// position as motion would spin the view by tens of turns.

#include <cstdint>

namespace tavrin {

inline constexpr std::uint16_t rawMouseMoveAbsolute = 0x0001;   // MOUSE_MOVE_ABSOLUTE
inline constexpr std::uint16_t rawMouseVirtualDesktop = 0x0002;  // MOUSE_VIRTUAL_DESKTOP

struct MouseMotion {
    int dx = 0;
    int dy = 0;
};

class RawMouseMotion {
public:
    // flags, lastX and lastY of the record; areaWidth and areaHeight are the
    // pixels of the area an absolute position spans (the virtual desktop with
    // rawMouseVirtualDesktop, else the primary screen).
    MouseMotion translate(std::uint16_t flags, std::int32_t lastX, std::int32_t lastY, int areaWidth, int areaHeight);

    // Forgets the last absolute position: the next absolute record moves
    // nothing (after the dungeon view was left, say).
    void reset() { havePosition_ = false; }

private:
    bool havePosition_ = false;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;
};

}  // namespace tavrin
