#include "engine/engine_control.h"

namespace tavrin {

void requestQuit(EngineState& state) { state.window.quitRequested = true; }

bool quitRequested(const EngineState& state) { return state.window.quitRequested; }

void setMenuMode(EngineState& state, bool inUse) { state.window.menuMode = inUse; }

bool menuModeActive(const EngineState& state) { return state.window.menuMode; }

void requestRedraw(EngineState& state) { state.redraw = true; }

void setViewAsideForConsole(EngineState& state) {
    state.raycast.active = false;
    state.screenValid = false;
    state.redraw = true;
}

}  // namespace tavrin
