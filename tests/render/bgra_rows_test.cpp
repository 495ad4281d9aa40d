#include "render/bgra_rows.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(BgraRows, RedAndBlueSwapEveryPixelAndPaddingIsLeftAlone) {
    // Two rows of two pixels, the source with 4 bytes of padding per row, the
    // destination packed.
    const std::vector<std::uint8_t> source = {0x10, 0x20, 0x30, 0xFF, 1, 2, 3, 4,    9, 9, 9, 9,
                                              5,    6,    7,    8,    0, 0, 0, 255, 7, 7, 7, 7};
    std::vector<std::uint8_t> destination(16, 0xAA);
    copyBgraRowsAsRgba(source.data(), 12, destination.data(), 8, 2, 2);
    EXPECT_EQ(destination,
              (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF, 3, 2, 1, 4, 7, 6, 5, 8, 0, 0, 0, 255}));

    std::vector<std::uint8_t> wide(24, 0xAA);  // destination rows 12 bytes apart
    copyBgraRowsAsRgba(source.data(), 12, wide.data(), 12, 2, 2);
    EXPECT_EQ(wide[8], 0xAA);
    EXPECT_EQ(wide[12], 7);

    // No columns or no rows: nothing to copy, and the destination keeps every byte.
    for (const auto& [width, height] : {std::pair{0u, 2u}, std::pair{2u, 0u}}) {
        std::vector<std::uint8_t> untouched(24, 0xAA);
        copyBgraRowsAsRgba(source.data(), 12, untouched.data(), 12, width, height);
        EXPECT_EQ(untouched, std::vector<std::uint8_t>(24, 0xAA)) << width << "x" << height;
    }
}

}  // namespace
}  // namespace tavrin
