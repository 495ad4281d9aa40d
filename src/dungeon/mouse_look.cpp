#include "dungeon/mouse_look.h"

#include <algorithm>
#include <cmath>

#include "core/config.h"
#include "dungeon/dungeon_platform.h"
#include "engine/engine_state.h"

namespace tavrin {

float wrapAngle(float angle) {
    float r = std::fmod(angle, fullTurn);
    if (r < 0.0f) {
        r += fullTurn;
        // A turn a hair below 0 rounds up to a whole turn; that is angle 0.
        if (r >= fullTurn) r = 0.0f;
    }
    return r;
}

float mouseLookRadiansPerCount() {
    const float sensitivity = std::clamp(configFloat("mlookSensitivity", 50.0f), 1.0f, 200.0f);
    return sensitivity / 50.0f * 0.0025f;
}

bool applyMouseLook(RaycastState& state, int dx, int) {
    if (!state.active || dx == 0) return false;
    state.player.angle = wrapAngle(state.player.angle + static_cast<float>(dx) * mouseLookRadiansPerCount());
    return true;
}

bool recenterMouseLook(RaycastState& state, void* window) {
    if (!state.active) return false;
    if (dungeonPlatform.cursorPosition == nullptr || dungeonPlatform.clientCentre == nullptr) return false;
    int cursorX = 0;
    int cursorY = 0;
    int centreX = 0;
    int centreY = 0;
    if (!dungeonPlatform.cursorPosition(cursorX, cursorY)) return false;
    if (!dungeonPlatform.clientCentre(window, centreX, centreY)) return false;
    const int dx = cursorX - centreX;
    const int dy = cursorY - centreY;
    if (dx == 0 && dy == 0) return false;
    const bool turned = applyMouseLook(state, dx, dy);
    if (dungeonPlatform.setCursorPosition != nullptr) dungeonPlatform.setCursorPosition(centreX, centreY);
    return turned;
}

}  // namespace tavrin
