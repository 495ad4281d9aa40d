#include "engine/engine_instance.h"

namespace tavrin {

// The one state the program runs on.
EngineState engineState;

}  // namespace tavrin
