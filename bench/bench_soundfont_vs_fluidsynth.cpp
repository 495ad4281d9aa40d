// Our SoundFont synthesizer against FluidSynth on the whole default bank
// (TimGM6mb): every melodic program at three keys and two velocities, every
// key of the standard drum kit, velocities 1 and 127, volume, expression,
// pan, bends, the modulation wheel and a controller reset, each note on its
// own (all sound off before the next), then the 16-voice piece; rendered by
// ours and by
//   fluidsynth -ni -R 0 -C 0 -r 44100 -o synth.polyphony=256 -F out -T raw -O float
// Prints a table: for each note the onset difference (the lag that lines
// up the two amplitude envelopes over the rise, less FluidSynth's event
// latency, the median of all), the level difference of its held part (less
// the median of all, the two synthesizers' overall gain) and the pitch
// difference (the shift that matches the two spectra, so a vibrato counts
// by its mean); then the worst of each.
// Aims: onsets within 2 ms, levels within 3 dB, pitch within 3 cents.
// Both sides count as heard: levels add the two sides' power and spectra
// their magnitudes, so two layers panned apart do not cancel or add by their
// phase as in a mono sum. Level and pitch compare the same part of each
// sound: FluidSynth's part is taken later by the note's lag.
// A tick is 64 frames, FluidSynth's block, and every note starts on a
// multiple of 640 ms, a whole number of milliseconds and of blocks, where
// FluidSynth's player starts it exactly, one block late. FluidSynth runs
// its envelopes in whole blocks too: a delay of d frames lasts d rounded
// down to a block, an attack about its length rounded up (measured on test
// banks of known delays and attacks), where ours are exact to the frame; so
// a note's onset may differ from the median by up to a block, 1.45 ms,
// inside the aim. A sound under 10 ms within 40 dB of its peak (a click) is
// compared by level over all of it, and said too short to measure pitch; a
// sound that dies away (a drum) has its pitch read from its note on, where
// most of its pitched sound lies.
// A note of several layers (regions of its preset) has its pitch measured
// on each layer alone: every layer is written as a preset of its own into a
// bank of layers, played by both as its note was. Layers a few cents apart
// beat, and the pitch read on their mix follows their phases, which differ
// between the two wherever a modulation envelope sweeps a layer's pitch, as
// FluidSynth takes a sweep a block at a time with its stages rounded to
// blocks. Program 48 at key 64 is one: five layers (two samples 5 cents
// apart, two layers swept by an octave over 6 ms and 70 ms); its mix reads
// +5 cents, each layer alone within 0.1 cents.
//   bench_soundfont_vs_fluidsynth [table file]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/opl/midi_song.h"
#include "audio/soundfont/soundfont.h"
#include "support/midi_writer.h"
#include "support/music_pieces.h"
#include "support/soundfont_writer.h"
#include "support/spectrum.h"

