// Seed files for fuzz_ghost_asset: a plain room with a figure moving in, with
// and without sound, a clip without a figure, and one whose figure is too small.
#include "support/vdx_writer.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> ghostAssetSeeds() {
    testing::Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(i);
        palette[i * 3 + 1] = static_cast<std::uint8_t>(i * 3);
        palette[i * 3 + 2] = static_cast<std::uint8_t>(255 - i);
    }
    const testing::Picture plate{32, 24, Bytes(32 * 24, 1)};
    std::vector<Bytes> seeds;
    for (int figureSize : {0, 8, 12}) {
        for (bool sound : {false, true}) {
            std::vector<testing::ChunkSpec> chunks{testing::bitmapChunk(plate, palette)};
            if (sound) chunks.push_back(testing::audioChunk({0x80, 0xFF, 0x80, 0x00}));
            testing::Picture previous = plate;
            for (int frame = 1; frame < 5; ++frame) {
                testing::Picture next = plate;
                for (int y = 4; y < 4 + figureSize; ++y) {
                    for (int x = frame * 2; x < frame * 2 + figureSize; ++x) next.at(x, y) = 200;
                }
                chunks.push_back(testing::deltaChunk(testing::encodeDelta(previous, next), frame % 2 == 0));
                previous = next;
            }
            chunks.push_back(testing::repeatChunk());
            seeds.push_back(testing::buildVdx(chunks, sound ? 0 : 15));
        }
    }
    return seeds;
}

}  // namespace tavrin::fuzzseeds
