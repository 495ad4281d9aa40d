#include "audio/soundfont/soundfont_loader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace tavrin::sf2 {

namespace {

constexpr std::size_t maximumFileSize = 0x7FFFFFFF;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::string fixedName(const std::uint8_t* p, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(p);
    return std::string(text, strnlen(text, size));
}

struct Chunk {
    std::string_view id;
    std::span<const std::uint8_t> data;
};

// Splits `data` into its sub-chunks (8-byte headers, even padding).
Result<std::vector<Chunk>> readChunks(std::span<const std::uint8_t> data, std::string_view where) {
    std::vector<Chunk> chunks;
    std::size_t at = 0;
    while (at < data.size()) {
        if (data.size() - at < 8) {
            return makeError("SoundFont is damaged: truncated chunk header in " + std::string(where));
        }
        const std::string_view id(reinterpret_cast<const char*>(data.data() + at), 4);
        const std::uint32_t size = u32(data.data() + at + 4);
        if (size > data.size() - at - 8) {
            return makeError("SoundFont is damaged: truncated chunk '" + std::string(id) + "' in " + std::string(where));
        }
        chunks.push_back(Chunk{id, data.subspan(at + 8, size)});
        at += 8 + size + (size & 1);  // a missing pad byte at the very end is forgiven
    }
    return chunks;
}

const Chunk* findChunk(const std::vector<Chunk>& chunks, std::string_view id) {
    for (const Chunk& chunk : chunks) {
        if (chunk.id == id) return &chunk;
    }
    return nullptr;
}

// A LIST chunk of the given form type, as its sub-chunks.
Result<std::optional<std::vector<Chunk>>> findList(const std::vector<Chunk>& chunks, std::string_view type) {
    for (const Chunk& chunk : chunks) {
        if (chunk.id != "LIST") continue;
        if (chunk.data.size() < 4) return makeError("SoundFont is damaged: LIST chunk without a type");
        if (std::string_view(reinterpret_cast<const char*>(chunk.data.data()), 4) != type) continue;
        auto sub = readChunks(chunk.data.subspan(4), "the " + std::string(type) + " list");
        if (!sub) return makeError(sub.error());
        return std::optional<std::vector<Chunk>>(std::move(sub).value());
    }
    return std::optional<std::vector<Chunk>>();
}

struct RecordList {
    std::span<const std::uint8_t> data;
    std::size_t recordSize = 0;
    std::size_t count = 0;  // records, the terminal one included
    const std::uint8_t* record(std::size_t i) const { return data.data() + i * recordSize; }
};

Result<RecordList> recordList(const std::vector<Chunk>& pdta, std::string_view id, std::size_t recordSize,
                              std::size_t minimum) {
    const Chunk* chunk = findChunk(pdta, id);
    if (chunk == nullptr) return makeError("SoundFont is damaged: the '" + std::string(id) + "' list is missing");
    if (chunk->data.size() % recordSize != 0) {
        return makeError("SoundFont is damaged: partial record in the '" + std::string(id) + "' list");
    }
    RecordList list{chunk->data, recordSize, chunk->data.size() / recordSize};
    if (list.count < minimum) {
        return makeError("SoundFont is damaged: the '" + std::string(id) + "' list has no terminal record");
    }
    return list;
}

struct GeneratorRecord {
    std::uint16_t oper = 0;
    std::int16_t amount = 0;
    std::uint8_t low() const { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(amount) & 0xFF); }
    std::uint8_t high() const { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(amount) >> 8); }
    std::uint16_t word() const { return static_cast<std::uint16_t>(amount); }
};

struct Zone {
    std::vector<GeneratorRecord> generators;
    std::vector<Modulator> modulators;
    bool hasKeyRange = false, hasVelRange = false;
    std::uint8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    std::optional<std::uint16_t> target;  // instrument (preset zones) or sample (instrument zones)
};

