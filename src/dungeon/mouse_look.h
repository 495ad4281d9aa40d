#pragma once
// Turning the dungeon view with the mouse. Main thread only.

#include "engine/engine_state.h"

namespace tavrin {

// 2 pi in single precision, the period every dungeon angle is kept within.
inline constexpr float fullTurn = 6.2831855f;

// The angle brought into [0, 2 pi).
float wrapAngle(float angle);

// The turn in radians for one mouse count: 0.0025 at the default sensitivity
// of 50; `mlookSensitivity` (a number, clamped to 1..200) scales it.
float mouseLookRadiansPerCount();

// Turns the view by dx mouse counts (positive turns right) while the dungeon
// is shown; there is no vertical look, dy is unused. True when the view
// turned (the caller asks for a redraw).
bool applyMouseLook(RaycastState& state, int dx, int dy);

// Mouse look without raw input: the cursor's offset from the client centre
// of the window (the main window's native handle) turns the view, and the
// cursor goes back to the centre. True when the view turned.
bool recenterMouseLook(RaycastState& state, void* window);

}  // namespace tavrin
