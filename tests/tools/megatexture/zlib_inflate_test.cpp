#include "tools/megatexture/zlib_inflate.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflateWith(const Bytes& data, int level, int windowBits, int strategy) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What zlib's uncompress says of a stream that must fill size bytes.
bool zlibAccepts(const Bytes& stream, std::size_t size, Bytes& output) {
    output.assign(size, 0);
    uLongf produced = static_cast<uLongf>(size);
    const int status = uncompress(output.data(), &produced, stream.data(), static_cast<uLong>(stream.size()));
    return status == Z_OK && produced == size;
}

// Inputs with the runs a tile has (one byte, one pixel, the row above), short
// periods of every length up to 20, and bytes that do not repeat.
std::vector<std::pair<std::string, Bytes>> samples() {
    std::vector<std::pair<std::string, Bytes>> list;
    std::mt19937 random(7);
    list.push_back({"zeros", Bytes(70000, 0)});
    Bytes pixels;
    for (int row = 0; row < 64; ++row) {
        for (int x = 0; x < 256; ++x) {
            const bool mortar = (x + row) % 37 < 3 || row % 19 == 0;
            const std::uint8_t grey = mortar ? 77 : 0;
            pixels.insert(pixels.end(), {grey, grey, grey, static_cast<std::uint8_t>(mortar ? 255 : (x * 7) % 90)});
        }
    }
    list.push_back({"pixels", pixels});
    Bytes periods;
    for (int period = 1; period <= 20; ++period) {
        Bytes pattern(static_cast<std::size_t>(period));
        for (auto& b : pattern) b = static_cast<std::uint8_t>(random());
        for (int i = 0; i < 300 + period * 13; ++i) periods.push_back(pattern[static_cast<std::size_t>(i % period)]);
    }
    list.push_back({"periods", periods});
    Bytes noise(50000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    list.push_back({"noise", noise});
    Bytes text;
    const std::string words[] = {"stone ", "mortar ", "corner ", "shade ", "tile ", "strip "};
    for (int i = 0; i < 9000; ++i) {
        const std::string& w = words[random() % 6];
        text.insert(text.end(), w.begin(), w.end());
    }
    list.push_back({"words", text});
    list.push_back({"one byte", Bytes{42}});
    return list;
}

TEST(ZlibInflate, ChecksumIsZlibsAdler32) {
    std::mt19937 random(11);
    Bytes noise(3 * 5552 + 100);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    // All 0xFF bytes make the largest sums between two reductions.
    const Bytes full(5552 * 4 + 37, 0xFF);
    const Bytes* const inputs[] = {&noise, &full};
    for (const Bytes* data : inputs) {
        for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 5551u, 5552u, 5553u, 5568u, 11104u, 11200u}) {
            for (std::size_t start : {0u, 3u}) {
                const std::size_t n = std::min(size, data->size() - start);
                const std::span<const std::uint8_t> bytes(data->data() + start, n);
                EXPECT_EQ(adler32Checksum(bytes), adler32(1, bytes.data(), static_cast<uInt>(n)))
                    << "size " << n << " from " << start;
            }
        }
        EXPECT_EQ(adler32Checksum(*data), adler32(1, data->data(), static_cast<uInt>(data->size())));
    }
}

TEST(ZlibInflate, EveryKindOfBlockInflatesToTheOriginalBytes) {
    struct Setting {
        int level;
        int windowBits;
        int strategy;
    };
    const Setting settings[] = {{0, 15, Z_DEFAULT_STRATEGY}, {1, 15, Z_DEFAULT_STRATEGY}, {6, 15, Z_DEFAULT_STRATEGY},
                                {9, 15, Z_DEFAULT_STRATEGY}, {6, 9, Z_DEFAULT_STRATEGY},  {6, 15, Z_FIXED},
                                {6, 15, Z_HUFFMAN_ONLY},     {6, 15, Z_RLE},              {6, 15, Z_FILTERED}};
    for (const auto& [name, data] : samples()) {
        for (const Setting& s : settings) {
            const Bytes stream = deflateWith(data, s.level, s.windowBits, s.strategy);
            Bytes output(data.size(), 0xCD);
            EXPECT_TRUE(inflateZlibExact(stream, output))
                << name << " level " << s.level << " window " << s.windowBits << " strategy " << s.strategy;
            EXPECT_TRUE(output == data) << name << " level " << s.level << " strategy " << s.strategy;
        }
    }
}

