#include "engine/pause_bookkeeping.h"

#include <algorithm>

#include "audio/pcm_player.h"
#include "engine/frame_pacing.h"

namespace tavrin {

bool beginPause(PauseBookkeeping& pause, unsigned bit, EngineTime now) {
    if ((pause.bits & bit) != 0) return false;
    const bool first = pause.bits == 0;
    if (first) pause.start = now;
    pause.bits |= bit;
    return first;
}

namespace {

void shiftTimePoint(EngineTime& point, EngineClock::duration length, EngineTime now) {
    if (point.time_since_epoch().count() == 0) return;  // never set: stays unset
    // The engine's loop keeps running while the window has no focus, so a time
    // point may already lie inside the pause; it never moves past now.
    point = std::min(point + length, now);
}

}  // namespace

bool endPause(PauseBookkeeping& pause, unsigned bit, EngineTime now, EngineState& state) {
    if ((pause.bits & bit) == 0) return false;
    pause.bits &= ~bit;
    if (pause.bits != 0) return false;
    const EngineClock::duration length = now >= pause.start ? now - pause.start : EngineClock::duration::zero();
    shiftTimePoint(state.viewAnimation.start, length, now);
    shiftTimePoint(state.lastPresent, length, now);
    shiftTimePoint(state.fpsWindowStart, length, now);
    state.redraw = true;
    return true;
}

// The first reason pauses the PCM clip, the end of the last resumes it where it
// stood.
void pauseFor(EngineState& state, unsigned bit) {
    if (beginPause(state.window.pause, bit, engineNow())) pausePcm();
}

void resumeFor(EngineState& state, unsigned bit) {
    if (endPause(state.window.pause, bit, engineNow(), state)) resumePcm();
}

}  // namespace tavrin
