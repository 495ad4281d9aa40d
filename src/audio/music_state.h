#pragma once
// The front of the music: songs asked for by name (the entries of XMI.RL, up
// to their first '.') are converted once into standard MIDI, kept in a cache
// and handed to the back end `midiMode` selects: the persistent wavetable or
// OPL engine, the General MIDI worker, or, when a persistent engine cannot
// take the song, the legacy one-shot worker. A song can be prepared silently
// and held at a start gate until a video begins. Called on the main thread;
// errors go to standard error, one line each, and never reach the caller.

#include <cstdint>
#include <string>

#include "audio/music_playback_state.h"
#include "audio/xmi_cache.h"

namespace tavrin {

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

// Stops the song of a persistent engine (a request without a song), when
// its thread exists.
void stopWavetableSong();
void stopOplSong();

}  // namespace tavrin
