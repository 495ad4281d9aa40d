#pragma once
// Little-endian integers in the game's files (RL indexes, VDX videos, the
// cursor archive). The caller makes sure the bytes are there.

#include <cstdint>
#include <span>

namespace tavrin {

inline std::uint16_t readU16Le(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The u16 in the first two bytes of `bytes` (which must hold at least two).
inline std::uint16_t readU16Le(std::span<const std::uint8_t> bytes) { return readU16Le(bytes.data()); }

inline std::uint32_t readU32Le(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The u32 in the first four bytes of `bytes` (which must hold at least four).
inline std::uint32_t readU32Le(std::span<const std::uint8_t> bytes) { return readU32Le(bytes.data()); }

}  // namespace tavrin
