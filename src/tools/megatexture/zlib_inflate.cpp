#include "tools/megatexture/zlib_inflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include <zlib.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tavrin {
namespace {

constexpr int maxCodeBits = 15;
constexpr int lookupBits = 10;
constexpr std::uint32_t lookupMask = (1u << lookupBits) - 1;
// Lookup entries: symbol << 8 | code length; length 0 with this flag marks a
// prefix of a code longer than the lookup, 0 marks no code at all.
constexpr std::uint32_t longCode = 0x80;

constexpr std::array<std::uint16_t, 29> lengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A canonical Huffman code: a lookup of the first lookupBits bits, and the
// counts and sorted symbols to walk codes longer than that.
struct HuffmanCode {
    std::array<std::uint32_t, 1u << lookupBits> lookup{};
    std::array<std::uint16_t, maxCodeBits + 1> counts{};
    std::array<std::uint16_t, 320> symbols{};
};

enum class CodeKind { lengths, literals, distances };

// Builds the code of the given lengths with zlib's rules: an over-subscribed
// code is refused; an incomplete one only stands for literals and distances
// made of a single one-bit code; a code with no symbols is kept and fails
// when a symbol is read.
bool buildCode(HuffmanCode& code, const std::uint8_t* lengths, int count, CodeKind kind) {
    code.counts.fill(0);
    for (int i = 0; i < count; ++i) ++code.counts[lengths[i]];
    code.lookup.fill(0);
    int longest = maxCodeBits;
    while (longest >= 1 && code.counts[static_cast<std::size_t>(longest)] == 0) --longest;
    if (longest == 0) return true;
    int left = 1;
    for (int bits = 1; bits <= maxCodeBits; ++bits) {
        left <<= 1;
        left -= code.counts[static_cast<std::size_t>(bits)];
        if (left < 0) return false;
    }
    if (left > 0 && (kind == CodeKind::lengths || longest != 1)) return false;

    std::array<std::uint16_t, maxCodeBits + 2> offsets{};
    for (int bits = 1; bits <= maxCodeBits; ++bits) {
        offsets[static_cast<std::size_t>(bits) + 1] =
            static_cast<std::uint16_t>(offsets[static_cast<std::size_t>(bits)] + code.counts[static_cast<std::size_t>(bits)]);
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) code.symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    }
    // Canonical codes in order of length, then symbol; the stream sends them
    // first bit first, so the lookup is indexed by the reversed code.
    std::uint32_t next = 0;
    std::size_t index = 0;
    for (int bits = 1; bits <= maxCodeBits; ++bits) {
        for (int n = 0; n < code.counts[static_cast<std::size_t>(bits)]; ++n, ++next, ++index) {
            std::uint32_t reversed = 0;
            for (int b = 0; b < bits; ++b) reversed |= ((next >> b) & 1u) << (bits - 1 - b);
            if (bits <= lookupBits) {
                const std::uint32_t entry = std::uint32_t{code.symbols[index]} << 8 | static_cast<std::uint32_t>(bits);
                for (std::uint32_t i = reversed; i <= lookupMask; i += 1u << bits) code.lookup[i] = entry;
            } else {
                code.lookup[reversed & lookupMask] = longCode;
            }
        }
        next <<= 1;
    }
    return true;
}

constexpr std::uint32_t adlerBase = 65521;
// The most bytes after which the sums still fit in 32 bits before the modulo.
constexpr std::size_t adlerRun = 5552;
// How much output is checksummed at a time while inflating.
constexpr std::ptrdiff_t checksumStretch = 64 * 1024;

// Adler-32 carried on from adler over more bytes, as zlib's adler32 gives it. zlib's own sums a byte at a time and
// took as long as the inflating itself; this sums sixteen bytes at a time.
std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    std::uint64_t s1 = adler & 0xFFFFu;
    std::uint64_t s2 = adler >> 16;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    const auto total = [](__m128i v) {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        return std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    while (size >= 16) {
        const std::size_t blocks = std::min(size, adlerRun) / 16;
        __m128i sums = zero;       // the bytes' sum, per lane
        __m128i earlier = zero;    // the sums before each block, added up
        __m128i weighted = zero;   // each byte times its distance from the block's end
        for (std::size_t b = 0; b < blocks; ++b) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            earlier = _mm_add_epi32(earlier, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh));
            data += 16;
        }
        size -= blocks * 16;
        s2 += 16 * blocks * s1 + 16 * total(earlier) + total(weighted);
        s1 += total(sums);
        s1 %= adlerBase;
        s2 %= adlerBase;
    }
#endif
    while (size > 0) {
        const std::size_t run = std::min(size, adlerRun);
        for (std::size_t i = 0; i < run; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        data += run;
        size -= run;
        s1 %= adlerBase;
        s2 %= adlerBase;
    }
    return static_cast<std::uint32_t>(s2 << 16 | s1);
}

