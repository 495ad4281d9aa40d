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
    // The output is written through a pointer into a buffer sized ahead and
    // cut to the produced length at the end.
    output.resize(static_cast<std::size_t>(std::max<std::uint64_t>(reserve, 64)));
    std::uint8_t* out = output.data();
    std::size_t produced = 0;
    auto room = [&](std::size_t needed) {
        if (output.size() - produced >= needed) return;
        // produced + needed never exceeds maxOutput (checked by the callers).
        const std::uint64_t grown = std::min<std::uint64_t>(output.size() * 2ull, maxOutput);
        output.resize(static_cast<std::size_t>(std::max<std::uint64_t>(grown, produced + needed)));
        out = output.data();
    };

    const std::uint8_t* in = input.data();
    const std::uint64_t farDistance = std::uint64_t{1} << (16 - lengthBits);
    std::uint64_t p = 0;
    while (p < inputSize) {
        unsigned flags = in[p++];
        for (int bit = 0; bit < 8 && p < inputSize; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (produced >= maxOutput) return lzssOverLimit;
                room(1);
                out[produced++] = in[p++];
                continue;
            }
            if (inputSize - p < 2) return lzssTruncatedReference;
            const unsigned low = in[p];
            const unsigned word = low | static_cast<unsigned>(in[p + 1]) << 8;
            p += 2;
            if (word == 0) {
                output.resize(produced);
                return {};
            }
            const std::size_t length = (low & lengthMask) + 3u;
            if (maxOutput - produced < length) return lzssOverLimit;
            std::uint64_t distance = word >> lengthBits;
            if (distance == 0) distance = farDistance;

            room(length);
            std::size_t at = produced;
            const std::size_t end = produced + length;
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
            produced = end;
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
