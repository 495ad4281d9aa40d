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
// difference (the shift that matches the two spectra, so a layered note
// counts as a whole and a vibrato by its mean); then the worst of each.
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
// compared by level over all of it, and said too short to measure pitch.
// Layers of one note a few cents apart that lie within the spectrum's
// resolution beat; their phases, and with them the pitch read on the mix,
// follow every step of a modulation envelope's pitch sweep, which
// FluidSynth takes a block at a time with its stages' lengths rounded to
// blocks: such a note can read a few cents off while each of its layers
// alone agrees. Program 48 at key 64 is one: five layers (two samples
// 5 cents apart, two of them swept by an octave over 6 ms and 70 ms);
// rendered one layer at a time, each agrees within 0.03 cents and 0.6 dB,
// the two swept ones 40 and 28 frames ahead of or behind their phase in
// ours (the others within a frame of each other); with the sweeps taken out
// of the same layers, the whole note agrees within 0.2 cents and 0.3 dB.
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
        song.notes.push_back(Note{label, channel, now, now + held, channel == 9, side});
        now += slot;
    };
    char label[64];
    for (int p = 0; p < 128; ++p) {
        for (int key : {36, 60, 84}) {
            for (int velocity : {40, 110}) {
                std::snprintf(label, sizeof label, "program %d key %d velocity %d", p, key, velocity);
                note(label, 0, p, key, velocity);
            }
        }
    }
    for (int key : drumKeys(font)) {
        std::snprintf(label, sizeof label, "drum key %d", key);
        note(label, 9, 0, key, 110);
    }
    program = -1;
    for (int p : {0, 40, 48}) {
        for (int velocity : {1, 64, 127}) {
            std::snprintf(label, sizeof label, "program %d key 64 velocity %d", p, velocity);
            note(label, 3, p, 64, velocity);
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

std::vector<float> renderFluidSynth(const std::vector<std::uint8_t>& midi, std::size_t frames) {
    const auto folder = std::filesystem::temp_directory_path() / "tavrin-soundfont-vs-fluidsynth";
    std::filesystem::create_directories(folder);
    const auto song = folder / "song.mid";
    const auto raw = folder / "out.raw";
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(midi.data()),
                                               static_cast<std::streamsize>(midi.size()));
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -r 44100 -o synth.polyphony=256 -o synth.cpu-cores=1 "
                                "-F '" + raw.string() + "' -T raw -O float -E little '" TAVRIN_DEFAULT_SOUNDFONT_FILE
                                "' '" + song.string() + "' >/dev/null 2>&1";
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
};

// Compares the parts [from, to) of our sound and [from - lag, to - lag) of
// FluidSynth's, the same part of each sound.
void compare(Row& row, const std::vector<float>& ours, const std::vector<float>& theirs, std::size_t from, std::size_t to,
             long lag, int side) {
    const auto shifted = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<long>(i) - lag); };
    row.level = testing::decibels(rmsOf(ours, from, to, side) / rmsOf(theirs, shifted(from), shifted(to), side));
    const int left = side < 0 ? 0 : side, right = side < 0 ? 1 : side;
    if (!row.tooShort) {
        row.pitch = testing::spectralShiftCents(part(ours, from, to, left), part(ours, from, to, right),
                                                part(theirs, shifted(from), shifted(to), left),
                                                part(theirs, shifted(from), shifted(to), right), rate);
    }
    row.hzOurs = testing::peakFrequency(part(ours, from, to, side), rate);
    row.hzTheirs = testing::peakFrequency(part(theirs, shifted(from), shifted(to), side), rate);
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
    if (theirs.empty() || theirsPiece.empty()) {
        std::printf("fluidsynth did not run (package fluidsynth)\n");
        return 1;
    }

    std::vector<Row> rows;
    for (const Note& n : song.notes) {
        const auto start = static_cast<std::size_t>(n.on * framesPerTick);
        const auto stop = static_cast<std::size_t>(n.off * framesPerTick);
        Row row;
        row.label = n.label;
        const std::size_t window = rate * 4 / 10;  // the note's first 400 ms
        const bool oursSilent = rmsOf(ours, start, stop, n.side) < 1e-9;
        const bool theirsSilent = rmsOf(theirs, start, stop, n.side) < 1e-9;
        const auto lag = oursSilent || theirsSilent ? std::nullopt : onsetLag(ours, theirs, start, window, n.side);
        if (!lag) {
            row.silent = oursSilent && theirsSilent;
            row.oneSilent = !row.silent;
            rows.push_back(row);
            continue;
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
        compare(row, ours, theirs, from, to, *lag, n.side);
        rows.push_back(row);
    }
    {
        Row row;
        row.label = "16-voice piece";
        const auto lag = onsetLag(oursPiece, theirsPiece, 0, rate, -1);
        row.lag = static_cast<double>(lag.value_or(0)) * 1000.0 / rate;
        row.soundingMs = static_cast<double>(soundingFrames(theirsPiece, 0, pieceFrames, -1)) * 1000.0 / rate;
        compare(row, oursPiece, theirsPiece, rate / 10, pieceFrames - rate / 10, lag.value_or(0), -1);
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

    FILE* table = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
    auto print = [&](const char* format, auto... values) {
        std::printf(format, values...);
        if (table != nullptr) std::fprintf(table, format, values...);
    };
    print("%-38s %9s %9s %9s %9s %9s %21s\n", "note", "onset ms", "level dB", "cents", "lag ms", "sounds ms",
          "peak Hz ours/theirs");
    double worstOnset = 0, worstLevel = 0, worstPitch = 0;
    std::string worstOnsetLabel, worstLevelLabel, worstPitchLabel;
    int outside = 0, compared = 0, silent = 0, oneSilent = 0, tooShort = 0;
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
        const bool bad = std::fabs(onset) > 2 || std::fabs(level) > 3 || std::fabs(r.pitch) > 3;
        outside += bad;
        char cents[16];
        std::snprintf(cents, sizeof cents, r.tooShort ? "-" : "%+.2f", r.pitch);
        print("%-38s %+9.2f %+9.2f %9s %+9.2f %9.1f %10.2f/%-10.2f%s%s\n", r.label.c_str(), onset, level, cents, r.lag,
              r.soundingMs, r.hzOurs, r.hzTheirs, r.tooShort ? "  too short to measure pitch" : "",
              bad ? "  OUTSIDE AIM" : "");
        if (std::fabs(onset) > std::fabs(worstOnset)) worstOnset = onset, worstOnsetLabel = r.label;
        if (std::fabs(level) > std::fabs(worstLevel)) worstLevel = level, worstLevelLabel = r.label;
        if (std::fabs(r.pitch) > std::fabs(worstPitch)) worstPitch = r.pitch, worstPitchLabel = r.label;
    }
    print("notes compared: %d; silent in both: %d; silent in one: %d; too short to measure pitch (sounding under "
          "%.0f ms within 40 dB of its peak): %d; outside an aim: %d\n",
          compared, silent, oneSilent, shortestForPitchMs, tooShort, outside);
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
