#include "audio/opl/opl_midi_player.h"

#include <algorithm>

#include "audio/opl/opl_tables.h"

namespace tavrin {

namespace {

constexpr int percussionChannel = 9;
constexpr std::size_t renderChunk = 512;  // frames a chip renders at once into the scratch buffer
// Highest note (after the instrument's offset) the chip reaches in block 7;
// higher ones go down by octaves.
constexpr int highestNote = 114;

// Operator offsets of the nine two-operator channels of a register set; the
// carrier is 3 above the modulator.
constexpr std::array<std::uint8_t, 9> operatorOffset = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// OPL3 output bits of register 0xC0: 0x10 left, 0x20 right.
std::uint8_t panBits(int pan) {
    if (pan <= 42) return 0x10;
    if (pan <= 84) return 0x30;
    return 0x20;
}

}  // namespace

OplMidiPlayer::OplMidiPlayer(int sampleRate)
    : OplMidiPlayer(sampleRate, &makeNukedOplChip,
                    std::shared_ptr<const GenmidiBank>(&embeddedGenmidiBank(), [](const GenmidiBank*) {})) {}

OplMidiPlayer::OplMidiPlayer(int sampleRate, OplChipFactory chips, std::shared_ptr<const GenmidiBank> bank)
    : sampleRate_(sampleRate),
      chipFactory_(std::move(chips)),
      bank_(std::move(bank)),
      scratch_(renderChunk * 2),
      sum_(renderChunk * 2) {
    makeChips();
}

OplMidiPlayer::~OplMidiPlayer() = default;

bool OplMidiPlayer::switchEmulator(int emulator) {
    if (emulator < 0 || emulator > 3) return false;
    emulator_ = emulator;
    return true;
}

bool OplMidiPlayer::setNumChips(int chips) {
    if (chips != 1 && chips != 2) return false;
    if (chips != chipCount_) {
        chipCount_ = chips;
        makeChips();
    }
    return true;
}

bool OplMidiPlayer::setBank(int bank) { return bank == 0; }

bool OplMidiPlayer::setVolumeRangeModel(int model) {
    if (model != volumeModelAuto && model != volumeModelAil) return false;
    volumeModel_ = model;
    return true;
}

bool OplMidiPlayer::setNumFourOpsChn(int channels) {
    if (channels < 0 || channels > 6 * chipCount_) return false;
    fourOpChannels_ = channels;
    return true;
}

void OplMidiPlayer::makeChips() {
    chips_.clear();
    for (int i = 0; i < chipCount_; ++i) {
        chips_.push_back(chipFactory_(sampleRate_));
        OplChip& chip = *chips_.back();
        chip.writeRegister(0x105, 0x01);  // OPL3 mode: both register sets, stereo output bits
        chip.writeRegister(0x104, 0x00);  // no four-operator pairs
        chip.writeRegister(0x001, 0x20);  // waveform select
        chip.writeRegister(0x008, 0x40);  // note select: keyboard split on bit 9 of the F-number
        chip.writeRegister(0x0BD, 0x00);  // melodic mode, shallow tremolo and vibrato
    }
    voices_.assign(static_cast<std::size_t>(chipCount_ * channelsPerChip), Voice{});
}

void OplMidiPlayer::resetChannels() { channels_.fill(ChannelState{}); }

void OplMidiPlayer::reset() {
    makeChips();
    resetChannels();
}

Status OplMidiPlayer::openData(std::span<const std::uint8_t> midi) {
    song_.reset();
    eventFrames_.clear();
    endFrame_ = 0;
    auto parsed = parseMidiSong(midi);
    if (!parsed) return makeError(parsed.error());
    song_ = std::make_unique<MidiSong>(std::move(parsed).value());
    eventFrames_.reserve(song_->events.size());
    for (const MidiSongEvent& event : song_->events) eventFrames_.push_back(song_->frameOf(event.time, sampleRate_));
    endFrame_ = song_->frameOf(song_->endTime, sampleRate_);
    positionRewind();
    return {};
}

double OplMidiPlayer::totalTimeLength() const {
    return song_ ? static_cast<double>(endFrame_) / sampleRate_ : 0.0;
}

void OplMidiPlayer::positionRewind() { positionSeek(0.0); }

void OplMidiPlayer::positionSeek(double seconds) {
    makeChips();
    resetChannels();
    nextEvent_ = 0;
    frame_ = 0;
    if (!song_) return;
    std::uint64_t target = 0;
    if (seconds > 0) {
        const double frames = seconds * sampleRate_;
        target = frames >= static_cast<double>(endFrame_) ? endFrame_ : static_cast<std::uint64_t>(frames + 0.5);
    }
    // Programs, controllers and bends before the target are applied without
    // sound; notes are left out.
    while (nextEvent_ < eventFrames_.size() && eventFrames_[nextEvent_] < target) {
        applyEvent(song_->events[nextEvent_], true);
        ++nextEvent_;
    }
    frame_ = std::min(target, endFrame_);
}

double OplMidiPlayer::positionTell() const { return static_cast<double>(frame_) / sampleRate_; }

int OplMidiPlayer::play(int sampleCount, std::int16_t* out) {
    if (sampleCount <= 0 || out == nullptr) return 0;
    const std::size_t frames = static_cast<std::size_t>(sampleCount) / 2;
    std::size_t done = 0;
    if (song_) {
        while (done < frames) {
            while (nextEvent_ < eventFrames_.size() && eventFrames_[nextEvent_] <= frame_) {
                applyEvent(song_->events[nextEvent_], false);
                ++nextEvent_;
            }
            if (frame_ >= endFrame_) break;
            std::uint64_t until = endFrame_;
            if (nextEvent_ < eventFrames_.size()) until = std::min(until, eventFrames_[nextEvent_]);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(until - frame_, frames - done));
            renderFrames(out + 2 * done, n);
            done += n;
            frame_ += n;
        }
    }
    std::fill(out + 2 * done, out + sampleCount, std::int16_t{0});
    return static_cast<int>(done * 2);
}

