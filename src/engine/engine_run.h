#pragma once
// The engine's run: start-up, the main loop and the shutdown, in their fixed
// order, over the services the window layer provides.

#include <functional>

#include "engine/engine_state.h"

namespace tavrin {

// What the run drives. The Windows layer implements it with the real window,
// timer period and priorities over the state the run is given; tests record
// the calls.
class EngineHost {
public:
    virtual ~EngineHost() = default;

    // 1 ms timer period, above-normal thread and process priority.
    virtual void raiseTimerAndPriorities() = 0;
    virtual void restoreTimerAndPriorities() = 0;
    // The main window with its back end; raises on failure.
    virtual void createMainWindow() = 0;
    // Shuts the back end down and destroys the window; safe after a failed or
    // partial creation.
    virtual void destroyMainWindow() = 0;
    // True when the script runtime was created, booted and its boot
    // transition applied.
    virtual bool bootScript() = 0;
    // The game cursors at the current presentation scale; false when they
    // cannot be built (the system cursors are used then).
    virtual bool loadCursors() = 0;
    virtual void destroyCursors() = 0;
    // False once the program is quitting.
    virtual bool pumpMessages() = 0;
    virtual void presentFrame(bool force) = 0;
    // The music's scene mix for the menus now showing.
    virtual void updateSceneMix() = 0;
    // One step of the view machine (the dungeon's step in the dungeon view).
    virtual void updateFrame() = 0;
    virtual void saveConfiguration() = 0;
    // Stops the CD-audio track and the PCM clip (joining their workers) and
    // closes their stop events.
    virtual void shutdownAudio() = 0;
};

// Called once the first frame is shown and the cursors are loaded, just
// before the main loop: the updater registers its restart acknowledgement
// here. A failure ends the start-up like any other.
void setUpdaterAcknowledgementHook(std::function<void()> hook);

// Runs the game on `state` until the quit message. The shutdown runs completely on every
// way out, also when start-up or the main loop raised; a step of it that fails
// is reported and the next step still runs. The first error (of the run, else
// of the shutdown) propagates to the caller afterwards.
void runEngineWith(EngineState& state, EngineHost& host);

}  // namespace tavrin
