#pragma once
// The synthesizers' set-up: the SoundFont of the wavetable back end (the
// configured file, else the General MIDI SoundFont embedded in the program)
// with its General MIDI channel layout, and the OPL player's chips, bank,
// volume model and four-operator channels by music mode.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "audio/music_settings.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/soundfont/soundfont.h"

namespace tavrin {

// The loaded SoundFont every wavetable player copies. Replaced or closed on
// the main thread only; copies are taken under the mutex from any thread.
struct SharedSoundFont {
    std::mutex mutex;
    std::optional<SoundFont> soundFont;
};
extern SharedSoundFont sharedSoundFont;

// The embedded SoundFont resource as the platform finds it in the program.
struct EmbeddedResource {
    enum class Status { found, missing, invalidSize, unreadable };
    Status status = Status::missing;
    std::span<const std::uint8_t> data;  // valid for the process's life
};
using EmbeddedSoundFontReader = EmbeddedResource (*)();
// The platform's reader (the resource RCDATA 202 on Windows; none natively).
EmbeddedResource readEmbeddedSoundFontResource();
// The reader in use; tests install their own.
extern EmbeddedSoundFontReader embeddedSoundFontReader;

// "" or "default.sf2": the embedded SoundFont; else the file, and when that
// fails the warning and the embedded one.
std::optional<SoundFont> loadSoundFont(const std::string& setting);
// The embedded SoundFont, or nothing after one of its error lines.
std::optional<SoundFont> embeddedSoundFont();
// A copy of the shared SoundFont (sharing its samples), else a separate load.
std::optional<SoundFont> copySharedSoundFont(const std::string& setting);
// Stereo output at the rate; bank 0 preset 0 on every channel but 9, which
// takes the drum kit of bank 128; all panned to the centre.
void setupSoundFontChannels(SoundFont& soundFont, int sampleRate);
// Lifts every channel's sustain pedal and turns all its notes off: every
// voice goes into its own release.
void releaseSoundFontNotes(SoundFont& soundFont);

struct OplLayout {
    int chips;
    int fourOperatorChannels;
};
// "opl2" and "opl": 1 chip, no four-operator channels; "dual_opl2": 2 and 0;
// "opl3" and any other mode: 2 and 6.
OplLayout oplLayout(const std::string& mode);
// Emulator, chips, bank, the AIL volume model, four-operator channels, then
// a reset. A setting the player refuses leaves its previous value.
void configureOpl(OplMidiPlayer& player, const MusicSettings& settings);

}  // namespace tavrin