void OplMidiPlayer::panic() {
    for (ChannelState& channel : channels_) channel.sustain = false;
    for (Voice& voice : voices_) {
        if (voice.state == VoiceState::held || voice.state == VoiceState::sustained) releaseVoice(voice);
    }
}

void OplMidiPlayer::renderRelease(std::int16_t* out, std::size_t frames) { renderFrames(out, frames); }

void OplMidiPlayer::restartSong() {
    panic();
    resetChannels();
    nextEvent_ = 0;
    frame_ = 0;
}

void OplMidiPlayer::renderFrames(std::int16_t* out, std::size_t frames) {
    constexpr bool unity = outputGainNumerator == outputGainDenominator;
    if (chips_.size() == 1 && unity) {
        chips_[0]->generate(out, frames);
        return;
    }
    for (std::size_t at = 0; at < frames; at += renderChunk) {
        const std::size_t n = std::min(renderChunk, frames - at);
        std::int16_t* const chunk = out + 2 * at;
        chips_[0]->generate(chunk, n);
        std::copy(chunk, chunk + 2 * n, sum_.begin());
        for (std::size_t c = 1; c < chips_.size(); ++c) {
            chips_[c]->generate(scratch_.data(), n);
            for (std::size_t i = 0; i < 2 * n; ++i) sum_[i] += scratch_[i];
        }
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const std::int32_t v = sum_[i] * outputGainNumerator / outputGainDenominator;
            chunk[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
        }
    }
}

