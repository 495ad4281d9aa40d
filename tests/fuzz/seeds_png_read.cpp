// Seed files for fuzz_png_read: tiles of painted stone as the generator
// writes them (RGBA), small.
#include "support/megatexture_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> pngReadSeeds() {
    return {testing::paintedStonePng(0, 32, 16), testing::paintedStonePng(1, 7, 3), testing::paintedStonePng(0, 1, 1)};
}

}  // namespace tavrin::fuzzseeds
