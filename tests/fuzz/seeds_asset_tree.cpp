// Seed files for fuzz_asset_tree: a first byte choosing VDX (even) or raw
// bytes (odd), then videos with every chunk type, stored and LZSS-coded
// payloads, local palette updates of every size, and long raw data.
#include <random>

#include "support/vdx_writer.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

namespace {
Bytes withChoice(std::uint8_t choice, const Bytes& bytes) {
    Bytes out{choice};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
}  // namespace

std::vector<Bytes> assetTreeSeeds() {
    std::mt19937 random(27);
    const auto palette = testing::randomPalette(random);
    const auto first = testing::randomTwoColourPicture(16, 8, random);
    const auto second = testing::mutatePicture(first, 0.5, random);
    const Bytes update = testing::encodeDelta(first, second, {{0, {1, 2, 3}}, {31, {4, 5, 6}}, {255, {7, 8, 9}}});
    const Bytes small = {5, 0, 1, 2, 3, 4, 5, 0x61};
    Bytes truncated = {32, 0, 0xE0};
    truncated.resize(34, 0);
    const Bytes video = testing::buildVdx({testing::bitmapChunk(first, palette), testing::deltaChunk(update),
                                          testing::deltaChunk(update, true), testing::deltaChunk(small),
                                          testing::deltaChunk(truncated), testing::repeatChunk(),
                                          testing::audioChunk(Bytes(300, 0x80)),
                                          testing::bitmapChunk(first, palette, true)});
    const Bytes small2 = testing::buildVdx({testing::bitmapChunk(first, palette, true)});
    Bytes raw(5000);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 31);
    return {withChoice(0, video), withChoice(0, small2), withChoice(1, raw), withChoice(0, raw), Bytes{0}, Bytes{1}};
}

}  // namespace tavrin::fuzzseeds