// Reads the zones of one preset or instrument: bags [first, last) of the bag
// list, with their generators and modulators. `targetGenerator` is 41 or 53.
Result<std::vector<Zone>> readZones(std::size_t first, std::size_t last, const RecordList& bags,
                                    const RecordList& gens, const RecordList& mods, std::uint16_t targetGenerator,
                                    std::size_t targetCount, std::string_view what, const std::string& name) {
    if (last > bags.count - 1) {
        return makeError("SoundFont is damaged: the zones of " + std::string(what) + " '" + name +
                         "' reach past the zone list");
    }
    std::vector<Zone> zones;
    for (std::size_t bag = first; bag < last; ++bag) {
        const std::size_t genFirst = u16(bags.record(bag));
        const std::size_t genLast = u16(bags.record(bag + 1));
        const std::size_t modFirst = u16(bags.record(bag) + 2);
        const std::size_t modLast = u16(bags.record(bag + 1) + 2);
        if (genLast < genFirst || modLast < modFirst) {
            return makeError("SoundFont is damaged: the zones of " + std::string(what) + " '" + name + "' go back");
        }
        if (genLast > gens.count - 1 || modLast > mods.count - 1) {
            return makeError("SoundFont is damaged: a zone of " + std::string(what) + " '" + name +
                             "' reaches past its generator or modulator list");
        }
        Zone zone;
        for (std::size_t g = genFirst; g < genLast; ++g) {
            const GeneratorRecord gen{u16(gens.record(g)), static_cast<std::int16_t>(u16(gens.record(g) + 2))};
            if (gen.oper == keyRange) {
                zone.hasKeyRange = true;
                zone.lowKey = std::min<std::uint8_t>(gen.low(), 127);
                zone.highKey = std::min<std::uint8_t>(gen.high(), 127);
            } else if (gen.oper == velRange) {
                zone.hasVelRange = true;
                zone.lowVelocity = std::min<std::uint8_t>(gen.low(), 127);
                zone.highVelocity = std::min<std::uint8_t>(gen.high(), 127);
            } else if (gen.oper == targetGenerator) {
                if (gen.word() >= targetCount) {
                    return makeError("SoundFont is damaged: a zone of " + std::string(what) + " '" + name +
                                     "' names " + (targetGenerator == instrument ? "instrument " : "sample ") +
                                     std::to_string(gen.word()) + " past its list");
                }
                zone.target = gen.word();
                break;  // generators after the target are ignored
            } else {
                zone.generators.push_back(gen);
            }
        }
        for (std::size_t m = modFirst; m < modLast; ++m) {
            const std::uint8_t* r = mods.record(m);
            Modulator mod{u16(r), u16(r + 2), static_cast<std::int16_t>(u16(r + 4)), u16(r + 6), u16(r + 8)};
            auto same = std::find_if(zone.modulators.begin(), zone.modulators.end(),
                                     [&](const Modulator& other) { return other.sameIdentity(mod); });
            if (same == zone.modulators.end()) zone.modulators.push_back(mod);  // a duplicate in one zone is ignored
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

// Adds `overlay` to `list`, each one replacing a modulator of the same identity.
void overlayModulators(std::vector<Modulator>& list, const std::vector<Modulator>& overlay) {
    for (const Modulator& mod : overlay) {
        auto same = std::find_if(list.begin(), list.end(), [&](const Modulator& m) { return m.sameIdentity(mod); });
        if (same != list.end()) {
            *same = mod;
        } else {
            list.push_back(mod);
        }
    }
}

// Generators a preset zone may not change.
bool presetMayChange(int generator) {
    switch (generator) {
    case startAddrsOffset:
    case endAddrsOffset:
    case startloopAddrsOffset:
    case endloopAddrsOffset:
    case startAddrsCoarseOffset:
    case endAddrsCoarseOffset:
    case startloopAddrsCoarseOffset:
    case endloopAddrsCoarseOffset:
    case keynum:
    case velocity:
    case sampleModes:
    case exclusiveClass:
    case overridingRootKey:
        return false;
    default:
        return generator >= 0 && generator < generatorCount && generator != instrument && generator != sampleID &&
               generator != keyRange && generator != velRange;
    }
}

bool instrumentMaySet(int generator) {
    return generator >= 0 && generator < generatorCount && generator != instrument && generator != sampleID &&
           generator != keyRange && generator != velRange && generator != initialPitch;
}

Result<std::vector<float>> readSamples(std::span<const std::uint8_t> smpl, const Chunk* sm24) {
    const std::size_t count = smpl.size() / 2;
    std::vector<float> pcm;
    pcm.resize(count + SoundFontData::sampleGuard, 0.0f);
    // sm24 holds the low byte of each sample; it is used only when its length
    // fits the 16-bit data (one byte a sample, maybe one pad byte).
    const bool lowBytes = sm24 != nullptr && (sm24->data.size() == count || sm24->data.size() == count + (count & 1));
    if (lowBytes) {
        const std::uint8_t* low = sm24->data.data();
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t value =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(u16(smpl.data() + 2 * i)) << 16 | (low[i] << 8));
            pcm[i] = static_cast<float>(value) * (1.0f / 2147483648.0f);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            pcm[i] = static_cast<float>(static_cast<std::int16_t>(u16(smpl.data() + 2 * i))) * (1.0f / 32768.0f);
        }
    }
    return pcm;
}

}  // namespace

