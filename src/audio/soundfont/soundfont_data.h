#pragma once
// A loaded SoundFont 2 bank, immutable once built and shared by every copy of
// the synthesizer: presets flattened into regions (each preset zone crossed
// with each instrument zone it reaches), their modulators, the sample headers
// and the sample data as floats.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::sf2 {

// Generator numbers of SoundFont 2.04.
enum Generator : int {
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    modLfoToPitch = 5,
    vibLfoToPitch = 6,
    modEnvToPitch = 7,
    initialFilterFc = 8,
    initialFilterQ = 9,
    modLfoToFilterFc = 10,
    modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12,
    modLfoToVolume = 13,
    chorusEffectsSend = 15,
    reverbEffectsSend = 16,
    pan = 17,
    delayModLfo = 21,
    freqModLfo = 22,
    delayVibLfo = 23,
    freqVibLfo = 24,
    delayModEnv = 25,
    attackModEnv = 26,
    holdModEnv = 27,
    decayModEnv = 28,
    sustainModEnv = 29,
    releaseModEnv = 30,
    keynumToModEnvHold = 31,
    keynumToModEnvDecay = 32,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    keynumToVolEnvHold = 39,
    keynumToVolEnvDecay = 40,
    instrument = 41,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    keynum = 46,
    velocity = 47,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleID = 53,
    sampleModes = 54,
    scaleTuning = 56,
    exclusiveClass = 57,
    overridingRootKey = 58,
    // Not a generator of the file format: the destination of the pitch-wheel
    // modulator ("initial pitch"), in cents. Files cannot set it.
    initialPitch = 59,
    generatorCount = 61,
};

// A modulator as the file stores it (sfModList): sources and transform keep
// their bit layout.
struct Modulator {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;

    // Same source, destination, amount source and transform: a later one
    // replaces an earlier one.
    bool sameIdentity(const Modulator& other) const {
        return source == other.source && destination == other.destination && amountSource == other.amountSource &&
               transform == other.transform;
    }
};

struct Region {
    // Instrument values (absolute, with the file's defaults) plus the preset's
    // (relative) ones, unclamped.
    std::array<std::int32_t, generatorCount> generators{};
    std::uint8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    std::uint32_t sample = 0;
    std::uint32_t firstModulator = 0;  // into SoundFontData::modulators
    std::uint32_t modulatorCount = 0;
};

struct Preset {
    std::string name;
    std::uint16_t bank = 0;
    std::uint16_t number = 0;
    std::uint32_t firstRegion = 0;
    std::uint32_t regionCount = 0;
};

struct SampleHeader {
    std::string name;
    std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;  // in samples, into the sample data
    std::uint32_t sampleRate = 0;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0;  // cents
};

struct SoundFontData {
    std::vector<Preset> presets;
    std::vector<Region> regions;
    std::vector<Modulator> modulators;
    std::vector<SampleHeader> samples;
    std::uint32_t instrumentCount = 0;
    std::uint32_t fileModulatorCount = 0;  // modulator records of the file, terminals left out
    // The sample data as floats in -1..1, followed by `sampleGuard` zeros so
    // interpolation may read one past any sample's end.
    std::vector<float> pcm;
    static constexpr std::size_t sampleGuard = 64;
};

// Default value of each generator (SoundFont 2.04, 8.1.3).
const std::array<std::int32_t, generatorCount>& generatorDefaults();

// The default modulators this synthesizer applies before the file's own.
const std::vector<Modulator>& defaultModulators();

}  // namespace tavrin::sf2
