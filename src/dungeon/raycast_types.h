#pragma once
// The dungeon's records. Those it shares with the back ends (the maze grid,
// the pose, the constant and ghost blocks) sit in render/raycast_view.h, and
// the dungeon block of the engine state (RaycastState) in engine/engine_state.h,
// so that neither lower layer reaches up here.

#include "engine/engine_state.h"
#include "render/raycast_view.h"
