// Seed inputs for fuzz_lzss: length mask, bit count, then a stored payload
// written by the fixture compressor for several mask and bit settings.
#include <random>

#include "support/lzss_writer.h"
#include "support/vdx_writer.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> lzssSeeds() {
    std::vector<Bytes> seeds;
    std::mt19937 random(5);
    Bytes data;
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? random() : i / 10));
    const std::pair<std::uint8_t, std::uint8_t> settings[] = {{0x0F, 4}, {0x07, 3}, {0xFF, 8}, {0x01, 1}};
    for (const auto& [mask, bits] : settings) {
        Bytes seed{mask, bits};
        const Bytes packed = testing::compressLzss(data, mask, bits);
        seed.insert(seed.end(), packed.begin(), packed.end());
        seeds.push_back(seed);
    }
    seeds.push_back({0x0F, 4, 0x00, 0x0F, 0x00, 0x00, 0x00});  // far reference, then the end marker
    seeds.push_back({0xFF, 4, 0x01, 'z', 0x13, 0x00, 0x00, 0x00});  // overlapping length and distance
    return seeds;
}

}  // namespace tavrin::fuzzseeds
