#include "engine/engine_snapshot.h"

namespace tavrin {

EngineSnapshot captureEngineSnapshot(const EngineState& state, EngineTime now) {
    EngineSnapshot snapshot;
    snapshot.raycastActive = state.raycast.active;
    snapshot.room = state.room;
    snapshot.appliedRoom = state.appliedRoom;
    snapshot.requestedView = state.requestedView;
    snapshot.appliedView = state.appliedView;
    snapshot.viewFrame = state.viewFrame;
    snapshot.viewAnimation = state.viewAnimation;
    snapshot.lastPresent = state.lastPresent;
    snapshot.fpsWindowStart = state.fpsWindowStart;
    snapshot.redraw = state.redraw;
    snapshot.animationRate = state.animationRate;
    snapshot.measuredFps = state.measuredFps;
    snapshot.renderSeconds = state.renderSeconds;
    snapshot.renderedFrames = state.renderedFrames;
    snapshot.screenValid = state.screenValid;
    snapshot.captured = now;
    return snapshot;
}

void restoreEngineSnapshot(EngineState& state, const EngineSnapshot& snapshot, EngineTime now) {
    const EngineClock::duration elapsed = now - snapshot.captured;
    state.raycast.active = snapshot.raycastActive;
    state.room = snapshot.room;
    state.appliedRoom = snapshot.appliedRoom;
    state.requestedView = snapshot.requestedView;
    state.appliedView = snapshot.appliedView;
    state.viewFrame = snapshot.viewFrame;
    state.viewAnimation = snapshot.viewAnimation;
    if (state.viewAnimation.start != EngineTime{}) state.viewAnimation.start += elapsed;
    state.lastPresent = snapshot.lastPresent;
    state.fpsWindowStart = snapshot.fpsWindowStart;
    state.animationRate = snapshot.animationRate;
    state.measuredFps = snapshot.measuredFps;
    state.renderSeconds = snapshot.renderSeconds;
    state.renderedFrames = snapshot.renderedFrames;
    // The picture the playback left on the screen is not the view's.
    state.redraw = true;
    state.screenValid = snapshot.screenValid;
}

}  // namespace tavrin
