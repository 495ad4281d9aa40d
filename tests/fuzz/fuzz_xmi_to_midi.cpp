// The XMI converter on any entry bytes: it either raises an error or returns
// a MIDI file whose one track a player can walk to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "audio/xmi_to_midi.h"

namespace {

void walkTrack(const std::vector<std::uint8_t>& midi) {
    if (midi.size() < 22) std::abort();
    const std::uint32_t length = (std::uint32_t{midi[18]} << 24) | (std::uint32_t{midi[19]} << 16) |
                                 (std::uint32_t{midi[20]} << 8) | midi[21];
    if (length != midi.size() - 22) std::abort();
    const std::uint8_t* p = midi.data() + 22;
    const std::uint8_t* const end = midi.data() + midi.size();
    while (p < end) {
        tavrin::readVarLength(p, end);  // a broken delta throws, which the caller turns into an abort
        if (p >= end) std::abort();
        const std::uint8_t status = *p++;
        if (status < 0x80) std::abort();
        if (status < 0xF0) {
            const int data = (status & 0xE0) == 0xC0 ? 1 : 2;
            for (int i = 0; i < data; ++i) {
                if (p >= end || *p >= 0x80) std::abort();
                ++p;
            }
        } else if (status == 0xF0 || status == 0xF7 || status == 0xFF) {
            if (status == 0xFF) {
                if (p >= end) std::abort();
                const std::uint8_t type = *p++;
                const std::uint32_t n = tavrin::readVarLength(p, end);
                if (type == 0x51 && (n != 3 || (p[0] | p[1] | p[2]) == 0)) std::abort();
                if (n > static_cast<std::size_t>(end - p)) std::abort();
                p += n;
            } else {
                const std::uint32_t n = tavrin::readVarLength(p, end);
                if (n > static_cast<std::size_t>(end - p)) std::abort();
                p += n;
            }
        } else {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> midi;
    try {
        midi = tavrin::convertXmiDataToMidi(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    try {
        walkTrack(midi);
    } catch (const std::runtime_error&) {
        std::abort();
    }
    return 0;
}
