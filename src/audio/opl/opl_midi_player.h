#pragma once
// OplMidiPlayer: plays a Standard MIDI File on one or two emulated OPL3 chips
// with the GENMIDI instrument bank and renders signed 16-bit stereo samples.
//
// The music's calls and the operations that serve them, one to one:
//   adl_init(rate)               OplMidiPlayer(rate)
//   adl_switchEmulator           switchEmulator   (every emulator number 0-3 selects the
//                                                  Nuked OPL3 core, the only one built in)
//   adl_setNumChips              setNumChips      (1 or 2; their outputs are summed)
//   adl_setBank                  setBank          (0 = GENMIDI; any other number is refused
//                                                  and the bank stays as it was)
//   adl_setVolumeRangeModel      setVolumeRangeModel (8, the AIL model, or 0, automatic,
//                                                  which is the same; others refused)
//   adl_setNumFourOpsChn         setNumFourOpsChn (kept; GENMIDI has no four-operator
//                                                  instruments, so no channel pair is joined)
//   adl_reset                    reset
//   adl_openData                 openData
//   adl_totalTimeLength          totalTimeLength
//   adl_positionRewind           positionRewind
//   adl_positionSeek             positionSeek
//   adl_positionTell             positionTell
//   adl_play(count, buffer)      play(count, buffer)
//   adl_panic                    panic
//   adl_close                    the destructor
//
// Timing: every event takes effect on its exact output frame. The player
// never loops: a song ends at the end of its longest track, where play
// returns the samples written up to it (the rest of the buffer zeroed) and 0
// on every later call; the loop controllers 111, 116 and 117 are ignored.
//
// MIDI: note on/off with velocity, program change, channel 10 on the
// percussion instruments (keys 35-81), pitch bend (±2 semitones until RPN 0
// sets the range), controllers 7 (volume), 11 (expression), 10 (pan: 0-42 left,
// 43-84 both, 85-127 right), 64 (sustain), 121 (reset controllers), 123 (all
// notes off) and the RPN/data-entry controllers 100, 101, 6, 38.
//
// Volume: velocity, volume and expression each attenuate by 40 log10(127/x) dB
// (the General MIDI square law), summed and put on the carrier (and on the
// modulator of an additive voice) in the chip's 0.75 dB output-level steps, at
// most level 63.
//
// Voices: 18 two-operator channels a chip; a note takes a free one, else the
// one released longest ago, else the oldest held; a double-voice instrument
// takes two.
//
// Output: the chips' summed samples times 1/3 (saturated to 16 bits). On the
// chip one full-level operator gives ±4085 and a GENMIDI note of one carrier
// 1,266-4,085 at full velocity and volume (key 60); a piece of 16 voices at velocity
// 100 and volume 100 peaks near 11,400 there, so after the third and the
// music's sixfold gain it peaks at about -3 dBFS.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/opl/genmidi_bank.h"
#include "audio/opl/midi_song.h"
#include "audio/opl/opl_chip.h"
#include "core/result.h"

namespace tavrin {

class OplMidiPlayer {
public:
    static constexpr int channelsPerChip = 18;
    static constexpr int volumeModelAuto = 0;
    static constexpr int volumeModelAil = 8;
    // The chips' sum is multiplied by outputGainNumerator / outputGainDenominator.
    static constexpr int outputGainNumerator = 1;
    static constexpr int outputGainDenominator = 3;

    // A player on the Nuked OPL3 emulator with the embedded GENMIDI bank.
    explicit OplMidiPlayer(int sampleRate);
    // A player on the given chips and bank (bank number 0), for tests.
    OplMidiPlayer(int sampleRate, OplChipFactory chips, std::shared_ptr<const GenmidiBank> bank);
    ~OplMidiPlayer();
    OplMidiPlayer(const OplMidiPlayer&) = delete;
    OplMidiPlayer& operator=(const OplMidiPlayer&) = delete;

    int sampleRate() const { return sampleRate_; }

