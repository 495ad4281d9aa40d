// Entry points of subsystems that are not part of this build yet. Each one
// fails loudly instead of pretending to work.

#include <stdexcept>

#include "app/entry_points.h"

namespace tavrin {

bool runLauncher() { throw std::runtime_error("The launcher is not available in this build"); }

}  // namespace tavrin
