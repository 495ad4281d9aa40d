#pragma once
// PCM clip playback: one clip at a time on its own worker thread, through a
// render stream of the audio device. The entry points run on the main thread;
// a new clip always stops and joins the previous one first. Logs under AUDIO.

#include <cstdint>
#include <span>

#include "audio/pcm_format.h"
#include "audio/pcm_mix.h"
#include "audio/pcm_player_state.h"

namespace tavrin {

// Clips of the videos' effects: {22050 Hz, mono, 8 bits}, returning at once;
// the positional one follows the last setPcmPosition.
void playPcmEffect(PcmClip clip);
void playPcmEffectAt(PcmClip clip);
// Clips in the configured format, waiting (up to 500 ms) for the sound to start.
void playPcmCopy(std::span<const std::uint8_t> bytes);
void playPcm(PcmClip clip);
void playPcmWithFormat(PcmClip clip, const PcmFormat& format);
// The core of the five above. Positional clips never wait.
void startPcmPlayback(PcmClip clip, const PcmFormat& format, bool positional, bool wait);

// The source's offset from the listener in map cells: x to the right, y ahead.
void setPcmPosition(double x, double y, bool occluded);

// Re-reads `pcmEnabled` and `pcmVolume`.
void applyPcmSettings();

void stopPcm();
void pausePcm();
void resumePcm();
bool isPcmPlaying();

// Asks both audio workers to stop without waiting (the way out of the program).
void signalAudioStop();
// Stops the CD-audio track and the clip and closes both stop events.
void shutdownAudio();

}  // namespace tavrin
