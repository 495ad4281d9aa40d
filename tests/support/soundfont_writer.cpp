#include "support/soundfont_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::testing {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putName(std::vector<std::uint8_t>& out, const std::string& name, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

void putChunk(std::vector<std::uint8_t>& out, const std::string& id, const std::vector<std::uint8_t>& data) {
    out.insert(out.end(), id.begin(), id.end());
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
}

std::vector<std::uint8_t> list(const std::string& type, const Sf2Chunks& chunks,
                               std::initializer_list<const char*> ids) {
    std::vector<std::uint8_t> out(type.begin(), type.end());
    for (const char* id : ids) {
        auto found = chunks.find(id);
        if (found != chunks.end()) putChunk(out, id, found->second);
    }
    return out;
}

// Writes the zones of presets or instruments: the bag, generator and
// modulator lists, with `targetGenerator` last in each zone that has a target.
void writeZones(const std::vector<std::vector<Sf2Zone>>& owners, std::uint16_t targetGenerator,
                std::vector<std::uint8_t>& bags, std::vector<std::uint8_t>& gens, std::vector<std::uint8_t>& mods,
                std::vector<std::uint16_t>& firstBags) {
    std::uint32_t genCount = 0, modCount = 0, bagCount = 0;
    for (const auto& zones : owners) {
        firstBags.push_back(static_cast<std::uint16_t>(bagCount));
        for (const Sf2Zone& zone : zones) {
            put16(bags, genCount);
            put16(bags, modCount);
            ++bagCount;
            // Key and velocity ranges must come first.
            auto ordered = zone.generators;
            std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
                auto rank = [](std::uint16_t g) { return g == sf2::keyRange ? 0 : g == sf2::velRange ? 1 : 2; };
                return rank(a.first) < rank(b.first);
            });
            for (const auto& [oper, amount] : ordered) {
                put16(gens, oper);
                put16(gens, static_cast<std::uint16_t>(amount));
                ++genCount;
            }
            if (zone.target >= 0) {
                put16(gens, targetGenerator);
                put16(gens, static_cast<std::uint32_t>(zone.target));
                ++genCount;
            }
            for (const sf2::Modulator& m : zone.modulators) {
                put16(mods, m.source);
                put16(mods, m.destination);
                put16(mods, static_cast<std::uint16_t>(m.amount));
                put16(mods, m.amountSource);
                put16(mods, m.transform);
                ++modCount;
            }
        }
    }
    firstBags.push_back(static_cast<std::uint16_t>(bagCount));
    // Terminal records.
    put16(bags, genCount);
    put16(bags, modCount);
    put32(gens, 0);
    for (int i = 0; i < 10; ++i) mods.push_back(0);
}

}  // namespace

std::int16_t rangeAmount(int low, int high) { return static_cast<std::int16_t>(low | (high << 8)); }

