#pragma once
// One OPL3 chip as the OPL player drives it: register writes (0x000-0x0FF for
// the first register set, 0x100-0x1FF for the second) and 16-bit stereo
// output. The player makes its chips through a factory, so tests can put a
// recording chip in place of the emulator.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavrin {

class OplChip {
public:
    virtual ~OplChip() = default;
    // Writes one register; what it changes is heard from the next generated frame on.
    virtual void writeRegister(std::uint16_t reg, std::uint8_t value) = 0;
    // Generates `frames` stereo frames (left, right) into `out`, replacing what was there.
    virtual void generate(std::int16_t* out, std::size_t frames) = 0;
};

using OplChipFactory = std::function<std::unique_ptr<OplChip>(int sampleRate)>;

// The emulator: adplug's Nuked OPL3 core (CNemuopl), at the given output rate.
std::unique_ptr<OplChip> makeNukedOplChip(int sampleRate);

}  // namespace tavrin
