#pragma once
// What the program entry calls in subsystems that are not built yet. Each
// declaration moves to its subsystem's own header when that subsystem is
// built; until then entry_points_pending.cpp defines it.

namespace tavrin {

// The launcher window; true when the user chose to play.
bool runLauncher();

}  // namespace tavrin
