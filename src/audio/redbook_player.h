#pragma once
// CD-audio tracks from Ogg Vorbis files: one track at a time, played once on
// its own worker thread through a render stream of the audio device, at the
// music gain. Starting a track stops the previous one. Logs under REDBOOK.

#include <filesystem>

namespace tavrin {

// Starts the track in the file; true when its worker was started.
bool playRedbookTrack(const std::filesystem::path& path);
// Stops and joins the worker; safe when nothing plays.
void stopRedbookTrack();
bool isRedbookPlaying();

}  // namespace tavrin