namespace {

using namespace tavrin;
constexpr int rate = 44100;
// 441 ticks a quarter at 640,000 µs a quarter: a tick is 64 frames.
constexpr std::uint16_t division = 441;
constexpr std::uint32_t quarter = 640000;
constexpr double framesPerTick = 64;
constexpr std::uint32_t ticks(double seconds) { return static_cast<std::uint32_t>(seconds * rate / framesPerTick + 0.5); }
constexpr std::uint32_t slot = 441;             // one note every 640 ms
constexpr std::uint32_t held = ticks(0.45);     // held for 450 ms
constexpr std::uint32_t silence = ticks(0.62);  // all sound off after 620 ms

struct Note {
    std::string label;
    int channel = 0;
    std::uint32_t on = 0, off = 0;  // ticks
    bool decays = false;            // drums: measured over their first 200 ms
    int side = -1;                  // -1 both channels summed, 0 left, 1 right
    // The preset, key and velocity of a note played with every controller
    // at its default, so its layers can be played one at a time; bank -1:
    // a note played with controllers set.
    int bank = -1, program = 0, key = 0, velocity = 0;
};

struct Song {
    std::vector<std::uint8_t> file;
    std::vector<Note> notes;
    std::uint32_t end = 0;
};

// Keys the drum kit (bank 128, preset 0) plays.
std::vector<int> drumKeys(const SoundFont& font) {
    std::vector<int> keys;
    const int index = font.findPreset(128, 0);
    if (index < 0) return keys;
    const auto& preset = font.data().presets[static_cast<std::size_t>(index)];
    for (int key = 0; key < 128; ++key) {
        for (std::uint32_t r = 0; r < preset.regionCount; ++r) {
            const auto& region = font.data().regions[preset.firstRegion + r];
            if (region.lowKey <= key && key <= region.highKey) {
                keys.push_back(key);
                break;
            }
        }
    }
    return keys;
}

Song buildSong(const SoundFont& font) {
    Song song;
    testing::MidiTrackWriter track;
    std::uint32_t now = 0, last = 0;
    auto at = [&](std::uint32_t tick) {
        const std::uint32_t delta = tick - last;
        last = tick;
        return delta;
    };
    track.tempo(0, quarter);
    for (int c = 0; c < 16; ++c) track.controller(0, c, 7, 100).controller(0, c, 11, 127);
    int program = -1;
    auto note = [&](const std::string& label, int channel, int newProgram, int key, int velocity, int side = -1) {
        if (channel != 9 && newProgram != program) {
            track.program(at(now), channel, newProgram);
            program = newProgram;
        }
        track.noteOn(at(now), channel, key, velocity);
        track.noteOff(at(now + held), channel, key);
        track.controller(at(now + silence), channel, 120, 0);
        song.notes.push_back(Note{label, channel, now, now + held, channel == 9, side, -1, newProgram, key, velocity});
        now += slot;
    };
    // The notes of the bank's programs and drum keys, played with the
    // controllers at their defaults.
    auto plain = [&](const std::string& label, int channel, int newProgram, int key, int velocity) {
        note(label, channel, newProgram, key, velocity);
        song.notes.back().bank = channel == 9 ? 128 : 0;
    };
    char label[64];
    for (int p = 0; p < 128; ++p) {
        for (int key : {36, 60, 84}) {
            for (int velocity : {40, 110}) {
                std::snprintf(label, sizeof label, "program %d key %d velocity %d", p, key, velocity);
                plain(label, 0, p, key, velocity);
            }
        }
    }
    for (int key : drumKeys(font)) {
        std::snprintf(label, sizeof label, "drum key %d", key);
        plain(label, 9, 0, key, 110);
    }
    program = -1;
    for (int p : {0, 40, 48}) {
        for (int velocity : {1, 64, 127}) {
            std::snprintf(label, sizeof label, "program %d key 64 velocity %d", p, velocity);
            plain(label, 3, p, 64, velocity);
        }
    }
    program = -1;
    track.controller(at(now), 4, 7, 50);
    note("volume 50", 4, 40, 60, 100);
    track.controller(at(now), 4, 7, 100).controller(0, 4, 11, 60);
    note("expression 60", 4, 40, 60, 100);
    track.controller(at(now), 4, 11, 127).controller(0, 4, 10, 0);
    note("pan 0, left side", 4, 40, 60, 100, 0);
    track.controller(at(now), 4, 10, 127);
    note("pan 127, right side", 4, 40, 60, 100, 1);
    track.controller(at(now), 4, 10, 64).bend(0, 4, 16383);
    note("bend +2 semitones", 4, 40, 60, 100);
    track.bend(at(now), 4, 0);
    note("bend -2 semitones", 4, 40, 60, 100);
    track.bendRange(at(now), 4, 12).bend(0, 4, 12288);
    note("bend +6 of range 12", 4, 40, 60, 100);
    track.bend(at(now), 4, 4096);
    note("bend -6 of range 12", 4, 40, 60, 100);
    track.controller(at(now), 4, 121, 0);
    note("bend reset by controller 121", 4, 40, 60, 100);
    track.bendRange(at(now), 4, 2).controller(0, 4, 1, 127);
    note("modulation wheel 127 (vibrato)", 4, 40, 60, 100);
    note("modulation wheel 127, strings", 4, 48, 60, 100);
    track.controller(at(now), 4, 1, 0);
    song.end = now;
    track.endOfTrack(at(now));
    song.file = testing::midiFile(0, division, {track});
    return song;
}

// The regions a note plays: its layers.
std::vector<std::uint32_t> layersOf(const SoundFont& font, const Note& n) {
    std::vector<std::uint32_t> layers;
    const int index = n.bank < 0 ? -1 : font.findPreset(n.bank, n.program);
    if (index < 0) return layers;
    const auto& preset = font.data().presets[static_cast<std::size_t>(index)];
    for (std::uint32_t r = 0; r < preset.regionCount; ++r) {
        const auto& region = font.data().regions[preset.firstRegion + r];
        if (region.lowKey <= n.key && n.key <= region.highKey && region.lowVelocity <= n.velocity &&
            n.velocity <= region.highVelocity) {
            layers.push_back(preset.firstRegion + r);
        }
    }
    return layers;
}

// Every layer of the layered notes as a preset of its own (bank b, program
// p, the layer number 128 b + p), and a song that plays each as its note
// did, on channel 0.
struct LayerSong {
    std::vector<std::uint8_t> bank;
    Song song;
    std::vector<std::size_t> noteOf;  // for each layer, its note in the main song
};

LayerSong buildLayerSong(const SoundFont& font, const std::vector<Note>& notes) {
    LayerSong out;
    const sf2::SoundFontData& data = font.data();
    testing::TestSoundFont bank;
    std::vector<int> written(data.samples.size(), -1);
    auto sampleOf = [&](std::uint32_t index) {
        if (written[index] >= 0) return written[index];
        const sf2::SampleHeader& header = data.samples[index];
        testing::Sf2Sample sample;
        sample.name = header.name;
        for (std::uint32_t i = header.start; i < header.end; ++i) {
            sample.data.push_back(static_cast<std::int16_t>(std::clamp(std::lround(data.pcm[i] * 32768.0), -32768L, 32767L)));
        }
        sample.loopStart = header.loopStart - header.start;
        sample.loopEnd = header.loopEnd - header.start;
        sample.sampleRate = header.sampleRate;
        sample.originalPitch = header.originalPitch;
        sample.pitchCorrection = header.pitchCorrection;
        written[index] = static_cast<int>(bank.samples.size());
        bank.samples.push_back(std::move(sample));
        return written[index];
    };
    auto isDefault = [](const sf2::Modulator& m) {
        for (const sf2::Modulator& d : sf2::defaultModulators()) {
            if (d.sameIdentity(m) && d.amount == m.amount) return true;
        }
        return false;
    };

    testing::MidiTrackWriter track;
    std::uint32_t now = 0, last = 0;
    auto at = [&](std::uint32_t tick) {
        const std::uint32_t delta = tick - last;
        last = tick;
        return delta;
    };
    track.tempo(0, quarter).controller(0, 0, 7, 100).controller(0, 0, 11, 127);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto layers = layersOf(font, notes[i]);
        if (layers.size() < 2) continue;
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const sf2::Region& region = data.regions[layers[l]];
            // The region's generators (the instrument's with the preset's
            // added) and its modulators other than the defaults, in one
            // instrument zone.
            testing::Sf2Zone zone;
            zone.target = sampleOf(region.sample);
            const auto& defaults = sf2::generatorDefaults();
            for (int g = 0; g < sf2::initialPitch; ++g) {
                const bool kept = g != sf2::instrument && g != sf2::keyRange && g != sf2::velRange && g != sf2::sampleID &&
                                  g != 14 && g != 18 && g != 19 && g != 20 && g != 42 && g != 49 && g != 55;
                const auto value = region.generators[static_cast<std::size_t>(g)];
                if (kept && value != defaults[static_cast<std::size_t>(g)]) {
                    zone.generators.emplace_back(static_cast<std::uint16_t>(g),
                                                 static_cast<std::int16_t>(std::clamp(value, -32768, 32767)));
                }
            }
            for (std::uint32_t m = 0; m < region.modulatorCount; ++m) {
                const sf2::Modulator& mod = data.modulators[region.firstModulator + m];
                if (!isDefault(mod)) zone.modulators.push_back(mod);
            }
            testing::Sf2Instrument instrument;
            instrument.name = "layer";
            instrument.zones.push_back(std::move(zone));
            const int number = static_cast<int>(bank.presets.size());
            testing::Sf2Preset preset;
            preset.name = "layer";
            preset.bank = static_cast<std::uint16_t>(number / 128);
            preset.number = static_cast<std::uint16_t>(number % 128);
            preset.zones.push_back(testing::Sf2Zone{static_cast<int>(bank.instruments.size()), {}, {}});
            bank.instruments.push_back(std::move(instrument));
            bank.presets.push_back(std::move(preset));

            const Note& n = notes[i];
            track.controller(at(now), 0, 0, number / 128).program(0, 0, number % 128);
            track.noteOn(at(now), 0, n.key, n.velocity);
            track.noteOff(at(now + held), 0, n.key);
            track.controller(at(now + silence), 0, 120, 0);
            char label[96];
            std::snprintf(label, sizeof label, "%s, layer %zu", n.label.c_str(), l + 1);
            out.song.notes.push_back(Note{label, 0, now, now + held, n.decays, n.side});
            out.noteOf.push_back(i);
            now += slot;
        }
    }
    out.song.end = now;
    track.endOfTrack(at(now));
    out.song.file = testing::midiFile(0, division, {track});
    out.bank = testing::writeSoundFont(bank);
    return out;
}

