#pragma once
// SoundFont: a SoundFont 2 wavetable synthesizer with 16 MIDI channels,
// rendering 32-bit float stereo.
//
// The music's calls and the operations that serve them, one to one:
//   tsf_load_filename            SoundFont::loadFile
//   tsf_load_memory              SoundFont::loadMemory
//   tsf_copy                     copy        (own voices and channels over the same
//                                             immutable bank; no sample is copied)
//   tsf_close                    the destructor
//   tsf_set_output               setOutput   (stereo interleaved, rate, gain in dB)
//   tsf_set_volume               setVolume   (linear gain)
//   tsf_reset                    reset       (every voice off at once)
//   tsf_channel_set_bank         channelSetBank
//   tsf_channel_set_presetnumber channelSetPresetNumber (drums flag)
//   tsf_channel_set_pan          channelSetPan (0 left, 0.5 centre, 1 right)
//   tsf_channel_set_volume       channelSetVolume (linear)
//   tsf_channel_set_pitchwheel   channelSetPitchWheel (0-16383, centre 8192)
//   tsf_channel_note_on          channelNoteOn (velocity 0-1; 0 is a note off)
//   tsf_channel_note_off         channelNoteOff
//   tsf_channel_midi_control     channelMidiControl
//   tsf_render_float             renderFloat (mixing false: the buffer is overwritten)
//
// Copies: the bank is shared through an atomic reference count, so copies can
// be made from one SoundFont and closed on any thread at the same time; one
// SoundFont (its voices and channels) belongs to one thread at a time.
//
// Synthesis (SoundFont 2.04, read as FluidSynth reads it, since General MIDI
// banks are voiced on it): global and local zones, additive preset
// generators, key and velocity ranges, fixed key and velocity, root key
// override, coarse/fine/scale tuning and the sample's correction (scaled
// with the scale tuning, as it moves the root key), loop modes 0, 1 and 3,
// address offsets, the volume envelope (attack linear in amplitude, the other
// stages linear in decibels; key number to hold and decay; the sample starts
// when its delay ends), the modulation
// envelope (its attack convex), the modulation and vibrato LFOs, a 2-pole
// resonant low-pass filter (off at 13,500 cents with Q 0; the voice lowered
// by half its Q), pan, exclusive classes, linear interpolation, the default
// modulators (less velocity to cutoff) and the file's own; a 7-bit source
// counts in 128ths of its range, the pitch wheel in 16384ths. No reverb or
// chorus. Initial attenuation counts 0.4 dB per dB of the generator, as
// E-mu's synthesizers did, for which banks are voiced.
//
// Controllers: 0/32 (bank select, taken at the next program change), 7 and
// 11 (volume and expression through their default modulators: 40 log10(127/x)
// dB, the General MIDI square law), 10 (pan; the same setting as
// channelSetPan), 64 (sustain), 120 (all sound off), 121 (reset controllers
// as General MIDI's RP-15: volume, pan, bank, program and the bend range
// stay), 123 (all notes off), the RPN/data-entry controllers for RPN 0 (bend
// range: the wheel's full swing bends range × 127/128 semitones, as the
// default modulator's 12700 cents give); every controller value feeds the
// file's modulators.
//
// Voices: 256, made when the output is set (or at the first note), none while
// rendering. When all sound, a new note takes the quietest released voice,
// else the quietest of all. A key struck again on a channel releases its
// previous note there.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/soundfont/soundfont_data.h"
#include "audio/soundfont/soundfont_voice.h"
#include "core/result.h"

namespace tavrin {

class SoundFont {
public:
    enum class OutputMode { stereoInterleaved };
    static constexpr int voiceCount = 256;
    static constexpr int channelCount = 16;

    static Result<SoundFont> loadFile(const std::string& path);
    static Result<SoundFont> loadMemory(std::span<const std::uint8_t> file);

    SoundFont(SoundFont&&) noexcept;
    SoundFont& operator=(SoundFont&&) noexcept;
    ~SoundFont();

    SoundFont copy() const;

    void setOutput(OutputMode mode, int sampleRate, float gainDb);
    void setVolume(float gain);
    void reset();

    void channelSetBank(int channel, int bank);
    // The preset of that number in the channel's bank; when the bank lacks it,
    // bank 0 (or for drums kit `number` and then kit 0 of bank 128), and then
    // the bank's first preset. Returns whether the channel got a preset.
    bool channelSetPresetNumber(int channel, int number, bool drums);
    void channelSetPan(int channel, float pan);
    void channelSetVolume(int channel, float volume);
    void channelSetPitchWheel(int channel, int value);
    void channelNoteOn(int channel, int key, float velocity);
    void channelNoteOff(int channel, int key);
    void channelMidiControl(int channel, int controller, int value);

    void renderFloat(float* buffer, int frames, bool mixing);

    // What the bank holds, terminal records left out.
    std::size_t presetCount() const { return data_->presets.size(); }
    std::size_t sampleCount() const { return data_->samples.size(); }
    std::size_t instrumentCount() const { return data_->instrumentCount; }
    std::size_t fileModulatorCount() const { return data_->fileModulatorCount; }
    const sf2::SoundFontData& data() const { return *data_; }
    // Index of the preset of bank and number, or -1.
    int findPreset(int bank, int number) const;
    int channelPreset(int channel) const;
    int activeVoices() const;
    // Whether a voice of that channel and key sounds (held, sustained or releasing).
    bool isKeySounding(int channel, int key) const;
    int sampleRate() const { return sampleRate_; }

private:
    explicit SoundFont(std::shared_ptr<const sf2::SoundFontData> data);
    void makeVoices();
    sf2::Voice* allocateVoice();
    sf2::ChannelState* channelAt(int channel);
    void releaseSustained(int channel);

    std::shared_ptr<const sf2::SoundFontData> data_;
    int sampleRate_ = 44100;
    float gainDb_ = 0;
    float volume_ = 1;
    std::vector<sf2::Voice> voices_;
    // A block's points of each voice, and its filtered voices.
    std::vector<float> blockSamples_;
    std::vector<sf2::Voice*> filterLanes_;
    std::array<sf2::ChannelState, channelCount> channels_{};
    std::uint64_t noteCounter_ = 0;
};

}  // namespace tavrin
