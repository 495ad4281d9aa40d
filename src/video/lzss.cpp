#include "video/lzss.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "video/vdx_paint_path.h"
#include "video/vdx_vector_tiles.h"

namespace tavrin {

namespace {

constexpr std::size_t lzssLongestReference = 0xFF + 3;
// A reference may write this many bytes past its end (overwritten by what follows).
constexpr std::size_t lzssCopyOverrun = 16;

#if defined(__x86_64__)
// For a distance d below 16, the byte shuffle that repeats the d bytes before
// a reference over sixteen bytes (byte k takes source byte k % d); for 16 and
// more (row 16) the bytes as they are.
alignas(16) constexpr std::uint8_t lzssRepeats[17][16] = {
#define TAVRIN_REPEAT(d)                                                                                     \
    {0 % d, 1 % d, 2 % d, 3 % d, 4 % d, 5 % d, 6 % d, 7 % d, 8 % d, 9 % d, 10 % d, 11 % d, 12 % d, 13 % d, \
     14 % d, 15 % d}
    {},
    TAVRIN_REPEAT(1),  TAVRIN_REPEAT(2),  TAVRIN_REPEAT(3),  TAVRIN_REPEAT(4),  TAVRIN_REPEAT(5),
    TAVRIN_REPEAT(6),  TAVRIN_REPEAT(7),  TAVRIN_REPEAT(8),  TAVRIN_REPEAT(9),  TAVRIN_REPEAT(10),
    TAVRIN_REPEAT(11), TAVRIN_REPEAT(12), TAVRIN_REPEAT(13), TAVRIN_REPEAT(14), TAVRIN_REPEAT(15),
    TAVRIN_REPEAT(16),
#undef TAVRIN_REPEAT
};

// For a distance d below 16, the first multiple of d from 8: once sixteen bytes
// of the reference are written, the rest repeats them with this period.
constexpr std::uint8_t lzssPeriods[16] = {0, 8, 8, 9, 8, 10, 12, 14, 8, 9, 10, 11, 12, 13, 14, 15};

// The reference's first sixteen bytes from the `d` bytes before it, by one
// shuffle whatever the distance (the bytes as they are from 16 on).
TAVRIN_AVX2 inline void firstSixteenOfReference(std::uint8_t* out, std::size_t at, std::size_t d) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at - d));
    const __m128i repeat = _mm_load_si128(reinterpret_cast<const __m128i*>(lzssRepeats[d < 16 ? d : 16]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_shuffle_epi8(before, repeat));
}
#endif

// Appends `length` bytes at `at`, each the byte `distance` back (0 before the
// start of the output), as if copied one at a time. Needs lzssCopyOverrun
// bytes of room after the reference, which it may overwrite. With `shuffled`
// (only where the processor has byte shuffles) the first sixteen bytes are made
// by one shuffle of the bytes before the reference, whatever the distance.
template <bool shuffled>
inline void copyReference(std::uint8_t* out, std::size_t at, std::size_t length, std::uint64_t distance) {
    const std::size_t end = at + length;
    // Before the output holds `distance` bytes the reference reads zeros.
    while (at < end && at < distance) out[at++] = 0;
    if (at >= end) return;
    const std::size_t d = static_cast<std::size_t>(distance);
#if defined(__x86_64__)
    if constexpr (shuffled) {
        // No test on the distance (short ones are common and unforeseeable).
        firstSixteenOfReference(out, at, d);
        if (end <= at + 16) return;
        // Blocks of 8 from a period back read only finished bytes.
        const std::size_t period = d < 16 ? lzssPeriods[d] : d;
        for (at += 16; at < end; at += 8) std::memcpy(out + at, out + at - period, 8);
        return;
    }
#endif
    if (d >= 16) {
        // Sixteen bytes at a time: each block's source lies wholly before it,
        // so it reads only finished bytes; the last block may run past `end`.
        for (; at < end; at += 16) std::memcpy(out + at, out + at - d, 16);
        return;
    }
    if (d == 1) {
        std::memset(out + at, out[at - 1], end - at);
        return;
    }
    // The run repeats the last `d` bytes, so it also repeats with any multiple
    // of `d` as its period. With `span` the first multiple of at least 8, once
    // the first span - d bytes are written one at a time, blocks of 8 copied
    // from `span` back read only finished bytes.
    const std::size_t span = (8 + d - 1) / d * d;
    const std::size_t head = std::min(end, at + span - d);
    for (; at < head; ++at) out[at] = out[at - d];
    for (; at < end; at += 8) std::memcpy(out + at, out + at - span, 8);
}