void OplMidiPlayer::applyEvent(const MidiSongEvent& event, bool silent) {
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80:
        if (!silent) noteOff(channel, event.data1);
        break;
    case 0x90:
        if (silent) break;
        if (event.data2 == 0) {
            noteOff(channel, event.data1);
        } else {
            noteOn(channel, event.data1, event.data2);
        }
        break;
    case 0xB0:
        controller(channel, event.data1, event.data2);
        break;
    case 0xC0:
        channels_[static_cast<std::size_t>(channel)].program = event.data1;
        break;
    case 0xE0: {
        channels_[static_cast<std::size_t>(channel)].bend = static_cast<std::uint16_t>(event.data1 | (event.data2 << 7));
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            const Voice& voice = voices_[i];
            if (voice.midiChannel == channel &&
                (voice.state == VoiceState::held || voice.state == VoiceState::sustained)) {
                writeFrequency(static_cast<int>(i), true);
            }
        }
        break;
    }
    default:  // key and channel pressure: no effect on these instruments
        break;
    }
}

void OplMidiPlayer::noteOn(int channel, int key, int velocity) {
    int instrument = 0;
    if (channel == percussionChannel) {
        if (key < GenmidiBank::lowestPercussionKey || key > GenmidiBank::highestPercussionKey) return;
        instrument = GenmidiBank::firstPercussion + key - GenmidiBank::lowestPercussionKey;
    } else {
        instrument = channels_[static_cast<std::size_t>(channel)].program;
    }
    // A key struck again ends its previous note on that channel.
    for (Voice& voice : voices_) {
        if (voice.midiChannel == channel && voice.key == key &&
            (voice.state == VoiceState::held || voice.state == VoiceState::sustained)) {
            releaseVoice(voice);
        }
    }
    const GenmidiInstrument& data = bank_->instruments[static_cast<std::size_t>(instrument)];
    const int voiceCount = data.isDoubleVoice() ? 2 : 1;
    for (int v = 0; v < voiceCount; ++v) startVoice(allocateVoice(), channel, key, velocity, instrument, v);
}

void OplMidiPlayer::noteOff(int channel, int key) {
    const bool sustain = channels_[static_cast<std::size_t>(channel)].sustain;
    for (Voice& voice : voices_) {
        if (voice.midiChannel != channel || voice.key != key || voice.state != VoiceState::held) continue;
        if (sustain) {
            voice.state = VoiceState::sustained;
        } else {
            releaseVoice(voice);
        }
    }
}

void OplMidiPlayer::controller(int channel, int number, int value) {
    ChannelState& state = channels_[static_cast<std::size_t>(channel)];
    auto forSounding = [&](auto&& action) {
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            const Voice& voice = voices_[i];
            if (voice.midiChannel == channel &&
                (voice.state == VoiceState::held || voice.state == VoiceState::sustained)) {
                action(static_cast<int>(i));
            }
        }
    };
    auto releaseSustained = [&] {
        for (Voice& voice : voices_) {
            if (voice.midiChannel == channel && voice.state == VoiceState::sustained) releaseVoice(voice);
        }
    };
    switch (number) {
    case 6:  // data entry: the bend range when RPN 0 is selected
        if (state.rpnMsb == 0 && state.rpnLsb == 0) state.bendRangeSemitones = static_cast<std::uint8_t>(value);
        break;
    case 38:
        if (state.rpnMsb == 0 && state.rpnLsb == 0) state.bendRangeCents = static_cast<std::uint8_t>(value);
        break;
    case 7:
        state.volume = static_cast<std::uint8_t>(value);
        forSounding([&](int i) { writeLevels(i); });
        break;
    case 10:
        state.pan = static_cast<std::uint8_t>(value);
        forSounding([&](int i) { writePan(i); });
        break;
    case 11:
        state.expression = static_cast<std::uint8_t>(value);
        forSounding([&](int i) { writeLevels(i); });
        break;
    case 64:
        state.sustain = value >= 64;
        if (!state.sustain) releaseSustained();
        break;
    case 98:
    case 99:  // an NRPN deselects the RPN
        state.rpnMsb = state.rpnLsb = 127;
        break;
    case 100:
        state.rpnLsb = static_cast<std::uint8_t>(value);
        break;
    case 101:
        state.rpnMsb = static_cast<std::uint8_t>(value);
        break;
    case 121:  // reset all controllers: volume, pan and program stay
        state.expression = 127;
        state.bend = 8192;
        state.sustain = false;
        state.rpnMsb = state.rpnLsb = 127;
        releaseSustained();
        forSounding([&](int i) {
            writeLevels(i);
            writeFrequency(i, true);
        });
        break;
    case 123:  // all notes off, as note-offs (the sustain pedal still holds)
        for (Voice& voice : voices_) {
            if (voice.midiChannel != channel || voice.state != VoiceState::held) continue;
            if (state.sustain) {
                voice.state = VoiceState::sustained;
            } else {
                releaseVoice(voice);
            }
        }
        break;
    default:  // 111, 116 and 117 (loop points) among them: this player never loops
        break;
    }
}

