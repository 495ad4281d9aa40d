#pragma once
// What the music's players share with the front that starts them: the music
// state (the background song and its resume position, the copies of the
// settings, the "legacy-midi" worker, the playing flag), the stop event of
// that worker and the start gate's waits, and the bounded join of a music
// worker. The players (persistent engines, General MIDI, one-shot) include
// this, never the front.

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_worker.h"
#include "audio/music_settings.h"

namespace tavrin {

class AudioEvent;

struct MusicState {
    std::string backgroundSong;           // the current non-transient song
    std::atomic<double> savedPosition{0};  // seconds; where the background song resumes (OPL)
    // The copies of the settings; main thread only. A failed wavetable
    // request sets `midiMode` to "opl3" until the next request re-reads it.
    std::string midiMode;
    std::string soundFont;
    std::int64_t midiBank = 0;
    AudioWorker legacyThread;              // "legacy-midi": General MIDI or one-shot
    std::atomic<bool> musicPlaying{false};  // a back end sounds a song
};
extern MusicState musicState;

// The settings as the state holds them, for a request to carry.
MusicSettings currentMusicSettings();
// Reads midiMode, midiEnabled, midiBank, soundFont and midiVolume from the
// configuration into the state and the mix.
void readMusicSettings();

// The stop event of the "legacy-midi" worker and the start gate's waits,
// made on first use; set to stop, reset to clear; closed at shutdown.
AudioEvent* musicStopEvent();
void signalMusicStop();
void clearMusicStop();
void closeMusicStopEvent();

// The bounded join under MUSIC ("legacy-midi", "wavetable", "opl").
bool joinMusicWorker(AudioWorker& worker, std::uint32_t milliseconds, const char* name);

}  // namespace tavrin
