#pragma once
// The LZSS variant of coded VDX chunks. A flag byte announces up to eight
// items, least significant bit first: a set bit is a literal byte, a clear bit
// a 16-bit little-endian back reference whose low byte, masked with the chunk's
// length mask, gives the length minus 3, and whose bits above the chunk's
// length bit count give the distance (0 meaning 2^(16 - bits)). The word 0
// ends the stream.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavrin {

// The cap the VDX decoders put on one expanded payload.
inline constexpr std::uint64_t vdxLzssOutputLimit = 0x10000000;

inline constexpr std::string_view lzssBadBitCount = "Invalid LZSS length bit count";
inline constexpr std::string_view lzssOverLimit = "LZSS output exceeds safety limit";
inline constexpr std::string_view lzssTruncatedReference = "Truncated LZSS back-reference";
inline constexpr std::string_view lzssNoEndMarker = "LZSS stream has no end marker";

// Expands one payload; on failure the error is one of the four texts above
// and no output is returned.
Result<std::vector<std::uint8_t>> decompressLzss(std::span<const std::uint8_t> input, std::uint8_t lengthMask,
                                                 std::uint8_t lengthBits, std::uint64_t maxOutput);

// The same into `output`, which is replaced and keeps its capacity (so a
// reused buffer does not reallocate). On failure the error is one of the four
// texts above and `output` holds unspecified bytes.
Status decompressLzssInto(std::span<const std::uint8_t> input, std::uint8_t lengthMask, std::uint8_t lengthBits,
                          std::uint64_t maxOutput, std::vector<std::uint8_t>& output);

}  // namespace tavrin
