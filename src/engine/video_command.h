#pragma once
// The script's video command: a predecoded copy when the new game prepared
// one, else the video loaded by reference and decoded over the screen and
// background, played modally, and its last (or first) frame kept as the
// still view. Transition videos are only painted into the screen; the boot
// video may first show the music preparation screen; the grate's exit video
// fades into the dungeon. Main thread only.

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/transition_context.h"
#include "render/raycast_view.h"
#include "script/qsx_results.h"

namespace tavrin {

// The flags a video is decoded and played with: 0x80 added after a
// transition video (unless this one is one too, or keeps its first frame);
// `memory` then says whether this one was a transition video.
std::uint16_t effectiveVideoFlags(std::uint16_t flags, bool& memory);

void applyVideoCommand(EngineState& state, ApplyContext& context, const QsxVideoCommand& command);

// True when the video was played or painted; `frames` (when given) gets its
// decoded frame count.
bool playQsxVideo(EngineState& state, const QsxVideoCommand& command, bool startPreparedMusic,
                  PreparedQsxVideo* prepared, std::uint64_t* frames = nullptr);

// The grate puzzle's exit video (MC mg_thru in a child script with variable
// 0xF8 at 0x31).
bool isGrateExitVideo(EngineState& state, const QsxVideoCommand& command);

// Whether a saved dungeon pose stands on an open cell of the maze (a missing
// maze accepts none).
bool basementPoseOpen(const BasementGrid* map, const BasementPosition& pose);

void enterBasementFromGrate(EngineState& state);

}  // namespace tavrin
