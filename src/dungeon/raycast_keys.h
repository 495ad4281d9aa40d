#pragma once
// The keys held in the dungeon view, indexed by Windows virtual-key code.
// Main thread only.

#include <array>
#include <cstdint>

namespace tavrin {

using RaycastKeys = std::array<bool, 256>;

// True while the key is held in the dungeon view.
extern RaycastKeys raycastKeys;

// The window procedure's virtual-key value; values of 256 and above are not
// keys of the array and change nothing.
void raycastKeyDown(std::uint64_t virtualKey);
void raycastKeyUp(std::uint64_t virtualKey);
void clearRaycastKeys();

}  // namespace tavrin