TEST(ZlibInflate, RefusesWhatUncompressRefuses) {
    const Bytes data = samples()[1].second;
    const Bytes good = deflateWith(data, 6, 15, Z_DEFAULT_STRATEGY);
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t size;
        bool accepted;
    };
    std::vector<Case> cases;
    cases.push_back({"as written", good, data.size(), true});
    Bytes trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after the stream", trailing, data.size(), true});
    cases.push_back({"output one byte longer", good, data.size() + 1, false});
    cases.push_back({"output one byte shorter", good, data.size() - 1, false});
    cases.push_back({"empty", {}, data.size(), false});
    cases.push_back({"no checksum", Bytes(good.begin(), good.end() - 4), data.size(), false});
    cases.push_back({"half a checksum", Bytes(good.begin(), good.end() - 2), data.size(), false});
    Bytes checksum = good;
    checksum.back() ^= 1;
    cases.push_back({"wrong checksum", checksum, data.size(), false});
    cases.push_back({"cut in the middle", Bytes(good.begin(), good.begin() + good.size() / 2), data.size(), false});
    Bytes headerCheck = good;
    headerCheck[1] ^= 1;
    cases.push_back({"header check", headerCheck, data.size(), false});
    // 0x78 0x9C with another method (7), a window beyond 32 KiB (CINFO 8) and
    // a preset dictionary, each with a valid header check.
    cases.push_back({"method 7", {0x77, 0x85, 0x03, 0x00}, 0, false});
    cases.push_back({"window of 64 KiB", {0x88, 0x1C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 0, false});
    cases.push_back({"preset dictionary", {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 0, false});
    cases.push_back({"small window", {0x08, 0x1D, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 0, true});
    // Stored block of two bytes with a wrong complement, then with the right one.
    cases.push_back({"stored length check", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFE, 'a', 'b', 0x01, 0x26, 0x00, 0xC4},
                     2, false});
    cases.push_back({"stored", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x01, 0x26, 0x00, 0xC4}, 2, true});
    // An empty stored block, with nothing to copy, into an empty buffer.
    cases.push_back({"empty stored block", {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}, 0, true});
    // Block type 3.
    cases.push_back({"reserved block type", {0x78, 0x01, 0x07, 0x00, 0x00, 0x00, 0x01}, 0, false});
    // A fixed block of literal 'a' then a match of length 3 at distance 2,
    // one further back than anything written.
    cases.push_back({"distance too far back", {0x78, 0x01, 0x4B, 0x04, 0x42, 0x00, 0x03, 0xCE, 0x01, 0x85}, 4, false});
    // The same at distance 1: "aaaa".
    cases.push_back({"distance 1", {0x78, 0x01, 0x4B, 0x04, 0x02, 0x00, 0x03, 0xCE, 0x01, 0x85}, 4, true});
    for (const Case& c : cases) {
        Bytes expected;
        ASSERT_EQ(zlibAccepts(c.stream, c.size, expected), c.accepted) << c.name << ": the case itself is wrong";
        Bytes output(c.size);
        EXPECT_EQ(inflateZlibExact(c.stream, output), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(output == expected) << c.name;
        }
    }
}

TEST(ZlibInflate, DamagedStreamsFareAsUnderUncompress) {
    std::mt19937 random(2024);
    int refused = 0;
    for (const auto& [name, data] : samples()) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            const Bytes good = deflateWith(data, 6, 15, strategy);
            for (int trial = 0; trial < 300; ++trial) {
                Bytes damaged = good;
                const int kind = trial % 3;
                if (kind == 0) {
                    damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                } else if (kind == 1) {
                    damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
                    damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
                } else {
                    damaged.resize(random() % damaged.size());
                }
                Bytes expected;
                const bool zlibOk = zlibAccepts(damaged, data.size(), expected);
                Bytes output(data.size());
                ASSERT_EQ(inflateZlibExact(damaged, output), zlibOk) << name << " trial " << trial;
                if (zlibOk) {
                    ASSERT_TRUE(output == expected) << name << " trial " << trial;
                } else {
                    ++refused;
                }
            }
        }
    }
    // Most damage is caught; a flipped bit in the header's spare bits or
    // a damaged stored block passes both.
    EXPECT_GT(refused, 2000);
}

}  // namespace
}  // namespace tavrin
