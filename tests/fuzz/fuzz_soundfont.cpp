// The SoundFont synthesizer on any bytes: a load either fails with an error
// or gives a bank whose presets a copy can play (notes on several presets,
// controllers, bends) and render without fault: every block it renders holds
// only finite samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "audio/soundfont/soundfont.h"

namespace {

// Renders `frames` stereo frames into the front of `out`; a NaN or an
// infinity in them stops the fuzzer.
void renderFinite(tavrin::SoundFont& font, std::vector<float>& out, int frames, bool mixing) {
    font.renderFloat(out.data(), frames, mixing);
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i) {
        if (!std::isfinite(out[i])) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto loaded = tavrin::SoundFont::loadMemory(std::span<const std::uint8_t>(data, size));
    if (!loaded) {
        if (loaded.error().empty()) std::abort();
        return 0;
    }
    tavrin::SoundFont font = loaded->copy();
    font.setOutput(tavrin::SoundFont::OutputMode::stereoInterleaved, 44100, 0);
    std::vector<float> out(2 * 256);
    // Up to four presets, a few keys and velocities each, with a bend and the
    // controllers that move the modulators.
    const std::size_t presets = std::min<std::size_t>(font.presetCount(), 4);
    for (std::size_t p = 0; p < presets; ++p) {
        const auto& preset = font.data().presets[p];
        const int channel = static_cast<int>(p) == 0 ? 9 : static_cast<int>(p);
        font.channelSetBank(channel, preset.bank);
        font.channelSetPresetNumber(channel, preset.number, channel == 9);
        for (int key : {0, 36, 60, 93, 127}) font.channelNoteOn(channel, key, key == 60 ? 1.0f : 0.3f);
        font.channelSetPitchWheel(channel, static_cast<int>(p) * 5000);
        font.channelMidiControl(channel, 1, 127);
        font.channelMidiControl(channel, 7, 64);
        renderFinite(font, out, 256, false);
        font.channelNoteOff(channel, 60);
        font.channelMidiControl(channel, 64, 127);
        renderFinite(font, out, 100, true);
    }
    font.reset();
    return 0;
}
