#pragma once
// The script's PLAYCD command: which selection plays which CD-audio track,
// the logo video once before the first track, and the selection that waits
// for (or cuts) the running track. Main thread only.

#include <cstdint>

#include "engine/engine_state.h"

namespace tavrin {

// The track of a selection: none (0) for 0, 1 and 0x62, else the selection
// less one.
std::uint32_t cdTrackForSelection(std::uint8_t selection);

void playCdCommand(EngineState& state, std::uint8_t selection);

}  // namespace tavrin
