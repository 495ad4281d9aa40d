#include "video/lzss.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

std::string_view decompressLzssInto(std::span<const std::uint8_t> input, std::uint8_t lengthMask,
                                    std::uint8_t lengthBits, std::uint64_t maxOutput,
                                    std::vector<std::uint8_t>& output) {
    output.clear();
    if (lengthBits == 0 || lengthBits > 8) return lzssBadBitCount;

    const std::uint64_t inputSize = input.size();
    const std::uint64_t reserve = inputSize > maxOutput / 4 ? maxOutput : inputSize * 4;
    if (output.capacity() < reserve) output.reserve(static_cast<std::size_t>(reserve));

    const std::uint8_t* in = input.data();
    const std::uint64_t farDistance = std::uint64_t{1} << (16 - lengthBits);
    std::uint64_t p = 0;
    while (p < inputSize) {
        unsigned flags = in[p++];
        for (int bit = 0; bit < 8 && p < inputSize; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (output.size() >= maxOutput) return lzssOverLimit;
                output.push_back(in[p++]);
                continue;
            }
            if (inputSize - p < 2) return lzssTruncatedReference;
            const unsigned low = in[p];
            const unsigned word = low | static_cast<unsigned>(in[p + 1]) << 8;
            p += 2;
            if (word == 0) return {};
            const std::uint64_t length = (low & lengthMask) + 3u;
            if (maxOutput - output.size() < length) return lzssOverLimit;
            std::uint64_t distance = word >> lengthBits;
            if (distance == 0) distance = farDistance;

            const std::size_t start = output.size();
            output.resize(start + static_cast<std::size_t>(length));
            std::uint8_t* out = output.data();
            std::size_t at = start;
            const std::size_t end = start + static_cast<std::size_t>(length);
            // Before the output holds `distance` bytes the reference reads zeros.
            while (at < end && at < distance) out[at++] = 0;
            if (at < end) {
                const std::size_t d = static_cast<std::size_t>(distance);
                if (d >= end - at) {
                    std::memcpy(out + at, out + at - d, end - at);
                } else {
                    // Overlapping copy: repeats the last `d` bytes.
                    for (; at < end; ++at) out[at] = out[at - d];
                }
            }
        }
    }
    return lzssNoEndMarker;
}

Result<std::vector<std::uint8_t>> decompressLzss(std::span<const std::uint8_t> input, std::uint8_t lengthMask,
                                                 std::uint8_t lengthBits, std::uint64_t maxOutput) {
    std::vector<std::uint8_t> output;
    const std::string_view error = decompressLzssInto(input, lengthMask, lengthBits, maxOutput, output);
    if (!error.empty()) return makeError(std::string(error));
    return output;
}

}  // namespace tavrin
