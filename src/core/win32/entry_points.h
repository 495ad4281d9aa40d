#pragma once
// What the program entry calls in the other subsystems. Each is defined by
// its own subsystem; the ones not built yet live in entry_points_pending.cpp.

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// The updater's claim on the run: an exit code ends the process at once.
std::optional<int> handleUpdateArgs(std::vector<std::string>& args);

// The launcher window; true when the user chose to play.
bool runLauncher();

// The game itself, until its window is closed.
void runEngine();

}  // namespace tavrin
