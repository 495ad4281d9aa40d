#pragma once
// The dungeon's records. Those it shares with the back ends (the maze grid,
// the pose, the constant and ghost blocks) sit in render/raycast_view.h, and
// the dungeon block of the engine state (RaycastState) in engine/engine_state.h,
// so that neither lower layer reaches up here.

#include "engine/engine_state.h"
#include "render/raycast_view.h"

namespace tavrin {

// The grid behind a view's maze, which the dungeon made from one
// (raycastMaze): the back ends take cells and a size, the processor renderer
// and the map walk the grid's rows. Null for a maze of another shape.
inline const BasementGrid* basementGridOf(const RaycastMaze& maze) {
    static_assert(sizeof(BasementGrid) == basementCellCount, "the grid's rows lie back to back");
    if (maze.width != basementMapWidth || maze.height != basementMapHeight || maze.cells.size() != basementCellCount) {
        return nullptr;
    }
    return reinterpret_cast<const BasementGrid*>(maze.cells.data());
}

}  // namespace tavrin
