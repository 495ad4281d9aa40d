// Seed files for fuzz_rl_index: indexes written by the fixture writer.
#include "support/archive_fixtures.h"

namespace tavrin::fuzzseeds {

using testing::Bytes;

std::vector<Bytes> rlIndexSeeds() {
    return {
        testing::encodeRlIndex({{"FH.VDX", 0, 1234}, {"TWELVECHARSX", 0x80000000u, 0xFFFFFFFFu}, {"PAD  ", 5, 6}}),
        testing::encodeRlIndex({}),
        Bytes(21, 'a'),
    };
}

}  // namespace tavrin::fuzzseeds
