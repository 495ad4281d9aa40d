#pragma once
// The dungeon view's own state between frames, beside the engine state's
// dungeon block: the keys held, the movement clock, the fog of war's last
// view and whether the dungeon has hidden the system cursor. The dungeon
// module registered in the engine state owns it (dungeon_connection.h).
// Main thread only.

#include "dungeon/explored_map.h"
#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_movement.h"
#include "engine/dungeon_module.h"
#include "engine/engine_state.h"

namespace tavrin {

struct DungeonRuntime {
    RaycastKeys raycastKeys{};
    RaycastMovementClock raycastMovementClock;
    ExploredViewCache exploredViewCache;
    // The system cursor is hidden by the dungeon (raycast_mode.h).
    bool cursorHiddenByDungeon = false;
};

// A dungeon module that keeps its runtime.
class DungeonModuleWithRuntime : public DungeonModule {
public:
    DungeonRuntime runtime;
};

// The runtime of the dungeon module registered in the state; a logic_error
// when the state has none that keeps one.
DungeonRuntime& dungeonRuntime(EngineState& state);

}  // namespace tavrin
