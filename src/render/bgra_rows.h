#pragma once
// Rows of 32-bit pixels copied between two pictures with the byte order
// B, G, R, A turned into R, G, B, A (bytes 0 and 2 of every pixel swapped).

#include <cstdint>

namespace tavrin {

// Copies height rows of width pixels from source (rows sourcePitch bytes
// apart) to destination (rows destinationPitch bytes apart), swapping red and
// blue. Each destination row is written once, front to back, and never read.
void copyBgraRowsAsRgba(const std::uint8_t* source, std::uint64_t sourcePitch, std::uint8_t* destination,
                        std::uint64_t destinationPitch, std::uint32_t width, std::uint32_t height);

}  // namespace tavrin
