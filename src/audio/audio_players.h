#pragma once
// The players the game's scenes start, stop and ask about: the clip of a
// video, the CD-audio track and the music. audioPlayers() is this library's
// own players; a test installs a stand-in in their place to see, in order,
// what would play and to decide when it ends, as the audio tests install a
// device. Main thread only.

#include <filesystem>
#include <string>

#include "audio/pcm_mix.h"

namespace tavrin {

class AudioPlayers {
public:
    virtual ~AudioPlayers() = default;

    // A clip in the configured PCM format (playPcm).
    virtual void playPcm(PcmClip clip);
    virtual void stopPcm();
    virtual bool pcmPlaying();
    // CD-audio tracks from their Ogg Vorbis files (playRedbookTrack).
    virtual bool playCdTrack(const std::filesystem::path& path);
    virtual void stopCdTrack();
    virtual bool cdTrackPlaying();
    // The music's scene level: gameplay or the menus.
    virtual void setSceneMix(bool gameplay);
    // Songs by name; transient songs never become the background song.
    virtual void playXmi(const std::string& name, bool transient, bool loop);
    virtual void prepareXmi(const std::string& name, bool transient, bool loop, bool gated);
    // The start gate of a prepared song.
    virtual void releaseMusicStartGate();
    virtual bool isPreparedMusicStarted();
    virtual void waitForPreparedMusic();
    virtual void startPreparedMusic();
    virtual void stopMusicTrack();
    virtual bool musicPlaying();
    virtual std::string midiMode();
};

// The installed players, else this library's own.
AudioPlayers& audioPlayers();
// Installs players in place of the library's own; null restores them. Tests
// only.
void installAudioPlayers(AudioPlayers* players);

}  // namespace tavrin
