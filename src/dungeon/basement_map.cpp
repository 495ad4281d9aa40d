#include "dungeon/basement_map.h"

#include "core/angles.h"

namespace tavrin {

bool findPlayerStart(const BasementGrid& grid, RaycastPlayer& player) {
    static constexpr float facingDegrees[4] = {270.0f, 0.0f, 90.0f, 180.0f};
    for (int y = 0; y < basementMapHeight; ++y) {
        for (int x = 0; x < basementMapWidth; ++x) {
            const std::uint8_t value = grid[y][x];
            if (!isPlayerMarker(value)) continue;
            player.x = static_cast<float>(x) + 0.5f;
            player.y = static_cast<float>(y) + 0.5f;
            player.angle = degreesToRadians(facingDegrees[value - 0xF0]);
            return true;
        }
    }
    return false;
}

}  // namespace tavrin