const std::array<std::int32_t, generatorCount>& generatorDefaults() {
    static const std::array<std::int32_t, generatorCount> defaults = [] {
        std::array<std::int32_t, generatorCount> d{};
        d[initialFilterFc] = 13500;
        for (int g : {delayModLfo, delayVibLfo, delayModEnv, attackModEnv, holdModEnv, decayModEnv, releaseModEnv,
                      delayVolEnv, attackVolEnv, holdVolEnv, decayVolEnv, releaseVolEnv}) {
            d[static_cast<std::size_t>(g)] = -12000;
        }
        d[keyRange] = 0x7F00;
        d[velRange] = 0x7F00;
        d[keynum] = -1;
        d[velocity] = -1;
        d[scaleTuning] = 100;
        d[overridingRootKey] = -1;
        return d;
    }();
    return defaults;
}

const std::vector<Modulator>& defaultModulators() {
    // SoundFont 2.04's defaults (8.4), less the effects sends this synthesizer
    // has no use for, and less velocity to filter cutoff: FluidSynth, the
    // synthesizer General MIDI banks are voiced and checked against, leaves
    // that one out, and with it soft notes of a bright preset went dull and
    // up to 17 dB too quiet. CC 10 to pan has the amount 500, so its full
    // swing reaches the pan's -500..500 (the standard's 1000 would reach
    // twice that).
    static const std::vector<Modulator> defaults = {
        {0x0502, initialAttenuation, 960, 0, 0},  // velocity, concave, to attenuation
        {0x000D, vibLfoToPitch, 50, 0, 0},        // channel pressure to vibrato depth
        {0x0081, vibLfoToPitch, 50, 0, 0},        // modulation wheel to vibrato depth
        {0x0587, initialAttenuation, 960, 0, 0},  // CC 7 (volume), concave, to attenuation
        {0x028A, pan, 500, 0, 0},                 // CC 10 (pan), bipolar, to pan
        {0x058B, initialAttenuation, 960, 0, 0},  // CC 11 (expression), concave, to attenuation
        {0x020E, initialPitch, 12700, 0x0010, 0}, // pitch wheel × its sensitivity, to pitch
    };
    return defaults;
}

