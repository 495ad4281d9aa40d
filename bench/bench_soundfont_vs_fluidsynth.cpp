// Our SoundFont synthesizer against FluidSynth on the default bank
// (TimGM6mb): one song of single notes over presets (layered ones too),
// keys, velocities 1/64/127, volume and expression, pan, bends and drums,
// then the 16-voice piece, rendered by ours and by
//   fluidsynth -ni -R 0 -C 0 -r 44100 -o synth.polyphony=256 -F out -T raw -O float
// Prints for each note the onset difference, the level difference of its held
// part (less the median difference of all notes, which is the two
// synthesizers' overall gain) and, for pitched notes, the pitch difference;
// then the worst of each. Aims: onsets within 2 ms (FluidSynth applies events
// per 64-frame block, 1.45 ms), levels within 3 dB, pitch within 3 cents.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
constexpr std::uint32_t ticksPerSecond = 960;  // 480 a quarter at 0.5 s
constexpr std::uint32_t slot = ticksPerSecond;  // one note a second
constexpr std::uint32_t held = ticksPerSecond * 6 / 10;

struct Note {
    std::string label;
    int channel = 0;
    int key = 60;
    std::uint32_t on = 0, off = 0;  // ticks
    bool pitched = true;
    int side = -1;  // -1 both channels summed, 0 left, 1 right
};

struct Song {
    std::vector<std::uint8_t> file;
    std::vector<Note> notes;
    std::uint32_t pieceStart = 0;
};

Song buildSong(const SoundFont& font) {
    Song song;
    testing::MidiTrackWriter track;
    std::uint32_t now = 0, last = 0;
    auto at = [&](std::uint32_t tick) {
        const std::uint32_t delta = tick - last;
        last = tick;
        return delta;
    };
    track.tempo(0, 500000);
    for (int c = 0; c < 16; ++c) track.controller(0, c, 7, 100).controller(0, c, 11, 127);
    auto note = [&](const std::string& label, int channel, int program, int key, int velocity, bool pitched = true,
                    int side = -1) {
        if (channel != 9) track.program(at(now), channel, program);
        track.noteOn(at(now), channel, key, velocity);
        track.noteOff(at(now + held), channel, key);
        song.notes.push_back(Note{label, channel, key, now, now + held, pitched, side});
        now += slot;
    };
    char label[64];
    for (int program = 0; program < 128; program += 8) {
        std::snprintf(label, sizeof label, "program %d", program);
        note(label, 0, program, 60, 100);
    }
    // Layered presets: several regions sound for one key.
    int layered = 0;
    for (int program = 0; program < 128 && layered < 4; ++program) {
        const int index = font.findPreset(0, program);
        if (index < 0) continue;
        const auto& preset = font.data().presets[static_cast<std::size_t>(index)];
        int regions = 0;
        for (std::uint32_t r = 0; r < preset.regionCount; ++r) {
            const auto& region = font.data().regions[preset.firstRegion + r];
            regions += region.lowKey <= 60 && 60 <= region.highKey && region.lowVelocity <= 100 && 100 <= region.highVelocity;
        }
        if (regions < 2) continue;
        std::snprintf(label, sizeof label, "layered program %d (%d regions)", program, regions);
        note(label, 1, program, 60, 100);
        ++layered;
    }
    for (int key : {24, 48, 72, 96}) {
        std::snprintf(label, sizeof label, "piano key %d", key);
        note(label, 0, 0, key, 100);
    }
    for (int key : {36, 60, 84}) {
        std::snprintf(label, sizeof label, "strings key %d", key);
        note(label, 2, 48, key, 100);
    }
    for (int program : {0, 40}) {
        for (int velocity : {1, 64, 127}) {
            std::snprintf(label, sizeof label, "program %d velocity %d", program, velocity);
            note(label, 3, program, 64, velocity);
        }
    }
    track.controller(at(now), 4, 7, 50);
    note("volume 50", 4, 40, 60, 100);
    track.controller(at(now), 4, 7, 100).controller(0, 4, 11, 60);
    note("expression 60", 4, 40, 60, 100);
    track.controller(at(now), 4, 11, 127).controller(0, 4, 10, 0);
    note("pan 0, left side", 4, 40, 60, 100, true, 0);
    track.controller(at(now), 4, 10, 127);
    note("pan 127, right side", 4, 40, 60, 100, true, 1);
    track.controller(at(now), 4, 10, 64).bend(0, 4, 16383);
    note("bend +2 semitones", 4, 40, 60, 100);
    track.bendRange(at(now), 4, 12).bend(0, 4, 12288);
    note("bend +6 of range 12", 4, 40, 60, 100);
    track.bend(at(now), 4, 8192);
    for (int key : {36, 38, 42, 46, 49, 56}) {
        std::snprintf(label, sizeof label, "drum key %d", key);
        note(label, 9, 0, key, 110, false);
    }
    // The piece last, from its own file's events, moved to `now`.
    song.pieceStart = now;
    track.endOfTrack(at(now));
    song.file = testing::midiFile(0, 480, {track});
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

std::vector<float> part(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    std::vector<float> out;
    for (std::size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i) {
        out.push_back(side < 0 ? stereo[2 * i] + stereo[2 * i + 1] : stereo[2 * i + static_cast<std::size_t>(side)]);
    }
    return out;
}

// First frame from `from` whose level reaches 1 % of the part's peak.
double onsetMs(const std::vector<float>& stereo, std::size_t from, std::size_t to, int side) {
    const auto p = part(stereo, from, to, side);
    const float threshold = testing::peakAbs(p) * 0.01f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (std::fabs(p[i]) >= threshold && threshold > 0) return i * 1000.0 / rate;
    }
    return -1;
}

}  // namespace

