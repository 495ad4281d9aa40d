#pragma once
// The sound the engine starts and stops: video clips, CD-audio tracks and
// music. The window layer installs the players of the build at start-up; a
// player that is absent is silent: nothing plays, nothing is playing, a
// prepared song counts as started and no MIDI mode is selected.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

using EngineClip = std::shared_ptr<const std::vector<std::uint8_t>>;

struct EngineAudio {
    // A clip in the configured PCM format; the copy stays valid however long
    // the video lives.
    void (*playPcm)(EngineClip clip) = nullptr;
    void (*stopPcm)() = nullptr;
    bool (*pcmPlaying)() = nullptr;
    // CD-audio tracks from their Ogg Vorbis files.
    bool (*playCdTrack)(const std::filesystem::path& path) = nullptr;
    void (*stopCdTrack)() = nullptr;
    bool (*cdTrackPlaying)() = nullptr;
    // The music's scene level: gameplay or the menus.
    void (*setSceneMix)(bool gameplay) = nullptr;
    // Songs by name; transient songs never become the background song.
    void (*playXmi)(const std::string& name, bool transient, bool loop) = nullptr;
    void (*prepareXmi)(const std::string& name, bool transient, bool loop, bool gated) = nullptr;
    // The start gate of a prepared song.
    void (*releaseMusicStartGate)() = nullptr;
    bool (*isPreparedMusicStarted)() = nullptr;
    void (*waitForPreparedMusic)() = nullptr;
    void (*startPreparedMusic)() = nullptr;
    void (*stopMusicTrack)() = nullptr;
    bool (*musicPlaying)() = nullptr;
    std::string (*midiMode)() = nullptr;
};

extern EngineAudio engineAudio;

void audioPlayPcm(EngineClip clip);
void audioStopPcm();
bool audioPcmPlaying();
bool audioPlayCdTrack(const std::filesystem::path& path);
void audioStopCdTrack();
bool audioCdTrackPlaying();
void audioSetSceneMix(bool gameplay);
void audioPlayXmi(const std::string& name, bool transient, bool loop);
void audioPrepareXmi(const std::string& name, bool transient, bool loop, bool gated);
void audioReleaseMusicStartGate();
bool audioIsPreparedMusicStarted();
void audioWaitForPreparedMusic();
void audioStartPreparedMusic();
void audioStopMusicTrack();
bool audioMusicPlaying();
std::string audioMidiMode();

}  // namespace tavrin