class Inflater {
public:
    Inflater(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
        : begin_(input.data()), next_(input.data()), end_(input.data() + input.size()), out_(output.data()),
          outBegin_(output.data()), outEnd_(output.data() + output.size()) {}

    bool run() {
        if (end_ - next_ < 2) return false;
        const unsigned cmf = next_[0];
        const unsigned flg = next_[1];
        if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0) return false;
        next_ += 2;
        bool last = false;
        while (!last) {
            refill();
            // Each block starts inside the input: past it only zero padding is read.
            if (overrun()) return false;
            last = take(1) != 0;
            const std::uint32_t type = take(2);
            bool ok = false;
            if (type == 0) {
                ok = storedBlock();
            } else if (type == 1) {
                ok = fixedCodes() && codedBlock();
            } else if (type == 2) {
                ok = dynamicCodes() && codedBlock();
            }
            if (!ok) return false;
        }
        if (overrun() || out_ != outEnd_) return false;
        const std::size_t position = bytePosition();
        if (static_cast<std::size_t>(end_ - begin_) - position < 4) return false;
        const std::uint8_t* check = begin_ + position;
        const std::uint32_t expected = std::uint32_t{check[0]} << 24 | std::uint32_t{check[1]} << 16 |
                                       std::uint32_t{check[2]} << 8 | check[3];
        return adlerOfOutput() == expected;
    }

private:
    // Keeps at least 56 bits in the buffer; past the input's end it pads
    // with zero bytes, counted so that reading them is caught.
    void refill() {
        if (end_ - next_ >= 8) {
            std::uint64_t word = 0;
            for (int i = 7; i >= 0; --i) word = word << 8 | next_[i];
            bits_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ < 56) {
            std::uint64_t byte = 0;
            if (next_ < end_) {
                byte = *next_++;
            } else {
                ++padding_;
            }
            bits_ |= byte << count_;
            count_ += 8;
        }
    }
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1)); }
    void drop(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    std::uint32_t take(unsigned n) {
        const std::uint32_t value = peek(n);
        drop(n);
        return value;
    }
    // Bits read so far beyond the end of the input.
    bool overrun() const {
        const std::uint64_t consumed = (static_cast<std::uint64_t>(next_ - begin_) + padding_) * 8 - count_;
        return consumed > static_cast<std::uint64_t>(end_ - begin_) * 8;
    }
    // The byte after the last bit read, rounded up.
    std::size_t bytePosition() const {
        const std::uint64_t consumed = (static_cast<std::uint64_t>(next_ - begin_) + padding_) * 8 - count_;
        return static_cast<std::size_t>((consumed + 7) / 8);
    }

    // One symbol of a code; needs at least 15 bits in the buffer. -1 for a
    // bit string that is no code.
    int decode(const HuffmanCode& code) {
        const std::uint32_t entry = code.lookup[bits_ & lookupMask];
        if ((entry & 0xFF) != 0 && entry != longCode) {
            drop(entry & 0xFF);
            return static_cast<int>(entry >> 8);
        }
        if (entry == 0) return -1;
        // Longer than the lookup: walk the canonical code bit by bit.
        int first = 0;
        int index = 0;
        int value = 0;
        for (unsigned bits = 1; bits <= maxCodeBits; ++bits) {
            value |= static_cast<int>((bits_ >> (bits - 1)) & 1u);
            const int count = code.counts[bits];
            if (value - count < first) {
                drop(bits);
                return code.symbols[static_cast<std::size_t>(index + (value - first))];
            }
            index += count;
            first += count;
            first <<= 1;
            value <<= 1;
        }
        return -1;
    }

    bool storedBlock() {
        drop(count_ & 7);
        if (overrun()) return false;
        std::size_t position = bytePosition();
        next_ = begin_ + position;
        bits_ = 0;
        count_ = 0;
        padding_ = 0;
        if (end_ - next_ < 4) return false;
        const std::uint32_t length = next_[0] | std::uint32_t{next_[1]} << 8;
        const std::uint32_t complement = next_[2] | std::uint32_t{next_[3]} << 8;
        if ((length ^ 0xFFFFu) != complement) return false;
        next_ += 4;
        if (static_cast<std::size_t>(end_ - next_) < length || static_cast<std::size_t>(outEnd_ - out_) < length) {
            return false;
        }
        // An empty block into an empty buffer has no buffer to copy to.
        if (length != 0) std::memcpy(out_, next_, length);
        out_ += length;
        next_ += length;
        return true;
    }

    bool fixedCodes() {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        std::array<std::uint8_t, 32> distances{};
        distances.fill(5);
        return buildCode(literals_, lengths.data(), 288, CodeKind::literals) &&
               buildCode(distances_, distances.data(), 32, CodeKind::distances);
    }

    bool dynamicCodes() {
        refill();
        const unsigned literalCount = take(5) + 257;
        const unsigned distanceCount = take(5) + 1;
        const unsigned lengthCodeCount = take(4) + 4;
        if (literalCount > 286 || distanceCount > 30) return false;
        static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 19> lengthLengths{};
        for (unsigned i = 0; i < lengthCodeCount; ++i) {
            refill();
            lengthLengths[order[i]] = static_cast<std::uint8_t>(take(3));
        }
        if (!buildCode(lengths_, lengthLengths.data(), 19, CodeKind::lengths)) return false;
        std::array<std::uint8_t, 286 + 30> lengths{};
        const unsigned total = literalCount + distanceCount;
        unsigned i = 0;
        while (i < total) {
            refill();
            if (overrun()) return false;
            const int symbol = decode(lengths_);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            unsigned times = 0;
            if (symbol == 16) {
                if (i == 0) return false;
                repeated = lengths[i - 1];
                times = 3 + take(2);
            } else if (symbol == 17) {
                times = 3 + take(3);
            } else {
                times = 11 + take(7);
            }
            if (i + times > total) return false;
            std::fill_n(lengths.begin() + i, times, repeated);
            i += times;
        }
        if (lengths[256] == 0) return false;
        return buildCode(literals_, lengths.data(), static_cast<int>(literalCount), CodeKind::literals) &&
               buildCode(distances_, lengths.data() + literalCount, static_cast<int>(distanceCount),
                         CodeKind::distances);
    }

    bool codedBlock() {
        for (;;) {
            // 56 bits cover the longest length with its extra bits and the
            // longest distance with its own.
            refill();
            const int symbol = decode(literals_);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (out_ == outEnd_) return false;
                *out_++ = static_cast<std::uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) return true;
            const unsigned lengthSymbol = static_cast<unsigned>(symbol) - 257;
            if (lengthSymbol >= lengthBase.size()) return false;
            const std::size_t length = lengthBase[lengthSymbol] + take(lengthExtra[lengthSymbol]);
            const int distanceSymbol = decode(distances_);
            if (distanceSymbol < 0 || distanceSymbol >= static_cast<int>(distanceBase.size())) return false;
            const std::size_t distance =
                distanceBase[static_cast<std::size_t>(distanceSymbol)] +
                take(distanceExtra[static_cast<std::size_t>(distanceSymbol)]);
            if (distance > static_cast<std::size_t>(out_ - outBegin_)) return false;
            if (length > static_cast<std::size_t>(outEnd_ - out_)) return false;
            // Zero padding read past the input's end is caught at the next
            // block or the stream's end; the output's size bounds the work.
            copyMatch(length, distance);
            // Checksummed while still in the cache, not in one pass over
            // the whole tile at the end.
            if (out_ - checked_ >= checksumStretch) checksumUpTo(out_);
        }
    }

    // Copies length bytes from distance back, the source overlapping what is
    // being written when distance < length; never writes past the match.
    void copyMatch(std::size_t length, std::size_t distance) {
        std::uint8_t* out = out_;
        out_ += length;
        if (distance == 1) {
            std::memset(out, out[-1], length);
            return;
        }
        const std::uint8_t* from = out - distance;
        if (distance < 8) {
            // The bytes repeat every distance; once a stretch of a multiple
            // of distance of at least eight stands written, copy eight at a
            // time from that far back.
            std::size_t step = distance;
            while (step < 8) step += distance;
            const std::size_t head = std::min(length, step - distance);
            for (std::size_t i = 0; i < head; ++i) out[i] = from[i];
            out += head;
            length -= head;
            from = out - step;
        } else if (distance >= 16) {
            while (length >= 16) {
                std::memcpy(out, from, 16);
                out += 16;
                from += 16;
                length -= 16;
            }
        }
        while (length >= 8) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
            length -= 8;
        }
        for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
    }

    void checksumUpTo(std::uint8_t* end) {
        adler_ = adler32Of(adler_, checked_, static_cast<std::size_t>(end - checked_));
        checked_ = end;
    }
    std::uint32_t adlerOfOutput() {
        checksumUpTo(outEnd_);
        return adler_;
    }

    const std::uint8_t* begin_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint8_t* out_;
    std::uint8_t* outBegin_;
    std::uint8_t* outEnd_;
    std::uint8_t* checked_ = outBegin_;
    std::uint32_t adler_ = 1;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::uint64_t padding_ = 0;
    HuffmanCode literals_;
    HuffmanCode distances_;
    HuffmanCode lengths_;
};

}  // namespace

std::uint32_t adler32Checksum(std::span<const std::uint8_t> bytes) { return adler32Of(1, bytes.data(), bytes.size()); }

bool inflateZlibExact(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    Inflater inflater(input, output);
    return inflater.run();
}

}  // namespace tavrin
