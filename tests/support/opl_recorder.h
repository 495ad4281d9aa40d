#pragma once
// A recording OPL chip for the OPL player's tests: every register write is
// logged with the chip's number and the output frame it lands on, and each
// chip keeps its current register values. Generated output is silence.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/opl/opl_chip.h"
#include "audio/opl/opl_tables.h"

namespace tavrin::testing {

struct OplWrite {
    int chip = 0;            // the chip's number among those made so far
    std::uint64_t frame = 0; // frames the chip had generated when it was written
    std::uint16_t reg = 0;
    std::uint8_t value = 0;
};

// One two-operator channel as its registers stand.
struct OplChannelView {
    bool keyOn = false;
    opl::FrequencyRegisters frequency;
    std::uint8_t feedback = 0;      // register 0xC0 (with the output bits)
    std::uint8_t modulatorLevel = 0;  // register 0x40 of the modulator
    std::uint8_t carrierLevel = 0;    // register 0x40 of the carrier
    std::uint8_t carrierAttack = 0;   // register 0x60 of the carrier
};

class OplRecorder {
public:
    OplRecorder();
    // The factory to hand to the player: each chip it makes gets the next number.
    OplChipFactory factory();

    const std::vector<OplWrite>& writes() const { return state_->writes; }
    int chipsMade() const { return static_cast<int>(state_->registers.size()); }
    // Register values of chip `chip` (0x000-0x1FF).
    const std::array<std::uint8_t, 512>& registers(int chip) const;
    // Channel n (0-17) of chip `chip`.
    OplChannelView channel(int chip, int n) const;
    // Channels of the newest `chipCount` chips that are keyed on, as
    // (chip offset among them × 18 + channel).
    std::vector<int> keyedOn(int chipCount) const;
    // Writes to a key-on register (0xB0-0xB8 of either set) that set the key-on bit.
    std::vector<OplWrite> keyOnWrites() const;

private:
    struct State {
        std::vector<OplWrite> writes;
        std::vector<std::array<std::uint8_t, 512>> registers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::testing
