// Seed blobs for fuzz_cursor_blob: pictures compressed by the fixture writer.
#include "support/cursor_archive_writer.h"

namespace tavrin::fuzzseeds {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> cursorBlobSeeds() {
    return {
        testing::compressCursorLzss(testing::cursorBlobBytes(testing::makeTestCursorImage(0, 4, 4, 3))),
        testing::compressCursorLzss(testing::cursorBlobBytes(testing::makeTestCursorImage(5, 21, 17, 2))),
        {0x07, 2, 1, 1, 0x03, 0x00, 0x00, 0x00},
    };
}

}  // namespace tavrin::fuzzseeds
