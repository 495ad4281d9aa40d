#pragma once
// The music's output streams and the gains of its two synthesizers: OPL
// samples amplified six times and scaled by the music volume, SoundFont
// samples scaled by it. Every player fills exactly the free part of the
// device buffer (buffer size less padding), directly, with no extra copy.

#include <cstdint>
#include <memory>

#include "audio/render_stream.h"

namespace tavrin {

class OplMidiPlayer;
class SoundFont;

inline constexpr std::uint32_t musicStreamRate = 44100;
// How far the music renders ahead of the device: a period that takes long
// to fill (a busy machine, a slow thread wake-up) is taken from what is
// queued instead of becoming silence. A stop or a new song is heard after
// what is queued has played.
inline constexpr std::uint32_t musicBufferMs = 60;

// A music stream of 2 channels at 44100 Hz (or the device's fallback rate),
// started when asked; null after the failing step's line on standard error.
// Releasing it is destroying it, on the thread that opened it.
std::unique_ptr<RenderStream> openMusicStream(StreamSampleFormat format, bool start);

// Renders up to `frames` frames of the player into `buffer`; returns the
// samples (both channels counted) the player produced. Those samples are
// multiplied by 6 × the music volume, clamped to 16 bits and truncated
// toward zero; the rest of the buffer is silence.
int renderOplSamples(OplMidiPlayer& player, std::int16_t* buffer, std::uint32_t frames);
// Renders `frames` frames of the chips' release (the song does not move)
// with the same gain.
void renderOplRelease(OplMidiPlayer& player, std::int16_t* buffer, std::uint32_t frames);

// Renders `frames` frames and multiplies every sample by `gain`, unclamped:
// the float stream takes values beyond ±1 as they are.
void renderSoundFontScaled(SoundFont& soundFont, float* buffer, std::uint32_t frames, float gain);

}  // namespace tavrin
