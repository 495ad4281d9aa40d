#pragma once
// The part of the engine state the console's PLAY sets aside while it plays a
// video over the game, and puts back afterwards: the view, its animation and
// the pacing.

#include <cstdint>
#include <string>

#include "engine/engine_state.h"

namespace tavrin {

struct EngineSnapshot {
    bool raycastActive = false;
    std::string room;
    std::string appliedRoom;
    std::string requestedView;
    std::string appliedView;
    std::uint64_t viewFrame = 0;
    ViewAnimation viewAnimation;
    EngineTime lastPresent{};
    EngineTime fpsWindowStart{};
    bool redraw = false;
    double animationRate = 0.0;
    double measuredFps = 0.0;
    double renderSeconds = 0.0;
    std::uint32_t renderedFrames = 0;
    bool screenValid = false;
    EngineTime captured{};
};

EngineSnapshot captureEngineSnapshot(const EngineState& state, EngineTime now);
// Writes the snapshot back; a running animation's start moves on by the time
// since the capture, so it resumes where it stopped.
void restoreEngineSnapshot(EngineState& state, const EngineSnapshot& snapshot, EngineTime now);

}  // namespace tavrin
