#pragma once
// Carrying out what one script run yields: its commands in order, each by the
// handler of its kind, then the quit message (the script ended) or a settled
// screen. Main thread only.

#include <cstdint>

#include "engine/transition_context.h"
#include "script/qsx_results.h"

namespace tavrin {

void applyQsxTransition(const QsxTransition& transition, bool startPreparedMusic, PredecodeFuture* predecodeFuture);
void applyCommand(ApplyContext& context, const QsxCommand& command);

// The handlers of the simple kinds.
void copyScreenToBackground();
void copyBackgroundRect(const CopyRectToBgCommand& command);
void sleepTicks(std::uint16_t ticks);
void playSongCommand(const ApplyContext& context, const PlaySongCommand& command);
void setBackgroundSong(const SetBackgroundSongCommand& command);
void armPaletteMerge();
void fadeOutAndClear();

}  // namespace tavrin
