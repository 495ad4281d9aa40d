// The VDX LZSS expander on any input: the first two bytes are the length mask
// and bit count, the rest the stored payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "video/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t mask = data[0];
    const std::uint8_t bits = data[1];
    const std::span<const std::uint8_t> input(data + 2, size - 2);
    constexpr std::uint64_t limit = 1 << 20;

    const auto result = tavrin::decompressLzss(input, mask, bits, limit);
    if (result.ok() && result.value().size() > limit) std::abort();

    // The reusing form agrees with the plain one, from a dirty buffer.
    std::vector<std::uint8_t> scratch(37, 0xAB);
    const tavrin::Status expanded = tavrin::decompressLzssInto(input, mask, bits, limit, scratch);
    if (expanded.ok() != result.ok()) std::abort();
    if (result.ok() && scratch != result.value()) std::abort();
    if (!result.ok() && expanded.error() != result.error()) std::abort();

    // A smaller cap never succeeds with more output.
    if (result.ok() && !result.value().empty()) {
        const auto capped = tavrin::decompressLzss(input, mask, bits, result.value().size() - 1);
        if (capped.ok()) std::abort();
    }
    return 0;
}
