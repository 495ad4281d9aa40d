#pragma once
// The keys held in the dungeon view, indexed by Windows virtual-key code.
// Main thread only.

#include <array>
#include <cstdint>

namespace tavrin {

using RaycastKeys = std::array<bool, 256>;

// The window procedure's virtual-key value; values of 256 and above are not
// keys of the array and change nothing. An entry is true while its key is held.
void raycastKeyDown(RaycastKeys& keys, std::uint64_t virtualKey);
void raycastKeyUp(RaycastKeys& keys, std::uint64_t virtualKey);
void clearRaycastKeys(RaycastKeys& keys);

}  // namespace tavrin
