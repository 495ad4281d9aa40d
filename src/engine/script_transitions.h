#pragma once
// Carrying out what one script run yields: its commands in order, each by the
// handler of its kind, then the quit message (the script ended) or a settled
// screen. Main thread only.

#include <cstdint>

#include "engine/engine_state.h"
#include "engine/transition_context.h"
#include "script/qsx_results.h"

namespace tavrin {

void applyQsxTransition(EngineState& state, const QsxTransition& transition, bool startPreparedMusic,
                        PredecodeFuture* predecodeFuture);
void applyCommand(EngineState& state, ApplyContext& context, const QsxCommand& command);

// The handlers of the simple kinds.
void copyScreenToBackground(EngineState& state);
void copyBackgroundRect(EngineState& state, const CopyRectToBgCommand& command);
void sleepTicks(EngineState& state, std::uint16_t ticks);
void playSongCommand(EngineState& state, const ApplyContext& context, const PlaySongCommand& command);
void setBackgroundSong(EngineState& state, const SetBackgroundSongCommand& command);
void armPaletteMerge(EngineState& state);
void fadeOutAndClear(EngineState& state);

}  // namespace tavrin
