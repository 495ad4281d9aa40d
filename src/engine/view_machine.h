#pragma once
// The view state machine between script transitions: a request of one or
// more views ("ROOM:name;suffix" joined by ','), each loaded from its room
// and animated once or shown still, the view hooks run when an animation
// completes, and every request ending on a still view. Also keeps the
// background song going. Main thread only.

#include <string>
#include <string_view>

#include "engine/engine_state.h"

namespace tavrin {

struct ViewSpec {
    std::string room;  // empty: the current room stays
    std::string name;
    bool isStatic = false;  // the suffix contains "static" (case-sensitive)
    std::string suffix;
};

ViewSpec parseViewSpec(std::string_view text);

// Loads (or keeps) the named video of the current room as the view: still on
// its last frame, or animated from its first frame from `start`. Throws the
// load error.
void setupView(EngineState& state, const std::string& name, bool still, EngineTime start);

// One step of the view machine; in the dungeon view the dungeon's step.
void updateFrame(EngineState& state);

// Starts the song SETBACKGROUNDSONG asked for when it is due: asked once per
// name, again only after it was heard and stopped, or after a PLAYSONG song
// once no request is still starting; never while a CD-audio track plays
// (starting a song would stop the track).
void ensureBackgroundSong(EngineState& state);

}  // namespace tavrin