void OplMidiPlayer::releaseVoice(Voice& voice) {
    const int index = static_cast<int>(&voice - voices_.data());
    voice.state = VoiceState::released;
    voice.order = ++order_;
    voice.keyOnRegister &= static_cast<std::uint8_t>(~0x20);
    const int channel = index % channelsPerChip;
    write(index, static_cast<std::uint16_t>((channel / 9) * 0x100 + 0xB0 + channel % 9), voice.keyOnRegister);
}

int OplMidiPlayer::allocateVoice() {
    int best = -1;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].state == VoiceState::free) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].state == VoiceState::released &&
            (best < 0 || voices_[i].order < voices_[static_cast<std::size_t>(best)].order)) {
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (best < 0 || voices_[i].order < voices_[static_cast<std::size_t>(best)].order) best = static_cast<int>(i);
    }
    releaseVoice(voices_[static_cast<std::size_t>(best)]);
    return best;
}

void OplMidiPlayer::startVoice(int index, int channel, int key, int velocity, int instrument, int instrumentVoice) {
    Voice& voice = voices_[static_cast<std::size_t>(index)];
    voice.state = VoiceState::held;
    voice.midiChannel = static_cast<std::uint8_t>(channel);
    voice.key = static_cast<std::uint8_t>(key);
    voice.velocity = static_cast<std::uint8_t>(velocity);
    voice.instrument = static_cast<std::uint8_t>(instrument);
    voice.instrumentVoice = static_cast<std::uint8_t>(instrumentVoice);
    voice.order = ++order_;

    const GenmidiVoice& data =
        bank_->instruments[static_cast<std::size_t>(instrument)].voices[static_cast<std::size_t>(instrumentVoice)];
    const int n = index % channelsPerChip;
    const std::uint16_t set = static_cast<std::uint16_t>((n / 9) * 0x100);
    const std::uint16_t modulator = static_cast<std::uint16_t>(set + operatorOffset[static_cast<std::size_t>(n % 9)]);
    const std::uint16_t carrier = static_cast<std::uint16_t>(modulator + 3);
    // The previous note of this channel is keyed off before it is reprogrammed.
    write(index, static_cast<std::uint16_t>(set + 0xB0 + n % 9), static_cast<std::uint8_t>(voice.keyOnRegister & ~0x20));
    write(index, static_cast<std::uint16_t>(0x20 + modulator), data.modulator.tremolo);
    write(index, static_cast<std::uint16_t>(0x60 + modulator), data.modulator.attack);
    write(index, static_cast<std::uint16_t>(0x80 + modulator), data.modulator.sustain);
    write(index, static_cast<std::uint16_t>(0xE0 + modulator), data.modulator.waveform);
    write(index, static_cast<std::uint16_t>(0x20 + carrier), data.carrier.tremolo);
    write(index, static_cast<std::uint16_t>(0x60 + carrier), data.carrier.attack);
    write(index, static_cast<std::uint16_t>(0x80 + carrier), data.carrier.sustain);
    write(index, static_cast<std::uint16_t>(0xE0 + carrier), data.carrier.waveform);
    writeLevels(index);
    writePan(index);
    writeFrequency(index, true);
}

