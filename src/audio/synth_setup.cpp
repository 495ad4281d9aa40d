#include "audio/synth_setup.h"

#include <limits>

#include <fmt/format.h>

#include "audio/midi_track.h"

namespace tavrin {

SharedSoundFont sharedSoundFont;
EmbeddedSoundFontReader embeddedSoundFontReader = &readEmbeddedSoundFontResource;

namespace {

constexpr int oplEmulatorOpal = 3;
constexpr std::size_t largestResource = 2'147'483'647;

}  // namespace

std::optional<SoundFont> embeddedSoundFont() {
    const EmbeddedResource resource = embeddedSoundFontReader();
    switch (resource.status) {
    case EmbeddedResource::Status::missing:
        printMusicLine("ERROR: Embedded default SoundFont resource is missing.");
        return std::nullopt;
    case EmbeddedResource::Status::invalidSize:
        printMusicLine("ERROR: Embedded default SoundFont resource has an invalid size.");
        return std::nullopt;
    case EmbeddedResource::Status::unreadable:
        printMusicLine("ERROR: Embedded default SoundFont resource cannot be read.");
        return std::nullopt;
    case EmbeddedResource::Status::found: break;
    }
    if (resource.data.empty() || resource.data.size() > largestResource) {
        printMusicLine("ERROR: Embedded default SoundFont resource has an invalid size.");
        return std::nullopt;
    }
    Result<SoundFont> loaded = SoundFont::loadMemory(resource.data);
    if (!loaded.ok()) return std::nullopt;
    return std::move(loaded.value());
}

std::optional<SoundFont> loadSoundFont(const std::string& setting) {
    if (setting.empty() || setting == "default.sf2") return embeddedSoundFont();
    Result<SoundFont> loaded = SoundFont::loadFile(setting);
    if (loaded.ok()) return std::move(loaded.value());
    printMusicLine(
        fmt::format("WARNING: Cannot load configured SoundFont '{}'; using the embedded default.", setting).c_str());
    return embeddedSoundFont();
}

std::optional<SoundFont> copySharedSoundFont(const std::string& setting) {
    {
        std::lock_guard lock(sharedSoundFont.mutex);
        if (sharedSoundFont.soundFont) return sharedSoundFont.soundFont->copy();
    }
    return loadSoundFont(setting);
}

void setupSoundFontChannels(SoundFont& soundFont, int sampleRate) {
    soundFont.setOutput(SoundFont::OutputMode::stereoInterleaved, sampleRate, 0.0f);
    soundFont.setVolume(1.0f);
    for (int channel = 0; channel < SoundFont::channelCount; ++channel) {
        const bool drums = channel == 9;
        soundFont.channelSetBank(channel, drums ? 128 : 0);
        soundFont.channelSetPresetNumber(channel, 0, drums);
        soundFont.channelSetPan(channel, 0.5f);
    }
}

void releaseSoundFontNotes(SoundFont& soundFont) {
    constexpr int sustainPedal = 64;
    constexpr int allNotesOff = 123;
    for (int channel = 0; channel < SoundFont::channelCount; ++channel) {
        soundFont.channelMidiControl(channel, sustainPedal, 0);
        soundFont.channelMidiControl(channel, allNotesOff, 0);
    }
}

OplLayout oplLayout(const std::string& mode) {
    if (mode == "opl2" || mode == "opl") return {1, 0};
    if (mode == "dual_opl2") return {2, 0};
    return {2, 6};
}

void configureOpl(OplMidiPlayer& player, const MusicSettings& settings) {
    const OplLayout layout = oplLayout(settings.midiMode);
    player.switchEmulator(oplEmulatorOpal);
    player.setNumChips(layout.chips);
    // A number beyond int is no bank either: the player refuses it as any other.
    const bool fits = settings.midiBank >= std::numeric_limits<int>::min() &&
                      settings.midiBank <= std::numeric_limits<int>::max();
    player.setBank(fits ? static_cast<int>(settings.midiBank) : -1);
    player.setVolumeRangeModel(OplMidiPlayer::volumeModelAil);
    player.setNumFourOpsChn(layout.fourOperatorChannels);
    player.reset();
}

}  // namespace tavrin