Sf2Chunks soundFontChunks(const TestSoundFont& testFont) {
    Sf2Chunks chunks;
    put16(chunks["ifil"], testFont.versionMajor);
    put16(chunks["ifil"], testFont.versionMinor);
    putName(chunks["INAM"], "tavrin test bank", 18);

    std::vector<std::uint8_t>& smpl = chunks["smpl"];
    std::vector<std::uint8_t>& shdr = chunks["shdr"];
    std::uint32_t at = 0;
    for (const Sf2Sample& sample : testFont.samples) {
        for (std::int16_t v : sample.data) put16(smpl, static_cast<std::uint16_t>(v));
        for (int i = 0; i < 46; ++i) put16(smpl, 0);
        putName(shdr, sample.name, 20);
        const auto length = static_cast<std::uint32_t>(sample.data.size());
        put32(shdr, at);
        put32(shdr, at + length);
        put32(shdr, at + sample.loopStart);
        put32(shdr, at + sample.loopEnd);
        put32(shdr, sample.sampleRate);
        shdr.push_back(sample.originalPitch);
        shdr.push_back(static_cast<std::uint8_t>(sample.pitchCorrection));
        put16(shdr, 0);
        put16(shdr, sample.type);
        at += length + 46;
    }
    putName(shdr, "EOS", 20);
    for (int i = 0; i < 26; ++i) shdr.push_back(0);
    if (!testFont.sm24.empty()) chunks["sm24"] = testFont.sm24;

    std::vector<std::vector<Sf2Zone>> instrumentZones;
    for (const Sf2Instrument& i : testFont.instruments) instrumentZones.push_back(i.zones);
    std::vector<std::uint16_t> instrumentBags;
    writeZones(instrumentZones, sf2::sampleID, chunks["ibag"], chunks["igen"], chunks["imod"], instrumentBags);
    std::vector<std::uint8_t>& inst = chunks["inst"];
    for (std::size_t i = 0; i < testFont.instruments.size(); ++i) {
        putName(inst, testFont.instruments[i].name, 20);
        put16(inst, instrumentBags[i]);
    }
    putName(inst, "EOI", 20);
    put16(inst, instrumentBags.back());

    std::vector<std::vector<Sf2Zone>> presetZones;
    for (const Sf2Preset& p : testFont.presets) presetZones.push_back(p.zones);
    std::vector<std::uint16_t> presetBags;
    writeZones(presetZones, sf2::instrument, chunks["pbag"], chunks["pgen"], chunks["pmod"], presetBags);
    std::vector<std::uint8_t>& phdr = chunks["phdr"];
    for (std::size_t i = 0; i < testFont.presets.size(); ++i) {
        putName(phdr, testFont.presets[i].name, 20);
        put16(phdr, testFont.presets[i].number);
        put16(phdr, testFont.presets[i].bank);
        put16(phdr, presetBags[i]);
        put32(phdr, 0);
        put32(phdr, 0);
        put32(phdr, 0);
    }
    putName(phdr, "EOP", 20);
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, presetBags.back());
    for (int i = 0; i < 12; ++i) phdr.push_back(0);
    return chunks;
}

std::vector<std::uint8_t> assembleSoundFont(const Sf2Chunks& chunks) {
    std::vector<std::uint8_t> body = {'s', 'f', 'b', 'k'};
    putChunk(body, "LIST", list("INFO", chunks, {"ifil", "INAM"}));
    putChunk(body, "LIST", list("sdta", chunks, {"smpl", "sm24"}));
    putChunk(body, "LIST",
             list("pdta", chunks, {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}));
    std::vector<std::uint8_t> file;
    putChunk(file, "RIFF", body);
    return file;
}

std::vector<std::uint8_t> writeSoundFont(const TestSoundFont& testFont) { return assembleSoundFont(soundFontChunks(testFont)); }

Sf2Sample sineSample(int period, int cycles, double amplitude) {
    Sf2Sample sample;
    sample.name = "sine";
    for (int i = 0; i < period * cycles; ++i) {
        sample.data.push_back(static_cast<std::int16_t>(
            std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * i / period))));
    }
    sample.loopStart = 0;
    sample.loopEnd = static_cast<std::uint32_t>(period * cycles);
    return sample;
}

Sf2Sample constantSample(std::int16_t value, int length) {
    Sf2Sample sample;
    sample.name = "constant";
    sample.data.assign(static_cast<std::size_t>(length), value);
    sample.loopStart = 0;
    sample.loopEnd = static_cast<std::uint32_t>(length);
    return sample;
}

TestSoundFont singleZoneFont(Sf2Sample sample, std::vector<std::pair<std::uint16_t, std::int16_t>> generators) {
    TestSoundFont testFont;
    testFont.samples.push_back(std::move(sample));
    Sf2Instrument instrument;
    instrument.zones.push_back(Sf2Zone{0, std::move(generators), {}});
    testFont.instruments.push_back(instrument);
    Sf2Preset preset;
    preset.zones.push_back(Sf2Zone{0, {}, {}});
    testFont.presets.push_back(preset);
    return testFont;
}

}  // namespace tavrin::testing
