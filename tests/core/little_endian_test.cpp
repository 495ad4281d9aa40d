#include "core/little_endian.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ReadU32Le, ReadsLittleEndianWithoutSign) {
    const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF};
    EXPECT_EQ(readU32Le(bytes), 0x12345678u);
    const std::uint8_t top[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(readU32Le(std::span<const std::uint8_t>(top)), 0xFFFFFFFFu);
}

TEST(ReadU16Le, ReadsTheFirstTwoBytesWithoutSign) {
    const std::uint8_t bytes[] = {0x34, 0x12, 0xFF};
    EXPECT_EQ(readU16Le(bytes), 0x1234u);
    EXPECT_EQ(readU16Le(bytes + 1), 0xFF12u);
    const std::uint8_t top[] = {0xFF, 0xFF};
    EXPECT_EQ(readU16Le(std::span<const std::uint8_t>(top)), 0xFFFFu);
}

}  // namespace
}  // namespace tavrin
