// OPL player speed, one core, 44.1 kHz: two chips with 36 voices sounding and
// one chip with 18, rendered in calls of 441 frames (10 ms), as the music
// stream asks for them. Aims: two chips at least 15 times real time (441
// frames in 0.7 ms or less), one chip at least 30 times.
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio/opl/opl_midi_player.h"
#include "support/midi_writer.h"

namespace {

using namespace tavrin;

// `voices` held notes of single-voice programs for `seconds`, spread over channels.
std::vector<std::uint8_t> heldChord(int voices, int seconds) {
    testing::MidiTrackWriter track;
    const int programs[8] = {19, 48, 52, 61, 80, 89, 0, 33};  // organ, strings, choir, brass, lead, pad, piano, bass
    for (int c = 0; c < 8; ++c) track.program(0, c, programs[c]);
    for (int v = 0; v < voices; ++v) track.noteOn(0, v % 8, 36 + v * 2 % 60, 100);
    track.endOfTrack(static_cast<std::uint32_t>(seconds * 192));  // 96 ticks a half second
    return testing::midiFile(0, 96, {track});
}

void measure(const char* label, int chips, int voices, double aim) {
    constexpr int rate = 44100;
    constexpr int seconds = 20;
    OplMidiPlayer player(rate);
    player.setNumChips(chips);
    if (!player.openData(heldChord(voices, seconds)).ok()) {
        std::printf("%s: the song did not open\n", label);
        return;
    }
    std::vector<std::int16_t> buffer(441 * 2);
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    while (player.play(441 * 2, buffer.data()) > 0) ++calls;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perCall = elapsed / calls * 1000;
    const double factor = calls * 441.0 / rate / elapsed;
    std::printf("%-28s %2d voices: %.3f ms per 441 frames, %5.1fx real time (aim %gx) %s\n", label, voices, perCall,
                factor, aim, factor >= aim ? "ok" : "BELOW AIM");
}

void measureRawChip() {
    constexpr int frames = 44100 * 10;
    auto chip = makeNukedOplChip(44100);
    chip->writeRegister(0x105, 1);
    for (int n = 0; n < 18; ++n) {
        const int set = (n / 9) * 0x100;
        const int c = n % 9;
        const int op = set + (c % 3) + (c / 3) * 8;
        chip->writeRegister(static_cast<std::uint16_t>(0x20 + op), 0x01);
        chip->writeRegister(static_cast<std::uint16_t>(0x23 + op), 0x01);
        chip->writeRegister(static_cast<std::uint16_t>(0x60 + op), 0xF0);
        chip->writeRegister(static_cast<std::uint16_t>(0x63 + op), 0xF0);
        chip->writeRegister(static_cast<std::uint16_t>(0x43 + op), 0x10);
        chip->writeRegister(static_cast<std::uint16_t>(set + 0xC0 + c), 0x30);
        chip->writeRegister(static_cast<std::uint16_t>(set + 0xA0 + c), 0x80);
        chip->writeRegister(static_cast<std::uint16_t>(set + 0xB0 + c), static_cast<std::uint8_t>(0x30 | (n & 1)));
    }
    std::vector<std::int16_t> buffer(441 * 2);
    const auto start = std::chrono::steady_clock::now();
    for (int done = 0; done < frames; done += 441) chip->generate(buffer.data(), 441);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s 18 channels: %.2f M stereo frames/s\n", "Nuked OPL3 chip alone", frames / elapsed / 1e6);
}

}  // namespace

int main() {
    measureRawChip();
    measure("two chips", 2, 36, 15);
    measure("one chip", 1, 18, 30);
    return 0;
}