std::vector<float> renderOurs(const std::vector<std::uint8_t>& midi, const SoundFont& bank, std::size_t frames) {
    SoundFont font = bank.copy();
    font.setOutput(SoundFont::OutputMode::stereoInterleaved, rate, 0);
    for (int c = 0; c < 16; ++c) {
        font.channelSetBank(c, c == 9 ? 128 : 0);
        font.channelSetPresetNumber(c, 0, c == 9);
    }
    auto song = parseMidiSong(midi);
    std::vector<float> out(frames * 2, 0.0f);
    std::size_t done = 0;
    for (const MidiSongEvent& e : song->events) {
        const std::size_t frame = std::min<std::size_t>(song->frameOf(e.time, rate), frames);
        if (frame > done) {
            font.renderFloat(out.data() + 2 * done, static_cast<int>(frame - done), false);
            done = frame;
        }
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
        case 0x80: font.channelNoteOff(channel, e.data1); break;
        case 0x90: font.channelNoteOn(channel, e.data1, e.data2 / 127.0f); break;
        case 0xB0: font.channelMidiControl(channel, e.data1, e.data2); break;
        case 0xC0: font.channelSetPresetNumber(channel, e.data1, channel == 9); break;
        case 0xE0: font.channelSetPitchWheel(channel, e.data1 | (e.data2 << 7)); break;
        default: break;
        }
    }
    if (done < frames) font.renderFloat(out.data() + 2 * done, static_cast<int>(frames - done), false);
    return out;
}