int main() {
    auto loaded = SoundFont::loadFile(TAVRIN_DEFAULT_SOUNDFONT_FILE);
    if (!loaded) {
        std::printf("%s\n", loaded.error().c_str());
        return 1;
    }
    Song song = buildSong(*loaded);
    const std::size_t songFrames = static_cast<std::size_t>(song.pieceStart) * rate / ticksPerSecond + rate;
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

    struct Row {
        std::string label;
        double onset, level, pitch;
        bool pitched;
        double onsetOurs = 0, onsetTheirs = 0, hzOurs = 0, hzTheirs = 0;
    };
    std::vector<Row> rows;
    for (const Note& n : song.notes) {
        const std::size_t start = static_cast<std::size_t>(n.on) * rate / ticksPerSecond;
        const std::size_t stop = static_cast<std::size_t>(n.off) * rate / ticksPerSecond;
        const std::size_t window = start + rate * 4 / 10;  // a note's first 400 ms, its release left out
        const double onsetOurs = onsetMs(ours, start, window, n.side);
        const double onsetTheirs = onsetMs(theirs, start, window, n.side);
        // Held part: from 100 ms after the onset (50 ms for drums, which decay) to the note off.
        const std::size_t heldFrom = start + static_cast<std::size_t>(rate * (n.pitched ? 0.1 : 0.01));
        const auto a = part(ours, heldFrom, n.pitched ? stop : start + rate / 5, n.side);
        const auto b = part(theirs, heldFrom, n.pitched ? stop : start + rate / 5, n.side);
        const double level = testing::decibels(testing::rms(a) / testing::rms(b));
        double pitch = 0, hzOurs = 0, hzTheirs = 0;
        if (n.pitched) {
            hzOurs = testing::peakFrequency(a, rate);
            hzTheirs = testing::peakFrequency(b, rate);
            pitch = 1200 * std::log2(hzOurs / hzTheirs);
        }
        rows.push_back(Row{n.label, onsetOurs - onsetTheirs, level, pitch, n.pitched, onsetOurs, onsetTheirs, hzOurs, hzTheirs});
    }
    {
        const auto a = part(oursPiece, 0, pieceFrames, -1);
        const auto b = part(theirsPiece, 0, pieceFrames, -1);
        rows.push_back(Row{"16-voice piece", onsetMs(oursPiece, 0, rate, -1) - onsetMs(theirsPiece, 0, rate, -1),
                           testing::decibels(testing::rms(a) / testing::rms(b)), 0, false});
    }
    std::vector<double> levels;
    for (const Row& r : rows) levels.push_back(r.level);
    std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
    const double median = levels[levels.size() / 2];

    double worstOnset = 0, worstLevel = 0, worstPitch = 0;
    std::string worstOnsetLabel, worstLevelLabel, worstPitchLabel;
    std::printf("%-36s %9s %9s %9s %20s %20s\n", "note", "onset ms", "level dB", "cents", "onsets ours/theirs",
                "peak Hz ours/theirs");
    for (const Row& r : rows) {
        const double level = r.level - median;
        std::printf("%-36s %+9.2f %+9.2f ", r.label.c_str(), r.onset, level);
        if (r.pitched) {
            std::printf("%+9.2f", r.pitch);
        } else {
            std::printf("%9s", "-");
        }
        std::printf(" %9.2f/%-9.2f", r.onsetOurs, r.onsetTheirs);
        if (r.pitched) std::printf(" %9.2f/%-9.2f", r.hzOurs, r.hzTheirs);
        std::printf("\n");
        if (std::fabs(r.onset) > std::fabs(worstOnset)) worstOnset = r.onset, worstOnsetLabel = r.label;
        if (std::fabs(level) > std::fabs(worstLevel)) worstLevel = level, worstLevelLabel = r.label;
        if (r.pitched && std::fabs(r.pitch) > std::fabs(worstPitch)) worstPitch = r.pitch, worstPitchLabel = r.label;
    }
    std::vector<double> onsets;
    for (const Row& r : rows) onsets.push_back(r.onset);
    std::nth_element(onsets.begin(), onsets.begin() + static_cast<long>(onsets.size() / 2), onsets.end());
    const double medianOnset = onsets[onsets.size() / 2];
    double worstRelativeOnset = 0;
    for (const Row& r : rows) {
        if (std::fabs(r.onset - medianOnset) > std::fabs(worstRelativeOnset)) worstRelativeOnset = r.onset - medianOnset;
    }
    std::printf("median level difference (the synthesizers' gain): %+.2f dB\n", median);
    std::printf("median onset difference (FluidSynth's latency): %+.2f ms; worst less it: %+.2f ms\n", medianOnset,
                worstRelativeOnset);
    std::printf("worst onset: %+.2f ms (%s), aim 2 ms %s\n", worstOnset, worstOnsetLabel.c_str(),
                std::fabs(worstOnset) <= 2 ? "ok" : "OUTSIDE AIM");
    std::printf("worst level: %+.2f dB (%s), aim 3 dB %s\n", worstLevel, worstLevelLabel.c_str(),
                std::fabs(worstLevel) <= 3 ? "ok" : "OUTSIDE AIM");
    std::printf("worst pitch: %+.2f cents (%s), aim 3 cents %s\n", worstPitch, worstPitchLabel.c_str(),
                std::fabs(worstPitch) <= 3 ? "ok" : "OUTSIDE AIM");
    return 0;
}
