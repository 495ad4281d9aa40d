#pragma once
// One voice of the SoundFont synthesizer and the channel state it reads: the
// sample player (32.32 fixed-point position, linear interpolation, loops), the
// two envelopes, the two LFOs, the low-pass filter and the modulators.

#include <array>
#include <cstdint>
#include <span>

#include "audio/soundfont/soundfont_data.h"

namespace tavrin::sf2 {

// The state of one MIDI channel as the voices and modulators see it.
struct ChannelState {
    int preset = 0;                 // index into the bank's presets, -1 for none
    std::uint16_t bank = 0;         // 0x8000 marks a bank set by controller 0 alone
    std::array<std::uint8_t, 128> controllers = initialControllers();
    std::uint16_t pitchWheel = 8192;
    std::uint8_t channelPressure = 0;
    std::uint8_t bendSemitones = 2, bendCents = 0;  // RPN 0
    std::uint16_t rpn = 0x3FFF;                      // selected RPN (MSB × 128 + LSB), 0x3FFF none
    float volume = 1.0f;                             // channelSetVolume, linear
    std::uint32_t version = 0;                       // grows at every change the modulators may read

    static std::array<std::uint8_t, 128> initialControllers() {
        std::array<std::uint8_t, 128> c{};
        c[7] = 127;   // volume: full, the channel volume scales from there
        c[10] = 64;   // pan: centre
        c[11] = 127;  // expression
        return c;
    }
    bool sustain() const { return controllers[64] >= 64; }
};

// Amplitude envelope (volume) or control envelope (modulation): delay,
// attack, hold, decay, sustain, release, in frames.
struct Envelope {
    enum class Stage : std::uint8_t { delay, attack, hold, decay, sustain, release, done };
    Stage stage = Stage::done;
    double value = 0;          // 0..1; for the volume envelope 1 - value is the attenuation / 96 dB
    std::uint32_t remaining = 0;  // frames left of delay, attack or hold
    std::uint32_t attackFrames = 0, holdFrames = 0;
    double decayStep = 0, releaseStep = 0, sustainLevel = 0;
    bool amplitudeAttack = false;  // volume envelope: attack linear in amplitude

    void start(std::uint32_t delay, std::uint32_t attack, std::uint32_t hold, std::uint32_t decay,
               double sustain, std::uint32_t release, bool volume);
    void release();
    // Frames until the stage changes (a large number for sustain and done).
    std::uint32_t framesUntilChange() const;
    void advance(std::uint32_t frames);
    // The amplitude factor of the volume envelope now.
    double amplitude() const;
    // The modulation envelope's value now, 0..1: its attack is convex (fast
    // at first), so on a pitch or cutoff in cents it rises evenly in hertz.
    double control() const;
    bool finished() const { return stage == Stage::done; }
};

// Triangle LFO starting at 0 towards +1, after a delay.
struct Lfo {
    std::uint32_t delay = 0;
    double phase = 0;  // 0..1, 0 is the zero crossing going up
    double step = 0;   // phase per frame
    void start(std::uint32_t delayFrames, double hz, int sampleRate);
    double value() const;
    void advance(std::uint32_t frames);
};

struct Voice {
    bool active = false;
    bool held = false;       // key still down
    bool sustained = false;  // key up, held by the sustain pedal
    std::uint8_t channel = 0, key = 0, velocity = 0;
    std::uint64_t noteId = 0;  // the note-on that started it; one note may start several voices
    const Region* region = nullptr;
    std::int32_t exclusiveClass = 0;

    // Sample playback.
    const float* pcm = nullptr;
    std::uint64_t position = 0;   // 32.32 fixed point, in samples of pcm
    std::uint64_t increment = 0;  // per output frame
    std::uint32_t end = 0;        // first sample after the sample
    std::uint32_t loopStart = 0, loopEnd = 0;
    bool looping = false;          // loops now (mode 1, or mode 3 until release)
    std::uint8_t loopMode = 0;
    double sampleRatio = 1;        // sample rate / output rate

    // Generators with the modulators applied.
    std::array<float, generatorCount> value{};
    std::uint32_t channelVersion = 0;
    double pitchCents = 0;  // key, tunings and pitch modulators, without the LFOs and envelope

    Envelope volumeEnvelope, modulationEnvelope;
    Lfo modulationLfo, vibratoLfo;

    // Filter: biquad low-pass, transposed direct form II.
    bool filterOn = false;
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    float filterFc = -1, filterQ = -1;  // the cents and centibels of the coefficients

    float currentGain = 0;  // amplitude of the last rendered frame, before pan (for stealing)

    // Values kept between blocks so that the maths library is called only
    // when what they come from changes.
    float panLeft = 0, panRight = 0;      // from the pan generator and modulators
    double pitchCentsUsed = 1e300;        // the cents `increment` was computed for
    double attenuationUsed = -1;          // the centibels `attenuationGain` was computed for
    double attenuationGain = 0;
    double envelopeAmplitude = 0;         // the volume envelope's amplitude at the last frame rendered

    // The block being rendered: its gain before the envelope, its points
    // (filtered in place) and how many of them the sample gave.
    double blockGain = 0;
    float* blockSamples = nullptr;
    int sampledFrames = 0;
    bool sampleEnded = false;

    // Starts the region for a key and velocity on the channel's state.
    void start(const SoundFontData& data, const Region& region, const ChannelState& channel, int channelIndex,
               int key, int velocity, std::uint64_t note, int sampleRate);
    void release();
    // Release within about a millisecond (exclusive classes).
    void releaseFast(int sampleRate);
    void stop() { active = false; }

    // A block of up to 64 frames is rendered in steps, so that the filters
    // of several voices run side by side: prepareBlock (pitch, filter,
    // level; false when the voice has ended), sampleBlock (its points into
    // `samples`, which must hold the block until mixBlock, zeros where it
    // is silent), filterVoices over the filtered voices, then mixBlock (the
    // volume envelope and the pan, into the interleaved output).
    bool prepareBlock(const SoundFontData& data, const ChannelState& channel, float gain, int sampleRate);
    void sampleBlock(float* samples, int frames);
    void mixBlock(float* out, int frames);

private:
    void applyModulators(const SoundFontData& data, const ChannelState& channel);
    void updateFilter(double cents, double q, int sampleRate);
};

// Runs the filters of the voices over their block's points, in place.
void filterVoices(std::span<Voice* const> voices, int frames);

// The value of a modulator source (0..1 unipolar, -1..1 bipolar) for a voice.
double modulatorSource(std::uint16_t source, const ChannelState& channel, int key, int velocity);

}  // namespace tavrin::sf2
