#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/lzss_writer.h"
#include "video/lzss.h"
#include "video/vdx_paint_path.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct LzssCase {
    const char* what;
    Bytes input;
    std::uint8_t mask;
    std::uint8_t bits;
    std::uint64_t limit;
    Bytes expected;         // on success
    const char* error;      // nullptr for success
};

TEST(DecompressLzss, Cases) {
    const LzssCase cases[] = {
        {"bit count 0", {0x00, 0x00, 0x00}, 0x0F, 0, 100, {}, "Invalid LZSS length bit count"},
        {"bit count 9", {0x00, 0x00, 0x00}, 0x0F, 9, 100, {}, "Invalid LZSS length bit count"},
        {"empty input", {}, 0x0F, 4, 100, {}, "LZSS stream has no end marker"},
        {"end marker only", {0x00, 0x00, 0x00, 0x55}, 0x0F, 4, 100, {}, nullptr},
        {"three literals, no marker", {0xFF, 1, 2, 3}, 0x0F, 4, 100, {}, "LZSS stream has no end marker"},
        {"flag byte at the end", {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, 0x0F, 4, 100, {}, "LZSS stream has no end marker"},
        {"one byte of a reference", {0x00, 0x12}, 0x0F, 4, 100, {}, "Truncated LZSS back-reference"},
        // Reference before any output: zeros. Word 0x000F, mask 0x0F, 4 bits:
        // length 18, distance 0 = 4096.
        {"far reference on empty output", {0x00, 0x0F, 0x00, 0x00, 0x00}, 0x0F, 4, 100, Bytes(18, 0), nullptr},
        // 'a' then distance 1 length 5: repeats one byte.
        {"overlapping copy", {0x01, 'a', 0x12, 0x00, 0x00, 0x00}, 0x0F, 4, 100, Bytes(6, 'a'), nullptr},
        // 'a','b' then distance 2 length 4.
        {"period two", {0x03, 'a', 'b', 0x21, 0x00, 0x00, 0x00}, 0x0F, 4, 100,
         Bytes{'a', 'b', 'a', 'b', 'a', 'b'}, nullptr},
        // Distance 3 with only 2 bytes out: the first byte reads as 0.
        {"partly before the start", {0x03, 'x', 'y', 0x30, 0x00, 0x00, 0x00}, 0x0F, 4, 100,
         Bytes{'x', 'y', 0, 'x', 'y'}, nullptr},
        {"limit exactly met", {0x01, 'a', 0x12, 0x00, 0x00, 0x00}, 0x0F, 4, 6, Bytes(6, 'a'), nullptr},
        {"limit one short (reference)", {0x01, 'a', 0x12, 0x00, 0x00, 0x00}, 0x0F, 4, 5, {},
         "LZSS output exceeds safety limit"},
        {"limit one short (literal)", {0x03, 'a', 'b', 0x00, 0x00}, 0x0F, 4, 1, {}, "LZSS output exceeds safety limit"},
        // Mask wider than the bit count: the length uses bits the distance uses too.
        // Word 0x0013, mask 0xFF, 4 bits: length 0x13 + 3 = 22, distance 1.
        {"overlapping fields", {0x01, 'z', 0x13, 0x00, 0x00, 0x00}, 0xFF, 4, 100, Bytes(23, 'z'), nullptr},
        // Bytes after the end marker are never read.
        {"after the marker", {0x01, 'q', 0x00, 0x00, 0xFF}, 0x0F, 4, 100, Bytes{'q'}, nullptr},
    };
    for (const LzssCase& c : cases) {
        const auto got = decompressLzss(c.input, c.mask, c.bits, c.limit);
        if (c.error) {
            ASSERT_FALSE(got.ok()) << c.what;
            EXPECT_EQ(got.error(), c.error) << c.what;
        } else {
            ASSERT_TRUE(got.ok()) << c.what << ": " << got.error();
            EXPECT_EQ(got.value(), c.expected) << c.what;
        }
    }
}

TEST(DecompressLzss, ExpandsWhatTheFixtureCompressorWrites) {
    std::mt19937 random(7);
    Bytes data;
    // Runs, repeats at many distances and noise.
    for (int block = 0; block < 400; ++block) {
        const int kind = random() % 3;
        const int length = 1 + random() % 300;
        if (kind == 0) {
            data.insert(data.end(), length, static_cast<std::uint8_t>(random()));
        } else if (kind == 1 && data.size() > 10) {
            const std::size_t from = data.size() - 1 - random() % std::min<std::size_t>(data.size() - 1, 5000);
            for (int i = 0; i < length; ++i) data.push_back(data[from + i]);
        } else {
            for (int i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    struct Variant {
        std::uint8_t mask, bits;
    } variants[] = {{0x0F, 4}, {0x07, 3}, {0x3F, 6}, {0xFF, 8}, {0x01, 1}, {0x0F, 8}};
    for (const Variant& v : variants) {
        for (bool literalsOnly : {false, true}) {
            const Bytes packed = testing::compressLzss(data, v.mask, v.bits, literalsOnly);
            if (!literalsOnly) EXPECT_LT(packed.size(), data.size()) << int(v.bits);
            const auto got = decompressLzss(packed, v.mask, v.bits, vdxLzssOutputLimit);
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(got.value(), data) << "mask " << int(v.mask) << " bits " << int(v.bits);
            // The exact size is enough as a cap.
            EXPECT_TRUE(decompressLzss(packed, v.mask, v.bits, data.size()).ok());
            const auto capped = decompressLzss(packed, v.mask, v.bits, data.size() - 1);
            ASSERT_FALSE(capped.ok());
            EXPECT_EQ(capped.error(), "LZSS output exceeds safety limit");
        }
    }
}

TEST(DecompressLzss, ReusedBufferGivesTheSameResult) {
    std::vector<std::uint8_t> scratch(1000, 0xAA);
    const Bytes data = {1, 2, 3, 1, 2, 3, 1, 2, 3, 9};
    const Bytes packed = testing::compressLzss(data, 0x0F, 4);
    EXPECT_TRUE(decompressLzssInto(packed, 0x0F, 4, 100, scratch).ok());
    EXPECT_EQ(scratch, data);
    // A reference reaching before the start reads zeros, not what the
    // reused buffer held there (distance 5, length 4, then the end marker).
    scratch.assign(1000, 0xAA);
    EXPECT_TRUE(decompressLzssInto(Bytes{0x00, 0x51, 0x00, 0x00, 0x00}, 0x0F, 4, 100, scratch).ok());
    EXPECT_EQ(scratch, Bytes(4, 0));
    // A failure names itself like the plain form's error.
    const Status truncated = decompressLzssInto(Bytes{0x00, 0x01}, 0x0F, 4, 100, scratch);
    ASSERT_FALSE(truncated.ok());
    EXPECT_EQ(truncated.error(), lzssTruncatedReference);
}

// The expander written out item by item, byte by byte, as the format reads:
// what the fast paths must agree with on every stream.
struct Expanded {
    Bytes output;
    std::string error;
};

Expanded referenceExpand(const Bytes& input, std::uint8_t mask, std::uint8_t bits, std::uint64_t limit) {
    if (bits == 0 || bits > 8) return {{}, "Invalid LZSS length bit count"};
    Bytes out;
    std::size_t p = 0;
    while (p < input.size()) {
        unsigned flags = input[p++];
        for (int bit = 0; bit < 8 && p < input.size(); ++bit, flags >>= 1) {
            if (flags & 1) {
                if (out.size() >= limit) return {{}, "LZSS output exceeds safety limit"};
                out.push_back(input[p++]);
                continue;
            }
            if (input.size() - p < 2) return {{}, "Truncated LZSS back-reference"};
            const unsigned word = input[p] | input[p + 1] << 8;
            const unsigned length = (input[p] & mask) + 3u;
            p += 2;
            if (word == 0) return {out, ""};
            if (limit - out.size() < length) return {{}, "LZSS output exceeds safety limit"};
            std::size_t distance = word >> bits;
            if (distance == 0) distance = std::size_t{1} << (16 - bits);
            for (unsigned i = 0; i < length; ++i) out.push_back(out.size() < distance ? 0 : out[out.size() - distance]);
        }
    }
    return {{}, "LZSS stream has no end marker"};
}

// Random items: literal runs (whole flag bytes of literals too), references
// of every length at short, overlapping, long and not-yet-written distances,
// ended by the marker, cut short, or capped below their size; expanded on
// `path` (the vector path copies references by byte shuffles).
void expectRandomStreamsAgree(VdxPaintPath path) {
    SCOPED_TRACE(vdxPaintPathName(path));
    const VdxPaintPath before = vdxPaintPath();
    ASSERT_TRUE(useVdxPaintPath(path));
    struct Restore {
        VdxPaintPath path;
        ~Restore() { useVdxPaintPath(path); }
    } restore{before};
    std::mt19937 random(21);
    for (int stream = 0; stream < 3000; ++stream) {
        const auto bits = static_cast<std::uint8_t>(1 + random() % 8);
        const auto mask = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : (1u << (random() % 9)) - 1);
        Bytes input;
        const int groups = 1 + static_cast<int>(random() % 60);
        std::uint64_t written = 0;
        for (int g = 0; g < groups; ++g) {
            const unsigned flags = random() % 3 == 0 ? 0xFF : random() % 256;
            input.push_back(static_cast<std::uint8_t>(flags));
            for (int bit = 0; bit < 8; ++bit) {
                if (flags >> bit & 1) {
                    input.push_back(static_cast<std::uint8_t>(random()));
                    ++written;
                    continue;
                }
                const unsigned span = 1u << (16 - bits);
                unsigned distance = 1 + random() % std::min<unsigned>(span - 1, random() % 2 ? 20 : 3000);
                if (random() % 10 == 0) distance = 0;  // the farthest distance
                const unsigned word = (distance << bits | (random() & ((1u << bits) - 1))) & 0xFFFF;
                input.push_back(static_cast<std::uint8_t>(word == 0 ? 1 : word));
                input.push_back(static_cast<std::uint8_t>(word >> 8));
                written += ((word == 0 ? 1 : word) & mask) + 3;
            }
        }
        const int ending = static_cast<int>(random() % 4);
        if (ending != 0) input.insert(input.end(), {0x00, 0x00, 0x00});  // a reference item with word 0
        if (ending == 2) input.push_back(0x5A);                        // never read
        if (ending == 3 && !input.empty()) input.resize(input.size() - 1 - random() % 3);
        const std::uint64_t limit = random() % 5 == 0 && written > 0 ? random() % written : vdxLzssOutputLimit;

        const Expanded expected = referenceExpand(input, mask, bits, limit);
        const auto got = decompressLzss(input, mask, bits, limit);
        if (expected.error.empty()) {
            ASSERT_TRUE(got.ok()) << "stream " << stream << ": " << got.error();
            ASSERT_EQ(got.value(), expected.output) << "stream " << stream;
        } else {
            ASSERT_FALSE(got.ok()) << "stream " << stream;
            ASSERT_EQ(got.error(), expected.error) << "stream " << stream;
        }
    }
}

TEST(DecompressLzss, AgreesWithTheByteByByteExpanderOnRandomStreamsOnEveryPath) {
    for (const VdxPaintPath path : vdxSupportedPaintPaths()) expectRandomStreamsAgree(path);
}

}  // namespace
}  // namespace tavrin
