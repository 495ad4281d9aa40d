// Seed files for fuzz_mtx_bytes: MTX files packed from painted stone.
#include "support/megatexture_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> mtxBytesSeeds() {
    testing::TempDir dir("mtx-seeds");
    testing::packPaintedTiles(dir / "a", dir / "a.mtx", 3, 32, 16);
    testing::packPaintedTiles(dir / "b", dir / "b.mtx", 1, 8, 8);
    return {testing::readFileBytes(dir / "a.mtx"), testing::readFileBytes(dir / "b.mtx")};
}

}  // namespace tavrin::fuzzseeds