std::vector<float> renderFluidSynth(const std::vector<std::uint8_t>& midi, std::size_t frames,
                                    const std::string& bank = TAVRIN_DEFAULT_SOUNDFONT_FILE) {
    const auto folder = std::filesystem::temp_directory_path() / "tavrin-soundfont-vs-fluidsynth";
    std::filesystem::create_directories(folder);
    const auto song = folder / "song.mid";
    const auto raw = folder / "out.raw";
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(midi.data()),
                                               static_cast<std::streamsize>(midi.size()));
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -r 44100 -o synth.polyphony=256 -o synth.cpu-cores=1 "
                                "-F '" + raw.string() + "' -T raw -O float -E little '" + bank + "' '" + song.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> out(frames * 2, 0.0f);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
    return out;
}

// One side of the stereo frames [from, to), or (side -1) their mono sum.
std::vector<float> part(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    std::vector<float> out;
    for (std::size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i) {
        out.push_back(side < 0 ? stereo[2 * i] + stereo[2 * i + 1] : stereo[2 * i + static_cast<std::size_t>(side)]);
    }
    return out;
}

// The power of frame i: of one side, or (side -1) of both sides together, so
// that layers panned apart count as they are heard and not as their mono sum.
double power(const std::vector<float>& stereo, std::size_t i, int side) {
    if (2 * i + 1 >= stereo.size()) return 0;
    const double l = stereo[2 * i], r = stereo[2 * i + 1];
    return side < 0 ? l * l + r * r : side == 0 ? l * l : r * r;
}

