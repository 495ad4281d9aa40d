#pragma once
// Inflates one zlib stream (RFC 1950 around RFC 1951) into a buffer of known
// size. It accepts and refuses exactly what zlib's uncompress does for a
// stream that must fill the buffer, but copies repeated runs eight and
// sixteen bytes at a time: stone tiles are mostly long runs of one pixel or
// of the row above, where zlib copies byte by byte, each byte waiting on the
// one it just wrote.

#include <cstdint>
#include <span>

namespace tavrin {

// True when input begins with a whole zlib stream without a preset
// dictionary whose data inflates to exactly output.size() bytes and whose
// Adler-32 matches; bytes after the stream are ignored, as uncompress
// ignores them. On false, output holds unspecified bytes.
bool inflateZlibExact(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

// The Adler-32 checksum of the bytes, as zlib's adler32 gives it from 1.
std::uint32_t adler32Checksum(std::span<const std::uint8_t> bytes);

}  // namespace tavrin
