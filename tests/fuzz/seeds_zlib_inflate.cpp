// Seed files for fuzz_zlib_inflate: the size to fill, then a zlib stream of
// painted stone, of short repeating patterns and of bytes that do not repeat,
// as stored, fixed and dynamic blocks.
#include <zlib.h>

#include "support/megatexture_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

namespace {

Bytes seed(const Bytes& data, int level, int strategy) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 4);
    out[0] = static_cast<std::uint8_t>(data.size());
    out[1] = static_cast<std::uint8_t>(data.size() >> 8);
    out[2] = static_cast<std::uint8_t>(data.size() >> 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data() + 4;
    stream.avail_out = static_cast<uInt>(out.size() - 4);
    deflate(&stream, Z_FINISH);
    out.resize(4 + stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::vector<Bytes> zlibInflateSeeds() {
    const Bytes stone = testing::paintedStone(0, 64, 32);
    Bytes patterns;
    for (int period = 1; period <= 12; ++period) {
        for (int i = 0; i < 200; ++i) patterns.push_back(static_cast<std::uint8_t>((i % period) * 37 + period));
    }
    Bytes mixed;
    std::uint32_t state = 1;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        mixed.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return {seed(stone, 6, Z_DEFAULT_STRATEGY), seed(stone, 6, Z_FIXED), seed(patterns, 9, Z_DEFAULT_STRATEGY),
            seed(patterns, 6, Z_RLE), seed(mixed, 0, Z_DEFAULT_STRATEGY), seed(mixed, 6, Z_HUFFMAN_ONLY)};
}

}  // namespace tavrin::fuzzseeds
