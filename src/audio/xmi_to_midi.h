#pragma once
// XMI (extended MIDI) songs to format-0 Standard MIDI Files with one track
// and 960 ticks per quarter note. Malformed input raises std::runtime_error
// with a message that names the problem; no partial output is returned.

#include <cstdint>
#include <span>
#include <vector>

#include "core/rl_index.h"

namespace tavrin {

// Reads the entry from XMI.HVB in the data root and converts it.
std::vector<std::uint8_t> convertXmiToMidi(const RlEntry& entry);

// Converts one XMI entry (its bytes as stored in XMI.HVB) to a MIDI file.
std::vector<std::uint8_t> convertXmiDataToMidi(std::span<const std::uint8_t> entry);

// Variable-length quantities: 7 bits per byte, most significant group first,
// at most 4 bytes. The cursor is advanced past what was read.
std::uint32_t readVarLength(const std::uint8_t*& cursor, const std::uint8_t* end);
std::uint32_t readXmiDuration(const std::uint8_t*& cursor, const std::uint8_t* end);
// Values of 2^28 and above have no 4-byte encoding and raise an error.
void writeVarLength(std::vector<std::uint8_t>& output, std::uint32_t value);
std::uint32_t readBigEndian32(const std::uint8_t*& cursor, const std::uint8_t* end);

}  // namespace tavrin
