#pragma once
// Walking the maze: keyboard movement with sliding wall collision. Main
// thread only.

#include "dungeon/raycast_keys.h"
#include "dungeon/raycast_types.h"
#include "engine/engine_state.h"

namespace tavrin {

// The player is a circle of this radius: no wall cell, and nothing outside
// the grid, comes closer to the pose than this.
inline constexpr float playerRadius = 0.3f;
// The longest single step of the collision walk: shorter than the radius, so
// no step jumps over a corner.
inline constexpr float collisionSubStep = 0.15f;
// A tick never moves more than this much time's worth: a pause, a window drag
// or re-entering the dungeon does not teleport the player.
inline constexpr float longestMovementTick = 0.1f;

// True when the player circle at (px, py) overlaps a solid cell of the grid
// (the outside of the grid counts as solid).
bool collidesWithWall(const BasementGrid& grid, float px, float py);

// One movement of dt seconds with the held keys: W/Up forward, S/Down back,
// A/Left and D/Right strafe, Shift runs; a diagonal is no faster than a
// straight move. Each axis is tried on its own in sub-steps, so a blocked
// axis slides along the wall. False when the keys ask for no motion at all
// (then nothing changed); true otherwise, also when walls stopped it.
bool stepRaycastPlayer(RaycastState& state, const RaycastKeys& keys, float dt);

// The clock of the movement: the time of the last tick. It starts at the first
// tick ever, so that tick moves nothing; while the dungeon is off no tick
// reads the clock, so the first tick afterwards sees the whole pause (and the
// clamp cuts it down).
struct RaycastMovementClock {
    bool started = false;
    EngineTime lastTick{};
};

// The per-pass movement of the engine's frame update while the dungeon is
// shown: the time since the clock's last tick (engineNow, at most 0.1 s) walks
// the pose with the held keys. True when the keys moved it (the caller asks
// for a redraw).
bool moveRaycastPlayer(RaycastState& state, const RaycastKeys& keys, RaycastMovementClock& clock);

}  // namespace tavrin
