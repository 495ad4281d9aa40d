#include "engine/input_routing.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace tavrin {

void InputRouter::keyDown(std::uint64_t virtualKey, bool autoRepeat) {
    if (virtualKey == consoleVirtualKey) {
        consoleKeyFlag_ = true;
        if (!autoRepeat) {
            targets_.toggleConsole();
            toDungeon(DungeonInput{});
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
    DungeonInput event{DungeonInput::Kind::keyDown};
    event.key = virtualKey;
    event.repeat = autoRepeat;
    toDungeon(event);
}

void InputRouter::keyUp(std::uint64_t virtualKey) {
    if (virtualKey == consoleVirtualKey) {
        consoleKeyFlag_ = false;
        return;
    }
    if (targets_.consoleOpen() || !state_.raycast.active) return;
    DungeonInput event{DungeonInput::Kind::keyUp};
    event.key = virtualKey;
    toDungeon(event);
}

void InputRouter::focusLost() { toDungeon(DungeonInput{}); }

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
        DungeonInput event{DungeonInput::Kind::pointerMoved};
        event.x = x;
        event.y = y;
        toDungeon(event);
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
    DungeonInput event{DungeonInput::Kind::mouseMotion};
    event.dx = dx;
    event.dy = dy;
    toDungeon(event);
    return true;
}

void InputRouter::toDungeon(const DungeonInput& event) {
    if (state_.dungeon.module != nullptr) state_.dungeon.module->input(state_, event);
}

}  // namespace tavrin