    bool switchEmulator(int emulator);
    int emulator() const { return emulator_; }
    bool setNumChips(int chips);
    int numChips() const { return chipCount_; }
    bool setBank(int bank);
    int bank() const { return 0; }
    bool setVolumeRangeModel(int model);
    int volumeRangeModel() const { return volumeModel_; }
    bool setNumFourOpsChn(int channels);
    int numFourOpsChn() const { return fourOpChannels_; }

    // Silences every voice, makes the chips anew with the current settings
    // and sets every MIDI channel to its initial state. The song and its
    // position stay.
    void reset();

    // Loads a MIDI file from memory (copied) and sets the position to its
    // start. On failure the player has no song and the error says why.
    Status openData(std::span<const std::uint8_t> midi);
    bool hasSong() const { return song_ != nullptr; }

    double totalTimeLength() const;
    void positionRewind();
    // Goes to a time in seconds (clamped to the song) with the programs,
    // controllers and bends that the events before it set; no note sounds.
    void positionSeek(double seconds);
    double positionTell() const;

    // Renders up to sampleCount / 2 stereo frames into out and returns the
    // number of samples written (both channels counted); 0 without a song or
    // after its end. The part of the buffer not written is zeroed.
    int play(int sampleCount, std::int16_t* out);

    // Releases every sounding note, the sustained ones too.
    void panic();

    // Renders `frames` stereo frames of the chips as they sound now without
    // moving the song: after its end or a panic, the release of its notes.
    void renderRelease(std::int16_t* out, std::size_t frames);

    // Begins the song again on the chips as they sound, for a loop without a
    // gap: held notes are released and ring on under the new start, and the
    // MIDI channels return to their initial state; no chip is made anew.
    void restartSong();

private:
    struct ChannelState {
        std::uint8_t program = 0;
        std::uint8_t volume = 100;
        std::uint8_t expression = 127;
        std::uint8_t pan = 64;
        bool sustain = false;
        std::uint16_t bend = 8192;
        std::uint8_t bendRangeSemitones = 2;
        std::uint8_t bendRangeCents = 0;
        std::uint8_t rpnMsb = 127;
        std::uint8_t rpnLsb = 127;
    };
    enum class VoiceState : std::uint8_t { free, held, sustained, released };
    struct Voice {
        VoiceState state = VoiceState::free;
        std::uint8_t midiChannel = 0;
        std::uint8_t key = 0;
        std::uint8_t velocity = 0;
        std::uint8_t instrument = 0;
        std::uint8_t instrumentVoice = 0;
        std::uint8_t keyOnRegister = 0;  // the last value of register 0xB0 + n
        std::uint64_t order = 0;          // when keyed on, or when released
    };

    void makeChips();
    void resetChannels();
    void applyEvent(const MidiSongEvent& event, bool silent);
    void noteOn(int channel, int key, int velocity);
    void noteOff(int channel, int key);
    void controller(int channel, int number, int value);
    void releaseVoice(Voice& voice);
    int allocateVoice();
    void startVoice(int index, int channel, int key, int velocity, int instrument, int instrumentVoice);
    void writeLevels(int index);
    void writePan(int index);
    void writeFrequency(int index, bool keyOn);
    void write(int index, std::uint16_t reg, std::uint8_t value);
    void renderFrames(std::int16_t* out, std::size_t frames);

    int sampleRate_;
    OplChipFactory chipFactory_;
    std::shared_ptr<const GenmidiBank> bank_;
    int emulator_ = 0;
    int chipCount_ = 2;
    int volumeModel_ = volumeModelAil;
    int fourOpChannels_ = 0;

    std::vector<std::unique_ptr<OplChip>> chips_;
    std::vector<Voice> voices_;
    std::array<ChannelState, 16> channels_{};
    std::uint64_t order_ = 0;
    std::vector<std::int16_t> scratch_;  // one chip's chunk
    std::vector<std::int32_t> sum_;      // the chips' sum of a chunk

    std::unique_ptr<MidiSong> song_;
    std::vector<std::uint64_t> eventFrames_;
    std::uint64_t endFrame_ = 0;
    std::size_t nextEvent_ = 0;
    std::uint64_t frame_ = 0;
};

}  // namespace tavrin
