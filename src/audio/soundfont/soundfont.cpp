#include "audio/soundfont/soundfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "audio/soundfont/soundfont_loader.h"

namespace tavrin {

namespace {

constexpr int controlBlock = 64;  // frames between updates of pitch, filter and LFOs
constexpr int drumBank = 128;

}  // namespace

SoundFont::SoundFont(std::shared_ptr<const sf2::SoundFontData> data) : data_(std::move(data)) {}
SoundFont::SoundFont(SoundFont&&) noexcept = default;
SoundFont& SoundFont::operator=(SoundFont&&) noexcept = default;
SoundFont::~SoundFont() = default;

Result<SoundFont> SoundFont::loadMemory(std::span<const std::uint8_t> file) {
    auto data = sf2::loadSoundFontData(file);
    if (!data) return makeError(data.error());
    return SoundFont(std::move(data).value());
}

Result<SoundFont> SoundFont::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError("Cannot open SoundFont: " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return makeError("Cannot read SoundFont: " + path);
    if (size > 0x7FFFFFFF) return makeError("SoundFont is larger than 2 GiB: " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return makeError("Cannot read SoundFont: " + path);
    auto loaded = loadMemory(bytes);
    if (!loaded) return makeError(loaded.error() + ": " + path);
    return loaded;
}

SoundFont SoundFont::copy() const {
    SoundFont other(data_);
    other.sampleRate_ = sampleRate_;
    other.gainDb_ = gainDb_;
    other.volume_ = volume_;
    return other;
}

void SoundFont::makeVoices() {
    if (voices_.empty()) {
        voices_.resize(voiceCount);
        filterLanes_.resize(voiceCount);
        blockSamples_.resize(static_cast<std::size_t>(voiceCount) * controlBlock);
    }
}

void SoundFont::setOutput(OutputMode, int sampleRate, float gainDb) {
    sampleRate_ = std::clamp(sampleRate, 8000, 384000);
    gainDb_ = gainDb;
    makeVoices();
}

void SoundFont::setVolume(float gain) { volume_ = std::max(gain, 0.0f); }

void SoundFont::reset() {
    for (sf2::Voice& voice : voices_) voice.stop();
    channels_.fill(sf2::ChannelState{});
}

sf2::ChannelState* SoundFont::channelAt(int channel) {
    if (channel < 0 || channel >= channelCount) return nullptr;
    return &channels_[static_cast<std::size_t>(channel)];
}

int SoundFont::findPreset(int bank, int number) const {
    for (std::size_t i = 0; i < data_->presets.size(); ++i) {
        if (data_->presets[i].bank == bank && data_->presets[i].number == number) return static_cast<int>(i);
    }
    return -1;
}

int SoundFont::channelPreset(int channel) const {
    return channel >= 0 && channel < channelCount ? channels_[static_cast<std::size_t>(channel)].preset : -1;
}

void SoundFont::channelSetBank(int channel, int bank) {
    if (sf2::ChannelState* c = channelAt(channel)) c->bank = static_cast<std::uint16_t>(std::clamp(bank, 0, 0x3FFF));
}

bool SoundFont::channelSetPresetNumber(int channel, int number, bool drums) {
    sf2::ChannelState* c = channelAt(channel);
    if (c == nullptr) return false;
    const int bank = c->bank & 0x3FFF;
    int index = -1;
    if (drums) {
        index = findPreset(bank >= drumBank ? bank : drumBank | bank, number);
        if (index < 0) index = findPreset(drumBank, number);
        if (index < 0) index = findPreset(drumBank, 0);
    } else {
        index = findPreset(bank, number);
        if (index < 0) index = findPreset(0, number);
    }
    if (index < 0 && !data_->presets.empty()) index = 0;
    c->preset = index;
    return index >= 0;
}

void SoundFont::channelSetPan(int channel, float pan) {
    if (sf2::ChannelState* c = channelAt(channel)) {
        c->controllers[10] = static_cast<std::uint8_t>(std::lround(std::clamp(pan, 0.0f, 1.0f) * 127.0f));
        ++c->version;
    }
}

void SoundFont::channelSetVolume(int channel, float volume) {
    if (sf2::ChannelState* c = channelAt(channel)) c->volume = std::max(volume, 0.0f);
}

void SoundFont::channelSetPitchWheel(int channel, int value) {
    if (sf2::ChannelState* c = channelAt(channel)) {
        c->pitchWheel = static_cast<std::uint16_t>(std::clamp(value, 0, 16383));
        ++c->version;
    }
}

sf2::Voice* SoundFont::allocateVoice() {
    makeVoices();
    sf2::Voice* quietestReleased = nullptr;
    sf2::Voice* quietest = nullptr;
    for (sf2::Voice& voice : voices_) {
        if (!voice.active) return &voice;
        if (!voice.held && !voice.sustained &&
            (quietestReleased == nullptr || voice.currentGain < quietestReleased->currentGain)) {
            quietestReleased = &voice;
        }
        if (quietest == nullptr || voice.currentGain < quietest->currentGain) quietest = &voice;
    }
    return quietestReleased != nullptr ? quietestReleased : quietest;
}

void SoundFont::channelNoteOn(int channel, int key, float velocity) {
    sf2::ChannelState* c = channelAt(channel);
    if (c == nullptr || key < 0 || key > 127) return;
    if (!(velocity > 0)) {
        channelNoteOff(channel, key);
        return;
    }
    const int midiVelocity = std::clamp(static_cast<int>(std::lround(velocity * 127.0f)), 1, 127);
    if (c->preset < 0 || c->preset >= static_cast<int>(data_->presets.size())) return;
    makeVoices();
    // The key's previous note on this channel is released.
    for (sf2::Voice& voice : voices_) {
        if (voice.active && voice.channel == channel && voice.key == key && (voice.held || voice.sustained)) {
            voice.release();
        }
    }
    const sf2::Preset& preset = data_->presets[static_cast<std::size_t>(c->preset)];
    const std::uint64_t note = ++noteCounter_;
    for (std::uint32_t i = 0; i < preset.regionCount; ++i) {
        const sf2::Region& region = data_->regions[preset.firstRegion + i];
        if (key < region.lowKey || key > region.highKey || midiVelocity < region.lowVelocity ||
            midiVelocity > region.highVelocity) {
            continue;
        }
        const std::int32_t exclusive = region.generators[sf2::exclusiveClass];
        if (exclusive != 0) {
            for (sf2::Voice& voice : voices_) {
                if (voice.active && voice.channel == channel && voice.exclusiveClass == exclusive &&
                    voice.noteId != note) {
                    voice.releaseFast(sampleRate_);
                }
            }
        }
        sf2::Voice* voice = allocateVoice();
        voice->start(*data_, region, *c, channel, key, midiVelocity, note, sampleRate_);
    }
}

void SoundFont::channelNoteOff(int channel, int key) {
    sf2::ChannelState* c = channelAt(channel);
    if (c == nullptr) return;
    const bool sustain = c->sustain();
    for (sf2::Voice& voice : voices_) {
        if (!voice.active || voice.channel != channel || voice.key != key || !voice.held) continue;
        if (sustain) {
            voice.held = false;
            voice.sustained = true;
        } else {
            voice.release();
        }
    }
}

void SoundFont::releaseSustained(int channel) {
    for (sf2::Voice& voice : voices_) {
        if (voice.active && voice.channel == channel && voice.sustained) voice.release();
    }
}

void SoundFont::channelMidiControl(int channel, int controller, int value) {
    sf2::ChannelState* c = channelAt(channel);
    if (c == nullptr || controller < 0 || controller > 127) return;
    value = std::clamp(value, 0, 127);
    switch (controller) {
    case 0:  // bank select MSB: alone it acts as the bank number
        c->bank = static_cast<std::uint16_t>(0x8000 | value);
        return;
    case 32:  // bank select LSB: after an MSB, bank = MSB × 128 + LSB
        c->bank = static_cast<std::uint16_t>((c->bank & 0x8000 ? (c->bank & 0x7F) << 7 : 0) | value);
        return;
    case 6:
        if (c->rpn == 0) c->bendSemitones = static_cast<std::uint8_t>(value);
        break;
    case 38:
        if (c->rpn == 0) c->bendCents = static_cast<std::uint8_t>(value);
        break;
    case 98:
    case 99:  // an NRPN deselects the RPN
        c->rpn = 0x3FFF;
        break;
    case 100:
        c->rpn = static_cast<std::uint16_t>((c->rpn & 0x3F80) | value);
        break;
    case 101:
        c->rpn = static_cast<std::uint16_t>((c->rpn & 0x7F) | (value << 7));
        break;
    case 120:  // all sound off: at once, no release
        for (sf2::Voice& voice : voices_) {
            if (voice.active && voice.channel == channel) voice.stop();
        }
        return;
    case 121: {  // reset all controllers (RP-15): volume, pan, bank, program and the bend range stay
        const std::uint8_t volume = c->controllers[7];
        const std::uint8_t panValue = c->controllers[10];
        c->controllers = sf2::ChannelState::initialControllers();
        c->controllers[7] = volume;
        c->controllers[10] = panValue;
        c->pitchWheel = 8192;
        c->channelPressure = 0;
        c->rpn = 0x3FFF;
        ++c->version;
        releaseSustained(channel);
        return;
    }
    case 123:  // all notes off, as note-offs: the sustain pedal still holds
        for (sf2::Voice& voice : voices_) {
            if (!voice.active || voice.channel != channel || !voice.held) continue;
            if (c->sustain()) {
                voice.held = false;
                voice.sustained = true;
            } else {
                voice.release();
            }
        }
        return;
    default:
        break;
    }
    const bool wasSustained = c->sustain();
    c->controllers[static_cast<std::size_t>(controller)] = static_cast<std::uint8_t>(value);
    ++c->version;
    if (controller == 64 && wasSustained && !c->sustain()) releaseSustained(channel);
}

void SoundFont::renderFloat(float* buffer, int frames, bool mixing) {
    if (buffer == nullptr || frames <= 0) return;
    if (!mixing) std::memset(buffer, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    const float gain = volume_ * std::pow(10.0f, gainDb_ / 20.0f);
    for (int at = 0; at < frames; at += controlBlock) {
        const int n = std::min(controlBlock, frames - at);
        std::size_t filtered = 0;
        float* points = blockSamples_.data();
        for (sf2::Voice& voice : voices_) {
            if (!voice.active) continue;
            const sf2::ChannelState& c = channels_[voice.channel];
            if (!voice.prepareBlock(*data_, c, gain * c.volume, sampleRate_)) continue;
            voice.sampleBlock(points, n);
            points += controlBlock;
            if (voice.filterOn) filterLanes_[filtered++] = &voice;
        }
        sf2::filterVoices(std::span<sf2::Voice* const>(filterLanes_.data(), filtered), n);
        for (sf2::Voice& voice : voices_) {
            if (voice.active) voice.mixBlock(buffer + 2 * at, n);
        }
    }
}

bool SoundFont::isKeySounding(int channel, int key) const {
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const sf2::Voice& v) { return v.active && v.channel == channel && v.key == key; });
}

int SoundFont::activeVoices() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const sf2::Voice& v) { return v.active; }));
}

}  // namespace tavrin
