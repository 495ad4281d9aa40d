#include "dungeon/raycast_keys.h"

namespace tavrin {

void raycastKeyDown(RaycastKeys& keys, std::uint64_t virtualKey) {
    if (virtualKey < keys.size()) keys[virtualKey] = true;
}

void raycastKeyUp(RaycastKeys& keys, std::uint64_t virtualKey) {
    if (virtualKey < keys.size()) keys[virtualKey] = false;
}

void clearRaycastKeys(RaycastKeys& keys) { keys.fill(false); }

}  // namespace tavrin