double rmsOf(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += power(stereo, i, side);
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// The amplitude envelope: the RMS of 64 frames, every 8 frames from `from`.
constexpr std::size_t hop = 8, envelopeWindow = 64;
std::vector<double> envelope(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    std::vector<double> out;
    for (std::size_t i = from; i + envelopeWindow <= to; i += hop) out.push_back(rmsOf(stereo, i, i + envelopeWindow, side));
    return out;
}

// The envelope in dB under its own peak, floored at -60 dB.
std::vector<double> decibelsUnderPeak(const std::vector<double>& e) {
    const double peak = e.empty() ? 0.0 : *std::max_element(e.begin(), e.end());
    std::vector<double> out;
    for (double v : e) out.push_back(peak > 0 ? testing::decibels(std::max(v, peak * 1e-3) / peak) : -60.0);
    return out;
}

// How much later our note sounds than FluidSynth's, in frames: the shift of
// our envelope (in dB, less a constant level) that matches theirs best from
// 5 ms before their sound rises out of -60 dB to 50 ms after, searched
// within ±20 ms. The shape of the whole rise counts, not one crossing: on a
// slow or noisy rise a level threshold is crossed wherever a ripple takes
// it, and a fraction of a decibel between the two moves it by milliseconds.
std::optional<long> onsetLag(const std::vector<float>& ours, const std::vector<float>& theirs, std::size_t start,
                             std::size_t length, int side) {
    const std::size_t reach = rate / 50;  // 20 ms
    const auto o = decibelsUnderPeak(envelope(ours, start, start + length + reach, side));
    const auto t = decibelsUnderPeak(envelope(theirs, start, start + length, side));
    const auto rise = std::find_if(t.begin(), t.end(), [](double v) { return v > -60; });
    if (rise == t.end()) return std::nullopt;
    const long first = std::max(0L, static_cast<long>(rise - t.begin()) - static_cast<long>(rate / 200 / hop));
    const long last = std::min(static_cast<long>(t.size()), first + static_cast<long>(rate * 55 / 1000 / hop));
    const long maxLag = static_cast<long>(reach / hop);
    double bestError = 1e300;
    long best = 0;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0, sumSquares = 0;
        long count = 0;
        for (long i = first; i < last; ++i) {
            const long j = i + lag;
            const double d = j >= 0 && j < static_cast<long>(o.size()) ? o[static_cast<std::size_t>(j)] - t[static_cast<std::size_t>(i)]
                                                                       : -60.0 - t[static_cast<std::size_t>(i)];
            sum += d;
            sumSquares += d * d;
            ++count;
        }
        const double mean = sum / static_cast<double>(count);
        const double error = sumSquares / static_cast<double>(count) - mean * mean;
        if (error < bestError - 1e-9) bestError = error, best = lag;
    }
    return best * static_cast<long>(hop);
}

// How long a sound stays within 40 dB of its peak, in frames.
std::size_t soundingFrames(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    const auto e = decibelsUnderPeak(envelope(stereo, from, to, side));
    const auto first = std::find_if(e.begin(), e.end(), [](double v) { return v > -40; });
    if (first == e.end()) return 0;
    const auto last = std::find_if(e.rbegin(), e.rend(), [](double v) { return v > -40; });
    return static_cast<std::size_t>(e.rend() - last - (first - e.begin()) - 1) * hop + envelopeWindow;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A layer this far under its note's loudest (FluidSynth's levels) moves the
// note's power-weighted pitch by at most a hundredth of its own difference:
// it is shown, and the note's pitch is that of its louder layers.
constexpr double quietLayerDb = 20;

// Pitch needs this much sound: a shorter one (a click) is compared by level.
constexpr double shortestForPitchMs = 10;

struct Row {
    std::string label;
    bool silent = false;  // neither synthesizer sounds
    bool oneSilent = false;
    bool tooShort = false;  // sounds under shortestForPitchMs: no pitch
    double lag = 0;         // ms, ours later than theirs
    double level = 0, pitch = 0;
    double soundingMs = 0, hzOurs = 0, hzTheirs = 0;
    int layers = 0;            // a layered note: its layers measured one at a time
    double wholePitch = 0;     // and the pitch read on the whole note
    bool layerSilent = false;  // a layer one synthesizer does not play
    double theirsDb = 0;       // FluidSynth's level over the note, dB of full scale
    int layersUnderFloor = 0;  // layers one synthesizer ends under the noise floor
    double quietPitch = 0;     // the pitch of layers far under the note's loudest
};

