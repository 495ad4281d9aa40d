// SoundFont synthesizer speed, one core, 44.1 kHz, on the default bank
// (TimGM6mb): loading it from memory, copying it, and rendering 32, 64 and
// 256 voices of the violin with the filter on (velocity 100 lowers the
// cutoff). Aims: load in 30 ms or less, a copy in 5 µs or less, and 100, 50
// and 12 times real time.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/soundfont/soundfont.h"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void render(const SoundFont& bank, int voices, double aim) {
    constexpr int rate = 44100;
    SoundFont font = bank.copy();
    font.setOutput(SoundFont::OutputMode::stereoInterleaved, rate, 0);
    for (int c = 0; c < 16; ++c) {
        if (c == 9) continue;
        font.channelSetPresetNumber(c, 40, false);
    }
    int channel = 0;
    for (int key = 0; font.activeVoices() < voices && key < 128 * 15; ++key) {
        if (channel == 9) ++channel;
        font.channelNoteOn(channel, 36 + key % 48, 100 / 127.0f);
        if (key % 48 == 47) channel = (channel + 1) % 16;
    }
    std::vector<float> buffer(441 * 2);
    font.renderFloat(buffer.data(), 441, false);
    const int sounding = font.activeVoices();
    constexpr int calls = 1000;  // 10 s
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) font.renderFloat(buffer.data(), 441, false);
    const double elapsed = seconds(start);
    const double factor = calls * 441.0 / rate / elapsed;
    std::printf("render %3d voices (%3d sounding at the end): %6.1fx real time (aim %gx) %s\n", voices,
                font.activeVoices(), factor, aim, factor >= aim && sounding >= voices ? "ok" : "BELOW AIM");
}

}  // namespace

int main() {
    std::ifstream in(TAVRIN_DEFAULT_SOUNDFONT_FILE, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr int loads = 10;
    auto start = Clock::now();
    for (int i = 0; i < loads - 1; ++i) (void)SoundFont::loadMemory(file);
    auto loaded = SoundFont::loadMemory(file);
    const double load = seconds(start) / loads;
    if (!loaded) {
        std::printf("load failed: %s\n", loaded.error().c_str());
        return 1;
    }
    std::printf("load %zu bytes from memory: %.1f ms (aim 30 ms) %s\n", file.size(), load * 1000,
                load <= 0.030 ? "ok" : "ABOVE AIM");

    constexpr int copies = 100000;
    start = Clock::now();
    for (int i = 0; i < copies; ++i) {
        SoundFont copy = loaded->copy();
        copy.channelSetPresetNumber(0, 0, false);
    }
    const double copy = seconds(start) / copies;
    std::printf("copy: %.2f us (aim 5 us) %s\n", copy * 1e6, copy <= 5e-6 ? "ok" : "ABOVE AIM");
    SoundFont withVoices = loaded->copy();
    start = Clock::now();
    withVoices.setOutput(SoundFont::OutputMode::stereoInterleaved, 44100, 0);
    std::printf("set output (makes the 256 voices): %.2f us\n", seconds(start) * 1e6);

    render(*loaded, 32, 100);
    render(*loaded, 64, 50);
    render(*loaded, 256, 12);
    return 0;
}
