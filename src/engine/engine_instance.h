#pragma once
// The one engine state the program runs on, for the parts of the program that
// are not handed it yet.

#include "engine/engine_state.h"

namespace tavrin {

extern EngineState engineState;

}  // namespace tavrin
