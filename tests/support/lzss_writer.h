#pragma once
// An LZSS compressor for the expander of coded VDX chunks, so fixtures can
// carry coded payloads. Back references use the chunk's length bit count for
// the length field (the length mask must be 2^k - 1 with k <= bits).

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::testing {

// Compresses `data` with references of at most (mask + 3) bytes and distances
// below 2^(16 - bits), ending with the end marker. `literalsOnly` writes every
// byte as a literal.
std::vector<std::uint8_t> compressLzss(std::span<const std::uint8_t> data, std::uint8_t lengthMask,
                                       std::uint8_t lengthBits, bool literalsOnly = false);

}  // namespace tavrin::testing
