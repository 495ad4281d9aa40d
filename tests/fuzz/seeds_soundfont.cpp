// Seed entries for fuzz_soundfont: small banks from the SoundFont writer
// with loops, global zones, modulators, filters and 24-bit data.
#include <cstdint>
#include <vector>

#include "support/soundfont_writer.h"

namespace tavrin::fuzzseeds {

std::vector<std::vector<std::uint8_t>> soundfontSeeds() {
    using namespace tavrin::testing;
    std::vector<std::vector<std::uint8_t>> seeds;
    seeds.push_back(writeSoundFont(singleZoneFont(sineSample(50, 4), {{sf2::sampleModes, 1}})));
    seeds.push_back(writeSoundFont(singleZoneFont(constantSample(9000, 64),
                                                  {{sf2::sampleModes, 3}, {sf2::initialFilterFc, 6000},
                                                   {sf2::initialFilterQ, 200}, {sf2::modLfoToPitch, 100},
                                                   {sf2::vibLfoToPitch, 50}, {sf2::modEnvToFilterFc, 2000},
                                                   {sf2::startAddrsOffset, 4}, {sf2::endloopAddrsOffset, -2}})));
    TestSoundFont layered;
    layered.samples = {sineSample(40, 3), constantSample(-4000, 30)};
    layered.samples[1].loopStart = 5;
    layered.samples[1].loopEnd = 25;
    Sf2Instrument instrument;
    instrument.zones = {Sf2Zone{-1, {{sf2::releaseVolEnv, -3000}}, {{0x0081, sf2::initialAttenuation, 200, 0, 0}}},
                        Sf2Zone{0, {{sf2::keyRange, rangeAmount(0, 64)}, {sf2::exclusiveClass, 1}}, {}},
                        Sf2Zone{1, {{sf2::keyRange, rangeAmount(50, 127)}, {sf2::sampleModes, 1}, {sf2::pan, -300}}, {}}};
    layered.instruments = {instrument};
    layered.presets = {Sf2Preset{"layered", 0, 0, {Sf2Zone{-1, {{sf2::coarseTune, 2}}, {}}, Sf2Zone{0, {}, {}}}},
                       Sf2Preset{"kit", 128, 0, {Sf2Zone{0, {{sf2::velRange, rangeAmount(0, 100)}}, {}}}}};
    seeds.push_back(writeSoundFont(layered));
    TestSoundFont deep = singleZoneFont(sineSample(20, 2), {{sf2::sampleModes, 1}});
    deep.sm24.assign(40 + 46, 0x55);
    seeds.push_back(writeSoundFont(deep));
    return seeds;
}

}  // namespace tavrin::fuzzseeds
