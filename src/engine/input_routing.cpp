#include "engine/input_routing.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace tavrin {

void InputRouter::keyDown(std::uint64_t virtualKey, bool autoRepeat) {
    if (virtualKey == consoleVirtualKey) {
        consoleKeyFlag_ = true;
        if (!autoRepeat) {
            targets_.toggleConsole();
            targets_.clearRaycastKeys();
        }
        return;
    }
    if (targets_.consoleOpen()) {
        targets_.consoleKeyDown(virtualKey);
        return;
    }
    // Only a press made in the game window while it plays skips a video: the
    // playback clears the latch when it starts.
    if (virtualKey == spaceVirtualKey && !autoRepeat) state_.window.spaceKeyLatched = true;
    if (virtualKey == escapeVirtualKey && targets_.handleEscape()) return;
    if (!state_.raycast.active) return;  // 2-D view: typed keys arrive as characters
    if (virtualKey == mapVirtualKey) {
        if (autoRepeat) return;
        if (targets_.mapOverlayToggled()) {
            targets_.hideMapOverlay();
        } else {
            targets_.showMapOverlay();
        }
        return;
    }
    targets_.raycastKeyDown(virtualKey);
}

void InputRouter::keyUp(std::uint64_t virtualKey) {
    if (virtualKey == consoleVirtualKey) {
        consoleKeyFlag_ = false;
        return;
    }
    if (!targets_.consoleOpen() && state_.raycast.active) targets_.raycastKeyUp(virtualKey);
}

void InputRouter::character(std::uint32_t character) {
    if (consoleKeyFlag_) {
        consoleKeyFlag_ = false;
        return;
    }
    if (targets_.consoleChar(character)) return;
    // Without a script the fallback intro runs while the main menu is set, and
    // only typing leaves it.
    const bool fallbackIntro = !state_.session.qsxRuntime && state_.mainMenu;
    if ((targets_.scriptInputActive() || fallbackIntro) && character < 256) targets_.handleKeyChar(character);
}

void InputRouter::mouseMove(int x, int y, bool rawMouse) {
    if (!state_.raycast.active) {
        targets_.updateHoverCursor(x, y);
    } else if (!rawMouse) {
        targets_.recenterMouseLook();
    }
}

void InputRouter::leftButtonDown(int x, int y) {
    if (targets_.consoleOpen()) return;
    if (targets_.scriptInputActive() && !state_.viewAnimation.active) targets_.handleLeftClick(x, y);
}

bool InputRouter::mouseWheel(int delta) {
    RaycastState& raycast = state_.raycast;
    if (raycast.active && raycast.mapOverlayVisible) {
        if (delta > 0) {
            raycast.mapOverlayZoom = std::min(raycast.mapOverlayZoom + 0.3f, 12.0f);
        } else if (delta < 0) {
            raycast.mapOverlayZoom = std::max(raycast.mapOverlayZoom - 0.3f, 1.0f);
        }
        state_.redraw = true;
        return true;
    }
    return targets_.consoleMouseWheel(delta);
}

bool InputRouter::wantsRawMouse(bool rawMouse) const { return rawMouse && state_.raycast.active; }

bool InputRouter::rawMouseMotion(int dx, int dy, bool rawMouse) {
    if (!wantsRawMouse(rawMouse)) return false;
    targets_.applyMouseLook(dx, dy);
    return true;
}

}  // namespace tavrin