// The expansion; an empty text on success, else one of the error texts.
template <bool shuffled>
std::string_view expandLzss(std::span<const std::uint8_t> input, std::uint8_t lengthMask, std::uint8_t lengthBits,
                            std::uint64_t maxOutput, std::vector<std::uint8_t>& output) {
    if (lengthBits == 0 || lengthBits > 8) {
        output.clear();
        return lzssBadBitCount;
    }

    const std::uint64_t inputSize = input.size();
    const std::uint64_t reserve = inputSize > maxOutput / 2 ? maxOutput : inputSize * 2;
    // The output is written through a pointer into a buffer sized ahead and
    // cut to the produced length at the end. Every byte is written before it
    // is read, so the bytes a reused buffer already holds need no clearing:
    // only what it grows by is zeroed.
    const std::size_t ahead = static_cast<std::size_t>(std::max<std::uint64_t>(reserve, 64));
    if (output.size() < ahead) output.resize(ahead);
    std::uint8_t* out = output.data();
    std::size_t produced = 0;
    auto room = [&](std::size_t needed) {
        if (output.size() - produced >= needed) return;
        // produced + needed exceeds maxOutput by at most a copy's overrun
        // (the callers check the rest).
        const std::uint64_t grown = std::min<std::uint64_t>(output.size() * 2ull, maxOutput);
        output.resize(static_cast<std::size_t>(std::max<std::uint64_t>(grown, produced + needed)));
        out = output.data();
    };

    const std::uint8_t* in = input.data();
    const std::uint64_t farDistance = std::uint64_t{1} << (16 - lengthBits);
    std::uint64_t p = 0;
    while (p < inputSize) {
        // A group whose eight items cannot run out of input or output needs no
        // checks per item: 16 input bytes after the flag byte (and 8 more, so
        // a run of literals can be read as one block of 8), and room for eight
        // of the longest references (and a copy's overrun).
        if (inputSize - p > 3 * 8 && maxOutput - produced >= 8 * lzssLongestReference) {
            room(8 * lzssLongestReference + lzssCopyOverrun);
            unsigned flags = in[p++];
            // The bits above the group's items are clear, so a run of set bits
            // never reaches past them.
            for (unsigned left = 8; left != 0;) {
                const unsigned literals = static_cast<unsigned>(std::countr_one(flags));
                if (literals != 0) {
                    std::memcpy(out + produced, in + p, 8);
                    produced += literals;
                    p += literals;
                    flags >>= literals;
                    left -= literals;
                    if (left == 0) break;
                }
                flags >>= 1;
                --left;
                const unsigned low = in[p];
                const unsigned word = low | static_cast<unsigned>(in[p + 1]) << 8;
                p += 2;
                if (word == 0) {
                    output.resize(produced);
                    return {};
                }
                const std::size_t length = (low & lengthMask) + 3u;
                std::uint64_t distance = word >> lengthBits;
                if (distance == 0) distance = farDistance;
                copyReference<shuffled>(out, produced, length, distance);
                produced += length;
            }
            continue;
        }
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

            room(length + lzssCopyOverrun);
            copyReference<shuffled>(out, produced, length, distance);
            produced += length;
        }
    }
    return lzssNoEndMarker;
}

#if defined(__x86_64__)
TAVRIN_AVX2_LOOP std::string_view expandLzssAvx2(std::span<const std::uint8_t> input, std::uint8_t lengthMask,
                                                 std::uint8_t lengthBits, std::uint64_t maxOutput,
                                                 std::vector<std::uint8_t>& output) {
    return expandLzss<true>(input, lengthMask, lengthBits, maxOutput, output);
}
#endif

}  // namespace

Status decompressLzssInto(std::span<const std::uint8_t> input, std::uint8_t lengthMask, std::uint8_t lengthBits,
                          std::uint64_t maxOutput, std::vector<std::uint8_t>& output) {
#if defined(__x86_64__)
    const std::string_view error = vdxPaintPath() == VdxPaintPath::avx2
                                       ? expandLzssAvx2(input, lengthMask, lengthBits, maxOutput, output)
                                       : expandLzss<false>(input, lengthMask, lengthBits, maxOutput, output);
#else
    const std::string_view error = expandLzss<false>(input, lengthMask, lengthBits, maxOutput, output);
#endif
    if (!error.empty()) return makeError(std::string(error));
    return {};
}

Result<std::vector<std::uint8_t>> decompressLzss(std::span<const std::uint8_t> input, std::uint8_t lengthMask,
                                                 std::uint8_t lengthBits, std::uint64_t maxOutput) {
    std::vector<std::uint8_t> output;
    if (Status expanded = decompressLzssInto(input, lengthMask, lengthBits, maxOutput, output); !expanded.ok()) {
        return makeError(expanded.error());
    }
    return output;
}

}  // namespace tavrin
