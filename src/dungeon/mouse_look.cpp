#include "dungeon/mouse_look.h"

#include <algorithm>
#include <cmath>

#include "core/config.h"
#include "dungeon/dungeon_platform.h"
#include "engine/engine_instance.h"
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
    const float sensitivity = std::clamp(static_cast<float>(configNumber("mlookSensitivity", 50.0)), 1.0f, 200.0f);
    return sensitivity / 50.0f * 0.0025f;
}

void applyMouseLook(int dx, int) {
    RaycastState& state = engineState.raycast;
    if (!state.active || dx == 0) return;
    state.player.angle = wrapAngle(state.player.angle + static_cast<float>(dx) * mouseLookRadiansPerCount());
    engineState.redraw = true;
}

void recenterMouseLook() {
    if (!engineState.raycast.active) return;
    if (dungeonPlatform.cursorPosition == nullptr || dungeonPlatform.clientCentre == nullptr) return;
    int cursorX = 0;
    int cursorY = 0;
    int centreX = 0;
    int centreY = 0;
    if (!dungeonPlatform.cursorPosition(cursorX, cursorY)) return;
    if (!dungeonPlatform.clientCentre(centreX, centreY)) return;
    const int dx = cursorX - centreX;
    const int dy = cursorY - centreY;
    if (dx == 0 && dy == 0) return;
    applyMouseLook(dx, dy);
    if (dungeonPlatform.setCursorPosition != nullptr) dungeonPlatform.setCursorPosition(centreX, centreY);
}

}  // namespace tavrin
