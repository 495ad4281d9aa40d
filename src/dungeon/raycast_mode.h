#pragma once
// Entering the dungeon view, and whether the dungeon has hidden the system
// cursor. Main thread only.

#include "dungeon/dungeon_runtime.h"
#include "dungeon/raycast_types.h"
#include "engine/engine_state.h"

namespace tavrin {

// The text of the box shown when the grid holds no start marker.
inline constexpr const char* noPlayerStartMessage = "No player start position found in the map!";

// Enters dungeon mode: the maze, paced at the display's refresh rate, the
// configured field of view, the cursor hidden, the face list built on the
// first entry, the pose at the start marker (a box when there is none; the
// previous pose stays), a fresh fog of war, the view animations stopped, the
// held keys released, and the back end's targets rebuilt for the window size.
// The walking speeds and the map overlay's state carry over. The cursor and
// the keys are the runtime's.
void enterRaycastMode(EngineState& state, DungeonRuntime& runtime);
// The same with another maze in place of the game's (the grid must outlive
// the dungeon view).
void enterRaycastMode(EngineState& state, DungeonRuntime& runtime, const BasementGrid& grid);

// The system cursor keeps a display counter: every hide needs exactly one
// show. The dungeon hides it on entry and on resuming from the game menu, and
// shows it when parked behind the game menu and when the window goes away;
// repeated calls of either do nothing, so re-entering the dungeon (after a
// ghost death, say) never leaves the cursor hidden in the menus and the 2-D
// game.
void hideDungeonCursor(DungeonRuntime& runtime);
void showDungeonCursor(DungeonRuntime& runtime);
bool dungeonCursorHidden(const DungeonRuntime& runtime);

}  // namespace tavrin
