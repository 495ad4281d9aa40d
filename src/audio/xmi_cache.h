#pragma once
// The converted songs: every entry of XMI.RL, by its name up to the first
// '.', converted once into standard MIDI and shared (never copied) by the
// cache, a request and the player. Filled on the main thread and, for a song
// General MIDI converts on first use, on its worker; a lock keeps the two
// apart. Failures print their line on standard error.

#include <string>

#include "audio/music_song.h"

namespace tavrin {

// Converts every song of the index unless the cache holds songs already.
void preloadXmiCache();
// The song of exactly that name, or none.
MusicSong findCachedXmi(const std::string& name);
// The cached song, else the first entry of that name converted and cached.
MusicSong loadXmiSong(const std::string& name);
void clearXmiCache();

}  // namespace tavrin
