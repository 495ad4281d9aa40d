// The OPL player on any MIDI file: open it, render one second, seek, tell.
// Recording chips stand in for the emulator so the run stays fast; whatever
// the file, play never writes past its buffer and positions stay in the song.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "audio/opl/opl_midi_player.h"
#include "support/opl_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the chip count and the call size.
    const int chips = 1 + (data[0] & 1);
    const int chunk = 64 + (data[0] >> 1) * 16;
    tavrin::testing::OplRecorder recorder;
    tavrin::OplMidiPlayer player(
        44100, recorder.factory(),
        std::shared_ptr<const tavrin::GenmidiBank>(&tavrin::embeddedGenmidiBank(), [](const tavrin::GenmidiBank*) {}));
    player.setNumChips(chips);
    if (!player.openData(std::span<const std::uint8_t>(data + 1, size - 1)).ok()) {
        if (player.hasSong()) std::abort();
        return 0;
    }
    const double length = player.totalTimeLength();
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(chunk) * 2 + 8, 0x55);
    int frames = 0;
    while (frames < 44100) {
        const int n = player.play(chunk * 2, buffer.data());
        if (n < 0 || n > chunk * 2 || (n & 1)) std::abort();
        if (buffer[static_cast<std::size_t>(chunk) * 2] != 0x55) std::abort();
        if (n == 0) break;
        frames += n / 2;
    }
    if (player.positionTell() > length + 1e-9) std::abort();
    player.positionSeek(length / 2);
    if (player.positionTell() < 0 || player.positionTell() > length + 1e-9) std::abort();
    player.play(chunk * 2, buffer.data());
    player.panic();
    player.positionRewind();
    if (player.positionTell() != 0) std::abort();
    return 0;
}
