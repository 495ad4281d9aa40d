#pragma once
// Modal playback of one video while the rest of the engine waits: the frame
// rate, the video's speech, the frames shown through the ordinary present on
// an exact clock while messages are pumped, skipping with the space bar, an
// optional loop until a condition holds, the wait for the speech, and the
// engine's view state restored afterwards. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine_state.h"
#include "video/vdx.h"

namespace tavrin {

// Frames per second for a video of `frames` frames (0: its decoded frames):
// the override, else for a silent video its header rate (15 for 0) when
// flagged 0x8000, 10 beside a CD track or 26; a video whose header rate would
// miss its speech by more than a tenth is stretched to the speech.
double vdxPlaybackRate(const VdxVideo& video, std::uint64_t frames);

// Starts a copy of the video's speech (nothing when quitting or silent).
void startVdxAudio(EngineState& state, const VdxVideo& video);

using PlaybackStop = std::function<bool()>;

// Plays `video` (decoded first when it is not), or when null streams the
// loose file at the path `name`. True when the playback was skipped (space,
// or the quit message). Whatever happens, also when decoding or presenting
// fails midway, the speech is stopped and the view state is as it was.
bool playVdx(EngineState& state, const std::string& name, VdxVideo* video, bool startPreparedMusic, bool spaceSkips,
             const PlaybackStop& stopPredicate);
// Script videos, logos and the CD prelude: space skips.
bool playVdxSkippable(EngineState& state, const std::string& name, VdxVideo* video, bool startPreparedMusic);
// The console's PLAY: no skip.
bool playVdxToEnd(EngineState& state, const std::string& name, VdxVideo* video);
// Loops the video until the predicate holds (no skip).
bool playVdxUntil(EngineState& state, const std::string& name, VdxVideo* video, const PlaybackStop& predicate);

// Puts back the video shown before a playback.
void restoreCurrentVdx(EngineState& state, const VdxVideo* saved);

}  // namespace tavrin
