#pragma once
// The music mix: the music volume, the scene level (gameplay or main menu)
// and the duck while video dialogue plays. `effectiveMusicVolume` is the one
// gain every music renderer and the CD-audio player apply; its inputs are
// atomics, so it is read from any audio thread without a lock.

#include <atomic>
#include <cstdint>

namespace tavrin {

struct MusicMix {
    std::atomic<float> musicVolume{1.0f};  // `midiVolume` / 100, clamped to 0..1
    std::atomic<float> sceneLevel{1.0f};
    std::atomic<bool> sceneGameplay{false};
    std::atomic<bool> duckActive{false};
    std::atomic<bool> midiEnabled{true};  // the copy of the setting
};

extern MusicMix musicMix;

// clamp(musicVolume × f, 0, 1): f is 0.35 while dialogue ducks gameplay,
// else the scene level.
float effectiveMusicVolume();

// Gameplay (level 0.8) or the main menu (1.0); logs under MUSIC when it
// changed anything.
void setSceneMix(bool gameplay);

// The duck while a PCM clip plays; called from the PCM worker and the main
// thread. Logs under MUSIC when the state changed.
void setDialogueDuck(bool active);

// Stores `midiVolume` percent as the music volume.
void setMusicVolumePercent(std::int64_t percent);

// The General MIDI device's volume step: the music installs it while its
// stream is open; it receives the effective volume in both channels
// (v × 0x10001, v = round(effective × 65535)).
using MidiVolumeHook = void (*)(std::uint32_t volume);
extern std::atomic<MidiVolumeHook> generalMidiVolumeHook;

}  // namespace tavrin
