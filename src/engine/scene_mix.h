#pragma once
// The music's scene level follows the menus: the gameplay mix exactly when
// neither the game menu nor the main menu shows.

#include "engine/engine_state.h"

namespace tavrin {

// Leaves the main menu once the script is in a child script or its top bar
// leads to the game menu, then sets the scene mix. Every main-loop turn and
// the start of every transition call it.
void updateSceneMix(EngineState& state);

}  // namespace tavrin
