// Seed files for fuzz_vdx: small videos with every chunk type, coded and
// plain payloads, every delta instruction, and header bytes that select the
// decode flags and base pictures.
#include <random>

#include "support/vdx_writer.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> vdxSeeds() {
    std::vector<Bytes> seeds;
    std::mt19937 random(17);
    const auto palette = testing::randomPalette(random);
    const auto first = testing::randomTwoColourPicture(16, 8, random);
    const auto second = testing::mutatePicture(first, 0.6, random);
    const auto third = testing::mutatePicture(second, 0.6, random);
    const Bytes delta1 = testing::encodeDelta(first, second, {{3, {1, 2, 3}}, {200, {4, 5, 6}}});
    const Bytes delta2 = testing::encodeDelta(second, third);
    const Bytes every = testing::DeltaWriter()
                            .pattern(0x10, 1, 2)
                            .pixels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
                            .skip(1)
                            .fill(2, 9)
                            .solids({4, 5, 6})
                            .pattern16(0x1285, 7, 8)
                            .nextRow()
                            .fill(10, 255)
                            .payload();
    for (bool coded : {false, true}) {
        seeds.push_back(testing::buildVdx({testing::audioChunk({0x80, 0x81, 0x7F}, coded),
                                           testing::bitmapChunk(first, palette, coded), testing::repeatChunk(),
                                           testing::deltaChunk(delta1, coded), testing::deltaChunk(delta2, coded),
                                           testing::deltaChunk(every, coded)}));
    }
    // Flags and base choices live in the header's four spare bytes.
    const std::uint16_t flagSets[] = {0x0002, 0x0006, 0x0020, 0x0080, 0x0082};
    for (std::uint16_t flags : flagSets) {
        Bytes file = testing::buildVdx({testing::bitmapChunk(first, palette), testing::deltaChunk(delta1),
                                        testing::deltaChunk(every)});
        file[2] = static_cast<std::uint8_t>(flags);
        file[3] = static_cast<std::uint8_t>(flags >> 8);
        file[4] = 0x1F;  // base RGB, indices, overlay, palette, lock
        seeds.push_back(file);
    }
    // A delta first, a lone repeat, an unknown coded chunk.
    seeds.push_back(testing::buildVdx({testing::repeatChunk(), testing::deltaChunk(every)}));
    seeds.push_back(testing::buildVdx({testing::ChunkSpec{0x10, {1, 2, 3, 4}, true, 0x07, 3}}));
    return seeds;
}

}  // namespace tavrin::fuzzseeds
