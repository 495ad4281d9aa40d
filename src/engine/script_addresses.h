#pragma once
// Addresses in the game's main script that the engine jumps to or recognises,
// fixed by its data.

#include <cstdint>

namespace tavrin {

inline constexpr std::uint16_t newGameTarget = 0x03E8;
// The top bar's "show the game menu".
inline constexpr std::uint16_t showGameMenuTarget = 0x17AB;
inline constexpr std::uint16_t leaveGameMenuTarget = 0x1C55;
// The input loop of the open game menu.
inline constexpr std::uint16_t gameMenuLoop = 0x17D4;

}  // namespace tavrin
