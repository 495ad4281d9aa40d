#pragma once
// Writes SoundFont 2 files for the synthesizer's tests, fuzz seeds and
// benchmarks: samples, instruments and presets described in a few lines, and
// the chunks exposed so a test can damage one on purpose.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/soundfont/soundfont_data.h"

namespace tavrin::testing {

struct Sf2Sample {
    std::string name = "sample";
    std::vector<std::int16_t> data;
    std::uint32_t loopStart = 0, loopEnd = 0;  // relative to the sample's first point
    std::uint32_t sampleRate = 44100;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0;
    std::uint16_t type = 1;  // mono
};

struct Sf2Zone {
    int target = -1;  // instrument (preset zones) or sample (instrument zones); -1 for a global zone
    std::vector<std::pair<std::uint16_t, std::int16_t>> generators;  // without the target
    std::vector<sf2::Modulator> modulators;
};

struct Sf2Instrument {
    std::string name = "instrument";
    std::vector<Sf2Zone> zones;
};

struct Sf2Preset {
    std::string name = "preset";
    std::uint16_t bank = 0, number = 0;
    std::vector<Sf2Zone> zones;
};

struct TestSoundFont {
    std::vector<Sf2Sample> samples;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Preset> presets;
    std::uint16_t versionMajor = 2, versionMinor = 4;
    // Low bytes of 24-bit samples (one per point of the sample data, the 46
    // zero points after each sample included); empty: no sm24 chunk.
    std::vector<std::uint8_t> sm24;
};

// Each chunk's contents by id: "ifil", "INAM", "smpl", "sm24", and the nine
// pdta lists "phdr" ... "shdr", terminal records included.
using Sf2Chunks = std::map<std::string, std::vector<std::uint8_t>>;

Sf2Chunks soundFontChunks(const TestSoundFont& testFont);
std::vector<std::uint8_t> assembleSoundFont(const Sf2Chunks& chunks);
std::vector<std::uint8_t> writeSoundFont(const TestSoundFont& testFont);

// Key range and velocity range generator amounts.
std::int16_t rangeAmount(int low, int high);

// A sine of `period` points a cycle, `cycles` cycles long, at `amplitude`,
// looped over all of it.
Sf2Sample sineSample(int period, int cycles, double amplitude = 0.5);
// `length` points of one value (a looped constant shows the envelope itself).
Sf2Sample constantSample(std::int16_t value, int length);

// One preset (bank 0, program 0) of one instrument of one zone playing
// sample 0 with the given instrument generators.
TestSoundFont singleZoneFont(Sf2Sample sample, std::vector<std::pair<std::uint16_t, std::int16_t>> generators = {});

}  // namespace tavrin::testing
