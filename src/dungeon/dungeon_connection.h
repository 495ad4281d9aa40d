#pragma once
// The dungeon view's place in the program: its hooks in the engine and the
// "raycast" view hook, and the frame it hands to the back ends.

#include "render/raycast_view.h"

namespace tavrin {

// Installs the dungeon's hooks in the engine (dungeonHooks) and its entry as
// the "raycast" view hook. Called once at start-up.
void connectDungeon();

// The frame the active back end draws: the settings reloaded and the fog of
// war updated first (so the fog and the picture agree on the field of view),
// then the pose, the explored layer, the constant block for the client's size
// and the ghost block. Without a maze the view has no map and nothing is drawn.
RaycastView dungeonRaycastView();

}  // namespace tavrin
