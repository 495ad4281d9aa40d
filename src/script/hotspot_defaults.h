#pragma once
// Default rectangles and cursors of the hotspot opcodes that carry no
// rectangle of their own. The input-loop scanner and the script analyser both
// read this one table.

#include <cstdint>
#include <optional>

namespace tavrin {

// Inclusive rectangle in the 640x480 game screen and the cursor kind.
struct HotspotDefault {
    std::uint16_t left;
    std::uint16_t top;
    std::uint16_t right;
    std::uint16_t bottom;
    std::uint8_t cursor;
};

// The default of an opcode (0x00-0x7F) under a hotspot convention (0 dos, any
// other value windows), or nothing for opcodes without one.
std::optional<HotspotDefault> hotspotDefaults(std::uint8_t opcode, int convention);

}  // namespace tavrin