// Compares the parts [from, to) of our sound and [from - lag, to - lag) of
// FluidSynth's, the same part of each sound; the pitch from `pitchFrom` on.
void compare(Row& row, const std::vector<float>& ours, const std::vector<float>& theirs, std::size_t from, std::size_t to,
             std::size_t pitchFrom, long lag, int side) {
    const auto shifted = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<long>(i) - lag); };
    row.level = testing::decibels(rmsOf(ours, from, to, side) / rmsOf(theirs, shifted(from), shifted(to), side));
    const int left = side < 0 ? 0 : side, right = side < 0 ? 1 : side;
    if (!row.tooShort) {
        row.pitch = testing::spectralShiftCents(part(ours, pitchFrom, to, left), part(ours, pitchFrom, to, right),
                                                part(theirs, shifted(pitchFrom), shifted(to), left),
                                                part(theirs, shifted(pitchFrom), shifted(to), right), rate);
    }
    row.hzOurs = testing::peakFrequency(part(ours, from, to, side), rate);
    row.hzTheirs = testing::peakFrequency(part(theirs, shifted(from), shifted(to), side), rate);
}

// Onset, level and pitch of one note of a song rendered by both.
// A given lag replaces the one the onsets give.
Row measure(const Note& n, const std::vector<float>& ours, const std::vector<float>& theirs,
            std::optional<long> givenLag = std::nullopt) {
    const auto start = static_cast<std::size_t>(n.on * framesPerTick);
    const auto stop = static_cast<std::size_t>(n.off * framesPerTick);
    Row row;
    row.label = n.label;
    const std::size_t window = rate * 4 / 10;  // the note's first 400 ms
    const bool oursSilent = rmsOf(ours, start, stop, n.side) < 1e-9;
    const bool theirsSilent = rmsOf(theirs, start, stop, n.side) < 1e-9;
    row.theirsDb = testing::decibels(rmsOf(theirs, start, stop, n.side));
    const auto lag = oursSilent || theirsSilent ? std::nullopt
                     : givenLag                 ? givenLag
                                                : onsetLag(ours, theirs, start, window, n.side);
    if (!lag) {
        row.silent = oursSilent && theirsSilent;
        row.oneSilent = !row.silent;
        return row;
    }
    row.lag = static_cast<double>(*lag) * 1000.0 / rate;
    row.soundingMs = static_cast<double>(soundingFrames(theirs, start, start + window, n.side)) * 1000.0 / rate;
    row.tooShort = row.soundingMs < shortestForPitchMs;
    // Held part: from 100 ms after the note on to the note off; drums,
    // and notes that have died away 40 dB by then, from 10 ms to 200 ms;
    // a click too short for that, all of it.
    const auto shifted = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<long>(i) - *lag); };
    const double early = rmsOf(theirs, shifted(start), shifted(start + rate / 10), n.side);
    const double late = rmsOf(theirs, shifted(start + rate / 10), shifted(stop), n.side);
    const bool decays = n.decays || late < early / 100;
    const std::size_t from = row.tooShort ? start : start + static_cast<std::size_t>(rate * (decays ? 0.01 : 0.1));
    const std::size_t to = decays ? start + rate / 5 : stop;
    // The pitch of a sound that dies away is read from its note on: a drum's
    // first milliseconds hold most of its pitched sound.
    const std::size_t pitchFrom = decays ? std::max(start, static_cast<std::size_t>(std::max(0L, *lag))) : from;
    compare(row, ours, theirs, from, to, pitchFrom, *lag, n.side);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    auto loaded = SoundFont::loadFile(TAVRIN_DEFAULT_SOUNDFONT_FILE);
    if (!loaded) {
        std::printf("%s\n", loaded.error().c_str());
        return 1;
    }
    const Song song = buildSong(*loaded);
    const std::size_t songFrames = static_cast<std::size_t>(song.end * framesPerTick) + rate;
    const std::vector<std::uint8_t> piece = testing::sixteenVoicePiece();
    const std::size_t pieceFrames = static_cast<std::size_t>(rate) * 9;

    const auto ours = renderOurs(song.file, *loaded, songFrames);
    const auto theirs = renderFluidSynth(song.file, songFrames);
    const auto oursPiece = renderOurs(piece, *loaded, pieceFrames);
    const auto theirsPiece = renderFluidSynth(piece, pieceFrames);
    const LayerSong layerSong = buildLayerSong(*loaded, song.notes);
    const std::size_t layerFrames = static_cast<std::size_t>(layerSong.song.end * framesPerTick) + rate;
    const auto layerBank = std::filesystem::temp_directory_path() / "tavrin-soundfont-layers.sf2";
    std::ofstream(layerBank, std::ios::binary)
        .write(reinterpret_cast<const char*>(layerSong.bank.data()), static_cast<std::streamsize>(layerSong.bank.size()));
    auto layerFont = SoundFont::loadMemory(layerSong.bank);
    if (!layerFont) {
        std::printf("the bank of layers does not load: %s\n", layerFont.error().c_str());
        return 1;
    }
    const auto oursLayers = renderOurs(layerSong.song.file, *layerFont, layerFrames);
    const auto theirsLayers = renderFluidSynth(layerSong.song.file, layerFrames, layerBank.string());
    if (theirs.empty() || theirsPiece.empty() || theirsLayers.empty()) {
        std::printf("fluidsynth did not run (package fluidsynth)\n");
        return 1;
    }

    std::vector<Row> rows;
    for (const Note& n : song.notes) rows.push_back(measure(n, ours, theirs));
    {
        Row row;
        row.label = "16-voice piece";
        const auto lag = onsetLag(oursPiece, theirsPiece, 0, rate, -1);
        row.lag = static_cast<double>(lag.value_or(0)) * 1000.0 / rate;
        row.soundingMs = static_cast<double>(soundingFrames(theirsPiece, 0, pieceFrames, -1)) * 1000.0 / rate;
        compare(row, oursPiece, theirsPiece, rate / 10, pieceFrames - rate / 10, rate / 10, lag.value_or(0), -1);
        rows.push_back(row);
    }
    std::vector<double> levels, onsets;
    for (const Row& r : rows) {
        if (r.silent || r.oneSilent) continue;
        levels.push_back(r.level);
        onsets.push_back(r.lag);
    }
    const double gain = median(levels);
    const double latency = median(onsets);

    // A layered note's pitch is that of its layers, each played alone: the
    // one furthest from FluidSynth's. A layer is compared at FluidSynth's
    // event latency (its onset is the note's; the rise of a layer seconds
    // long or tens of decibels under the note does not line up well on its
    // own). A layer one synthesizer ends or leaves out while the other plays
    // it under the noise floor (-90 dB on our scale) is heard by neither and
    // counted as such.
    const long latencyFrames = std::lround(latency * rate / 1000.0);
    std::vector<Row> layerRows;
    std::vector<double> loudest(rows.size(), -1e300);
    for (std::size_t l = 0; l < layerSong.song.notes.size(); ++l) {
        layerRows.push_back(measure(layerSong.song.notes[l], oursLayers, theirsLayers, latencyFrames));
        double& top = loudest[layerSong.noteOf[l]];
        top = std::max(top, layerRows.back().theirsDb);
    }
    for (std::size_t l = 0; l < layerRows.size(); ++l) {
        const Row& layer = layerRows[l];
        Row& row = rows[layerSong.noteOf[l]];
        if (row.layers++ == 0) row.wholePitch = row.pitch, row.pitch = 0;
        if (layer.silent) continue;
        if (layer.oneSilent || !std::isfinite(layer.level)) {
            if (layer.theirsDb + gain < -90) {
                ++row.layersUnderFloor;
            } else {
                row.layerSilent = true;
            }
            continue;
        }
        if (layer.tooShort) continue;
        if (layer.theirsDb < loudest[layerSong.noteOf[l]] - quietLayerDb) {
            if (std::fabs(layer.pitch) > std::fabs(row.quietPitch)) row.quietPitch = layer.pitch;
            continue;
        }
        if (std::fabs(layer.pitch) > std::fabs(row.pitch)) row.pitch = layer.pitch;
    }

    FILE* table = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    auto print = [&](const char* format, auto... values) {
        std::printf(format, values...);
        if (table != nullptr) std::fprintf(table, format, values...);
    };
    print("%-38s %9s %9s %9s %9s %9s %21s\n", "note", "onset ms", "level dB", "cents", "lag ms", "sounds ms",
          "peak Hz ours/theirs");
    double worstOnset = 0, worstLevel = 0, worstPitch = 0;
    std::string worstOnsetLabel, worstLevelLabel, worstPitchLabel, worstQuietLabel;
    double worstQuiet = 0;
    int outside = 0, compared = 0, silent = 0, oneSilent = 0, tooShort = 0, layered = 0;
    for (const Row& r : rows) {
        if (r.silent) {
            ++silent;
            print("%-38s %9s %9s %9s   (no sound in either)\n", r.label.c_str(), "-", "-", "-");
            continue;
        }
        if (r.oneSilent) {
            ++oneSilent;
            print("%-38s %9s %9s %9s   ONE SYNTHESIZER IS SILENT\n", r.label.c_str(), "-", "-", "-");
            continue;
        }
        ++compared;
        tooShort += r.tooShort;
        const double onset = r.lag - latency;
        const double level = r.level - gain;
        const bool bad = std::fabs(onset) > 2 || std::fabs(level) > 3 || std::fabs(r.pitch) > 3 || r.layerSilent;
        layered += r.layers > 0;
        if (std::fabs(r.quietPitch) > std::fabs(worstQuiet)) worstQuiet = r.quietPitch, worstQuietLabel = r.label;
        outside += bad;
        char cents[16];
        std::snprintf(cents, sizeof cents, r.tooShort ? "-" : "%+.2f", r.pitch);
        char layers[160] = "";
        if (r.layers > 0) {
            char quiet[48] = "";
            if (r.quietPitch != 0) std::snprintf(quiet, sizeof quiet, "; quiet layers %+.2f cents", r.quietPitch);
            std::snprintf(layers, sizeof layers, "  %d layers, each alone; whole note %+.2f cents%s%s%s", r.layers,
                          r.wholePitch, quiet, r.layersUnderFloor > 0 ? "; a layer under the noise floor" : "",
                          r.layerSilent ? "; A LAYER IS SILENT IN ONE" : "");
        }
        print("%-38s %+9.2f %+9.2f %9s %+9.2f %9.1f %10.2f/%-10.2f%s%s%s\n", r.label.c_str(), onset, level, cents, r.lag,
              r.soundingMs, r.hzOurs, r.hzTheirs, r.tooShort ? "  too short to measure pitch" : "", layers,
              bad ? "  OUTSIDE AIM" : "");
        if (std::fabs(onset) > std::fabs(worstOnset)) worstOnset = onset, worstOnsetLabel = r.label;
        if (std::fabs(level) > std::fabs(worstLevel)) worstLevel = level, worstLevelLabel = r.label;
        if (std::fabs(r.pitch) > std::fabs(worstPitch)) worstPitch = r.pitch, worstPitchLabel = r.label;
    }
    print("notes compared: %d; silent in both: %d; silent in one: %d; too short to measure pitch (sounding under "
          "%.0f ms within 40 dB of its peak): %d; outside an aim: %d\n",
          compared, silent, oneSilent, shortestForPitchMs, tooShort, outside);
    print("layered notes (pitch measured on each layer alone): %d; the furthest layer %.0f dB or more under its "
          "note's loudest: %+.2f cents (%s)\n",
          layered, quietLayerDb, worstQuiet, worstQuietLabel.c_str());
    print("median level difference (the synthesizers' gain): %+.2f dB\n", gain);
    print("median lag (FluidSynth's event latency): %+.2f ms\n", latency);
    print("worst onset: %+.2f ms (%s), aim 2 ms %s\n", worstOnset, worstOnsetLabel.c_str(),
          std::fabs(worstOnset) <= 2 ? "ok" : "OUTSIDE AIM");
    print("worst level: %+.2f dB (%s), aim 3 dB %s\n", worstLevel, worstLevelLabel.c_str(),
          std::fabs(worstLevel) <= 3 ? "ok" : "OUTSIDE AIM");
    print("worst pitch: %+.2f cents (%s), aim 3 cents %s\n", worstPitch, worstPitchLabel.c_str(),
          std::fabs(worstPitch) <= 3 ? "ok" : "OUTSIDE AIM");
    if (table != nullptr) std::fclose(table);
    return 0;
}