void OplMidiPlayer::writeLevels(int index) {
    const Voice& voice = voices_[static_cast<std::size_t>(index)];
    const ChannelState& channel = channels_[voice.midiChannel];
    const GenmidiVoice& data = bank_->instruments[voice.instrument].voices[voice.instrumentVoice];
    const int attenuation = opl::attenuationSteps(voice.velocity, channel.volume, channel.expression);
    const int n = index % channelsPerChip;
    const std::uint16_t modulator = static_cast<std::uint16_t>((n / 9) * 0x100 + operatorOffset[static_cast<std::size_t>(n % 9)]);
    const std::uint16_t carrier = static_cast<std::uint16_t>(modulator + 3);
    auto level = [&](const GenmidiOperator& op, bool attenuated) {
        const int value = (op.level & 0x3F) + (attenuated ? attenuation : 0);
        return static_cast<std::uint8_t>((op.scale & 0xC0) | std::min(value, 63));
    };
    const bool additive = (data.feedback & 0x01) != 0;
    write(index, static_cast<std::uint16_t>(0x40 + modulator), level(data.modulator, additive));
    write(index, static_cast<std::uint16_t>(0x40 + carrier), level(data.carrier, true));
}

void OplMidiPlayer::writePan(int index) {
    const Voice& voice = voices_[static_cast<std::size_t>(index)];
    const GenmidiVoice& data = bank_->instruments[voice.instrument].voices[voice.instrumentVoice];
    const int n = index % channelsPerChip;
    write(index, static_cast<std::uint16_t>((n / 9) * 0x100 + 0xC0 + n % 9),
          static_cast<std::uint8_t>((data.feedback & 0x0F) | panBits(channels_[voice.midiChannel].pan)));
}

void OplMidiPlayer::writeFrequency(int index, bool keyOn) {
    Voice& voice = voices_[static_cast<std::size_t>(index)];
    const ChannelState& channel = channels_[voice.midiChannel];
    const GenmidiInstrument& instrument = bank_->instruments[voice.instrument];
    const GenmidiVoice& data = instrument.voices[voice.instrumentVoice];
    int note = (instrument.isFixedPitch() ? instrument.fixedNote : voice.key + data.noteOffset) + bank_->noteShift;
    while (note < 0) note += 12;
    while (note > highestNote) note -= 12;
    const std::int64_t rangeCents = channel.bendRangeSemitones * 100 + channel.bendRangeCents;
    // The bend in 1/64 semitone, rounded to the nearest step.
    const std::int64_t scaled = (static_cast<std::int64_t>(channel.bend) - 8192) * rangeCents * opl::pitchStepsPerSemitone;
    const std::int64_t bend = (scaled + (scaled < 0 ? -409600 : 409600)) / (8192 * 100);
    int pitch = note * opl::pitchStepsPerSemitone + static_cast<int>(bend);
    if (voice.instrumentVoice == 1) pitch += instrument.fineTuning - 128;  // 1/64 semitone a step
    const opl::FrequencyRegisters registers = opl::frequencyRegisters(pitch);
    const int n = index % channelsPerChip;
    const std::uint16_t set = static_cast<std::uint16_t>((n / 9) * 0x100);
    voice.keyOnRegister = static_cast<std::uint8_t>((keyOn ? 0x20 : 0) | (registers.block << 2) | (registers.fnum >> 8));
    write(index, static_cast<std::uint16_t>(set + 0xA0 + n % 9), static_cast<std::uint8_t>(registers.fnum & 0xFF));
    write(index, static_cast<std::uint16_t>(set + 0xB0 + n % 9), voice.keyOnRegister);
}

void OplMidiPlayer::write(int index, std::uint16_t reg, std::uint8_t value) {
    chips_[static_cast<std::size_t>(index / channelsPerChip)]->writeRegister(reg, value);
}

}  // namespace tavrin
