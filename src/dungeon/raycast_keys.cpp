#include "dungeon/raycast_keys.h"

namespace tavrin {

RaycastKeys raycastKeys{};

void raycastKeyDown(std::uint64_t virtualKey) {
    if (virtualKey < raycastKeys.size()) raycastKeys[virtualKey] = true;
}

void raycastKeyUp(std::uint64_t virtualKey) {
    if (virtualKey < raycastKeys.size()) raycastKeys[virtualKey] = false;
}

void clearRaycastKeys() { raycastKeys.fill(false); }

}  // namespace tavrin