Result<std::shared_ptr<const SoundFontData>> loadSoundFontData(std::span<const std::uint8_t> file) {
    if (file.size() > maximumFileSize) return makeError("SoundFont is larger than 2 GiB");
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "sfbk", 4) != 0) {
        return makeError("not a SoundFont: no RIFF sfbk header");
    }
    const std::uint32_t riffSize = u32(file.data() + 4);
    if (riffSize < 4 || riffSize > file.size() - 8) return makeError("SoundFont is damaged: truncated chunk 'RIFF'");
    auto top = readChunks(file.subspan(12, riffSize - 4), "the file");
    if (!top) return makeError(top.error());

    auto info = findList(*top, "INFO");
    if (!info) return makeError(info.error());
    if (info->has_value()) {
        const Chunk* ifil = findChunk(**info, "ifil");
        if (ifil != nullptr && ifil->data.size() >= 4 && u16(ifil->data.data()) >= 3) {
            return makeError("compressed SoundFonts (SF3) are not supported");
        }
    }
    auto sdta = findList(*top, "sdta");
    if (!sdta) return makeError(sdta.error());
    auto pdtaList = findList(*top, "pdta");
    if (!pdtaList) return makeError(pdtaList.error());
    if (!sdta->has_value()) return makeError("SoundFont is damaged: the sdta list is missing");
    if (!pdtaList->has_value()) return makeError("SoundFont is damaged: the pdta list is missing");
    const std::vector<Chunk>& pdta = **pdtaList;
    const Chunk* smpl = findChunk(**sdta, "smpl");
    if (smpl == nullptr) return makeError("SoundFont is damaged: the smpl chunk is missing");

    auto phdr = recordList(pdta, "phdr", 38, 2);
    if (!phdr) return makeError(phdr.error());
    auto pbag = recordList(pdta, "pbag", 4, 1);
    if (!pbag) return makeError(pbag.error());
    auto pmod = recordList(pdta, "pmod", 10, 1);
    if (!pmod) return makeError(pmod.error());
    auto pgen = recordList(pdta, "pgen", 4, 1);
    if (!pgen) return makeError(pgen.error());
    auto inst = recordList(pdta, "inst", 22, 2);
    if (!inst) return makeError(inst.error());
    auto ibag = recordList(pdta, "ibag", 4, 1);
    if (!ibag) return makeError(ibag.error());
    auto imod = recordList(pdta, "imod", 10, 1);
    if (!imod) return makeError(imod.error());
    auto igen = recordList(pdta, "igen", 4, 1);
    if (!igen) return makeError(igen.error());
    auto shdr = recordList(pdta, "shdr", 46, 2);
    if (!shdr) return makeError(shdr.error());

    auto data = std::make_shared<SoundFontData>();
    data->instrumentCount = static_cast<std::uint32_t>(inst->count - 1);
    data->fileModulatorCount = static_cast<std::uint32_t>(pmod->count - 1 + imod->count - 1);

    // Samples.
    const std::size_t sampleWords = smpl->data.size() / 2;
    for (std::size_t i = 0; i + 1 < shdr->count; ++i) {
        const std::uint8_t* r = shdr->record(i);
        SampleHeader sample;
        sample.name = fixedName(r, 20);
        sample.start = u32(r + 20);
        sample.end = u32(r + 24);
        sample.loopStart = u32(r + 28);
        sample.loopEnd = u32(r + 32);
        sample.sampleRate = u32(r + 36);
        sample.originalPitch = r[40];
        sample.pitchCorrection = static_cast<std::int8_t>(r[41]);
        const std::uint16_t type = u16(r + 44);
        const std::string quoted = "'" + sample.name + "'";
        if (type & 0x8000) return makeError("SoundFont uses ROM sample " + quoted + ", which is not supported");
        if (type & 0x0010) return makeError("compressed SoundFonts (SF3) are not supported");
        if (sample.end < sample.start) return makeError("SoundFont is damaged: sample " + quoted + " ends before it starts");
        if (sample.end > sampleWords) return makeError("SoundFont is damaged: sample " + quoted + " ends past the sample data");
        // An empty loop (start = end, often 0/0) marks a sample without loop.
        if (sample.loopStart != sample.loopEnd &&
            (sample.loopStart < sample.start || sample.loopEnd > sample.end || sample.loopEnd < sample.loopStart)) {
            return makeError("SoundFont is damaged: the loop of sample " + quoted + " lies outside the sample");
        }
        if (sample.sampleRate == 0) return makeError("SoundFont is damaged: sample " + quoted + " has no sample rate");
        data->samples.push_back(std::move(sample));
    }

    // Instruments: their zones, checked once.
    const std::size_t instrumentCount = inst->count - 1;
    std::vector<std::vector<Zone>> instruments(instrumentCount);
    if (u16(inst->record(instrumentCount) + 20) > ibag->count - 1) {
        return makeError("SoundFont is damaged: the instrument list reaches past its zone list");
    }
    for (std::size_t i = 0; i < instrumentCount; ++i) {
        const std::string name = fixedName(inst->record(i), 20);
        const std::size_t first = u16(inst->record(i) + 20);
        const std::size_t last = u16(inst->record(i + 1) + 20);
        if (last < first) return makeError("SoundFont is damaged: the zones of instrument '" + name + "' go back");
        auto zones = readZones(first, last, *ibag, *igen, *imod, sampleID, data->samples.size(), "instrument", name);
        if (!zones) return makeError(zones.error());
        instruments[i] = std::move(zones).value();
    }

    // Presets, flattened into regions.
    const std::size_t presetCount = phdr->count - 1;
    if (u16(phdr->record(presetCount) + 24) > pbag->count - 1) {
        return makeError("SoundFont is damaged: the preset list reaches past its zone list");
    }
    const auto& defaults = generatorDefaults();
    for (std::size_t p = 0; p < presetCount; ++p) {
        const std::uint8_t* r = phdr->record(p);
        Preset preset;
        preset.name = fixedName(r, 20);
        preset.number = u16(r + 20);
        preset.bank = u16(r + 22);
        const std::size_t first = u16(r + 24);
        const std::size_t last = u16(phdr->record(p + 1) + 24);
        if (last < first) return makeError("SoundFont is damaged: the zones of preset '" + preset.name + "' go back");
        auto zones = readZones(first, last, *pbag, *pgen, *pmod, instrument, instrumentCount, "preset", preset.name);
        if (!zones) return makeError(zones.error());
        preset.firstRegion = static_cast<std::uint32_t>(data->regions.size());

        const Zone* presetGlobal = !zones->empty() && !zones->front().target ? &zones->front() : nullptr;
        for (const Zone& presetZone : *zones) {
            if (!presetZone.target) continue;
            std::array<std::int32_t, generatorCount> relative{};
            std::vector<Modulator> presetMods;
            for (const Zone* z : {presetGlobal, &presetZone}) {
                if (z == nullptr) continue;
                for (const GeneratorRecord& g : z->generators) {
                    if (presetMayChange(g.oper)) relative[g.oper] = g.amount;
                }
                overlayModulators(presetMods, z->modulators);
            }
            const Zone& keys = presetZone.hasKeyRange || presetGlobal == nullptr ? presetZone : *presetGlobal;
            const Zone& vels = presetZone.hasVelRange || presetGlobal == nullptr ? presetZone : *presetGlobal;

            const std::vector<Zone>& instrumentZones = instruments[*presetZone.target];
            const Zone* instrumentGlobal =
                !instrumentZones.empty() && !instrumentZones.front().target ? &instrumentZones.front() : nullptr;
            for (const Zone& zone : instrumentZones) {
                if (!zone.target) continue;
                Region region;
                region.generators = defaults;
                std::vector<Modulator> mods = defaultModulators();
                for (const Zone* z : {instrumentGlobal, &zone}) {
                    if (z == nullptr) continue;
                    for (const GeneratorRecord& g : z->generators) {
                        if (instrumentMaySet(g.oper)) region.generators[g.oper] = g.amount;
                    }
                    overlayModulators(mods, z->modulators);
                }
                for (int g = 0; g < generatorCount; ++g) region.generators[static_cast<std::size_t>(g)] += relative[static_cast<std::size_t>(g)];
                // Preset modulators add to the instrument's.
                mods.insert(mods.end(), presetMods.begin(), presetMods.end());

                const Zone& ikeys = zone.hasKeyRange || instrumentGlobal == nullptr ? zone : *instrumentGlobal;
                const Zone& ivels = zone.hasVelRange || instrumentGlobal == nullptr ? zone : *instrumentGlobal;
                region.lowKey = std::max(keys.lowKey, ikeys.lowKey);
                region.highKey = std::min(keys.highKey, ikeys.highKey);
                region.lowVelocity = std::max(vels.lowVelocity, ivels.lowVelocity);
                region.highVelocity = std::min(vels.highVelocity, ivels.highVelocity);
                if (region.lowKey > region.highKey || region.lowVelocity > region.highVelocity) continue;
                region.sample = *zone.target;
                region.firstModulator = static_cast<std::uint32_t>(data->modulators.size());
                region.modulatorCount = static_cast<std::uint32_t>(mods.size());
                data->modulators.insert(data->modulators.end(), mods.begin(), mods.end());
                data->regions.push_back(region);
            }
        }
        preset.regionCount = static_cast<std::uint32_t>(data->regions.size()) - preset.firstRegion;
        data->presets.push_back(std::move(preset));
    }

    auto pcm = readSamples(smpl->data, findChunk(**sdta, "sm24"));
    if (!pcm) return makeError(pcm.error());
    data->pcm = std::move(pcm).value();
    return std::shared_ptr<const SoundFontData>(std::move(data));
}

}  // namespace tavrin::sf2
