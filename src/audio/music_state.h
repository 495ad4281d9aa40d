#pragma once
// The front of the music: songs asked for by name (the entries of XMI.RL, up
// to their first '.') are converted once into standard MIDI, kept in a cache
// and handed to the back end `midiMode` selects: the persistent wavetable or
// OPL engine, the General MIDI worker, or, when a persistent engine cannot
// take the song, the legacy one-shot worker. A song can be prepared silently
// and held at a start gate until a video begins. Called on the main thread;
// errors go to standard error, one line each, and never reach the caller.

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_worker.h"
#include "audio/music_settings.h"
#include "audio/music_song.h"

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

void initMusic();
void shutdownMusic();
void stopAllMusic();
void stopMusicTrack();
void prepareXmi(const std::string& name, bool transient, bool loop, bool gated);
void playXmi(const std::string& name, bool transient, bool loop);
void releaseMusicStartGate();
bool isPreparedMusicStarted();
void waitForPreparedMusic();
void startPreparedMusic();
void applyMusicSettings();

bool joinMusicWorker(AudioWorker& worker, std::uint32_t milliseconds, const char* name);
void preloadXmiCache();
MusicSong findCachedXmi(const std::string& name);
MusicSong loadXmiSong(const std::string& name);
void signalMusicStop();
void clearMusicStop();
// The stop event of the "legacy-midi" worker and the start gate's waits,
// made on first use.
AudioEvent* musicStopEvent();
// Stops the song of a persistent engine (a request without a song), when
// its thread exists.
void stopWavetableSong();
void stopOplSong();

}  // namespace tavrin
