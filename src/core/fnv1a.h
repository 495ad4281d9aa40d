#pragma once
// FNV-1a, 64 bits, one byte at a time (the published offset basis and prime):
// the digest stored files use to name the bytes they belong to.

#include <cstdint>
#include <span>

namespace tavrin {

inline std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace tavrin
