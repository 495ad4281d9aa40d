// Seed files for fuzz_mtx_load: MTX files packed from painted stone, tall
// enough to be reduced at the lowest resident height.
#include "support/megatexture_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> mtxLoadSeeds() {
    testing::TempDir dir("mtx-seeds");
    testing::packPaintedTiles(dir / "a", dir / "a.mtx", 2, 64, 256);
    testing::packPaintedTiles(dir / "b", dir / "b.mtx", 3, 16, 16);
    return {testing::readFileBytes(dir / "a.mtx"), testing::readFileBytes(dir / "b.mtx")};
}

}  // namespace tavrin::fuzzseeds
