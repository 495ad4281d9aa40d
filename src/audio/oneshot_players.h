#pragma once
// One-shot playback: a song played once, synchronously, on a thread that
// exists for it (the "legacy-midi" worker when a persistent engine cannot
// take the song, or the command-line player). The OPL and SoundFont players
// open their own stream for the song and release it afterwards.

#include <string>

#include "audio/music_settings.h"
#include "audio/music_song.h"

namespace tavrin {

// The body of the "legacy-midi" thread on the legacy path: the song once,
// again after 50 ms while it loops, until a stop.
void legacyWorker(const MusicSong& song, bool transient, bool loop, const std::string& name,
                  const MusicSettings& settings);
// Plays the song once by the mode: "general" through the MIDI stream,
// "wavetable" through the SoundFont player, any other through the OPL one.
void playMidiSync(const MusicSong& song, bool transient, const MusicSettings& settings);
// The same with the state's settings (main thread).
void playMidiSync(const MusicSong& song, bool transient);
void playOplOnce(const MusicSong& song, bool transient, const MusicSettings& settings);
void playSoundFontOnce(const MusicSong& song, bool transient, const MusicSettings& settings);

}  // namespace tavrin
