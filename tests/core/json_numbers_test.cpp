#include "core/json_numbers.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/saturating_cast.h"

namespace tavrin {
namespace {

using nlohmann::json;

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();
constexpr auto int32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto int32Min = std::numeric_limits<std::int32_t>::min();

TEST(SaturatingCast, FloatsToInt32TruncateInRangeAndClampBeyondIt) {
    const struct {
        float value;
        std::int32_t expected;
    } cases[] = {
        {1.9f, 1},
        {-1.9f, -1},
        {0.0f, 0},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483648.0f, int32Max},    // 2^31
        {-2147483648.0f, int32Min},
        {3.0e9f, int32Max},
        {-3.0e9f, int32Min},
        {std::numeric_limits<float>::infinity(), int32Max},
        {-std::numeric_limits<float>::infinity(), int32Min},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(saturatingCast<std::int32_t>(test.value), test.expected);
    }
}

TEST(SaturatingCast, DoublesToSixtyFourBitsAndUnsignedTypes) {
    EXPECT_EQ(saturatingCast<std::int64_t>(9223372036854774784.0), 9223372036854774784);  // below 2^63
    EXPECT_EQ(saturatingCast<std::int64_t>(9223372036854775808.0), int64Max);             // 2^63
    EXPECT_EQ(saturatingCast<std::int64_t>(-9223372036854775808.0), int64Min);
    EXPECT_EQ(saturatingCast<std::int64_t>(-1e300), int64Min);
    EXPECT_EQ(saturatingCast<std::uint64_t>(18446744073709549568.0), 18446744073709549568ull);  // below 2^64
    EXPECT_EQ(saturatingCast<std::uint64_t>(18446744073709551616.0), uint64Max);                // 2^64
    EXPECT_EQ(saturatingCast<std::uint64_t>(-0.5), 0u);
    EXPECT_EQ(saturatingCast<std::uint64_t>(-7.0), 0u);
    EXPECT_EQ(saturatingCast<std::uint8_t>(255.9), 255);
    EXPECT_EQ(saturatingCast<std::uint8_t>(256.0), 255);
    EXPECT_EQ(saturatingCast<int>(std::numeric_limits<double>::quiet_NaN()), 0);
    // A sound sample: the 16-bit range's ends, as clamping first would give.
    EXPECT_EQ(saturatingCast<std::int16_t>(32767.9f), 32767);
    EXPECT_EQ(saturatingCast<std::int16_t>(32768.0f), 32767);
    EXPECT_EQ(saturatingCast<std::int16_t>(-32768.5f), -32768);
    EXPECT_EQ(saturatingCast<std::int16_t>(-std::numeric_limits<float>::infinity()), -32768);
    EXPECT_EQ(saturatingCast<std::int16_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(FiniteFloat, OnlyFiniteValuesWithinFloatsRange) {
    EXPECT_EQ(finiteFloat(2.5), 2.5f);
    EXPECT_EQ(finiteFloat(-3.0e38), -3.0e38f);
    EXPECT_EQ(finiteFloat(std::numeric_limits<float>::max()), std::numeric_limits<float>::max());
    EXPECT_EQ(finiteFloat(1e-50), 0.0f);  // finite: it rounds to zero
    EXPECT_EQ(finiteFloat(1e39), std::nullopt);
    EXPECT_EQ(finiteFloat(-1e39), std::nullopt);
    EXPECT_EQ(finiteFloat(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(finiteFloat(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

// Every reader on one table of JSON texts: what a file from outside may hold.
TEST(JsonNumbers, EachReaderTakesOnlyWhatFitsItsType) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> integerU64;
        std::optional<std::uint64_t> wholeU64;
        std::optional<std::int32_t> wholeI32;
        std::optional<std::int64_t> saturatedI64;
        std::optional<float> finiteF;
    };
    const Case cases[] = {
        {"4096", 4096, 4096, 4096, 4096, 4096.0f},
        {"4096.0", std::nullopt, 4096, 4096, 4096, 4096.0f},
        {"4.096e3", std::nullopt, 4096, 4096, 4096, 4096.0f},
        {"2048.7", std::nullopt, std::nullopt, std::nullopt, 2048, 2048.7f},
        {"-2048.7", std::nullopt, std::nullopt, std::nullopt, -2048, -2048.7f},
        {"0", 0, 0, 0, 0, 0.0f},
        {"-0.0", std::nullopt, 0, 0, 0, -0.0f},
        {"-1", std::nullopt, std::nullopt, -1, -1, -1.0f},
        {"-1e30", std::nullopt, std::nullopt, std::nullopt, int64Min, -1e30f},
        {"4E096", std::nullopt, std::nullopt, std::nullopt, int64Max, std::nullopt},
        {"-4E096", std::nullopt, std::nullopt, std::nullopt, int64Min, std::nullopt},
        {"1e39", std::nullopt, std::nullopt, std::nullopt, int64Max, std::nullopt},
        {"3e38", std::nullopt, std::nullopt, std::nullopt, int64Max, 3e38f},
        {"2147483647", 2147483647, 2147483647, int32Max, 2147483647, 2147483647.0f},
        {"2147483648", 2147483648, 2147483648, std::nullopt, 2147483648, 2147483648.0f},
        {"-2147483648", std::nullopt, std::nullopt, int32Min, -2147483648LL, -2147483648.0f},
        {"-2147483649", std::nullopt, std::nullopt, std::nullopt, -2147483649LL, -2147483649.0f},
        {"9223372036854775807", 9223372036854775807ull, 9223372036854775807ull, std::nullopt, int64Max,
         9223372036854775807.0f},
        {"-9223372036854775808", std::nullopt, std::nullopt, std::nullopt, int64Min, -9223372036854775808.0f},
        {"18446744073709551615", uint64Max, uint64Max, std::nullopt, int64Max, 18446744073709551615.0f},
        // Beyond 64 bits the parser keeps a double: 2^64, which no 64-bit type holds.
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt, int64Max, 18446744073709551616.0f},
        {"18446744073709549568.0", std::nullopt, 18446744073709549568ull, std::nullopt, int64Max,
         18446744073709549568.0f},
        {"\"4096\"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const json value = json::parse(c.text);
        EXPECT_EQ(jsonInteger<std::uint64_t>(value), c.integerU64);
        EXPECT_EQ(jsonWholeNumber<std::uint64_t>(value), c.wholeU64);
        EXPECT_EQ(jsonWholeNumber<std::int32_t>(value), c.wholeI32);
        EXPECT_EQ(jsonSaturatedInteger<std::int64_t>(value), c.saturatedI64);
        EXPECT_EQ(jsonFiniteNumber<float>(value), c.finiteF);
    }
}

TEST(JsonNumbers, SignedIntegersAndDoublesOutsideTheParsersForms) {
    // Values built in code rather than parsed: a signed integer where the
    // parser would have made it unsigned, and doubles no JSON text holds.
    EXPECT_EQ(jsonInteger<std::uint64_t>(json(std::int64_t{7})), 7u);
    EXPECT_EQ(jsonInteger<std::uint8_t>(json(std::int64_t{256})), std::nullopt);
    EXPECT_EQ(jsonInteger<std::int8_t>(json(std::int64_t{-128})), -128);
    EXPECT_EQ(jsonSaturatedInteger<std::int8_t>(json(std::int64_t{-129})), -128);
    EXPECT_EQ(jsonSaturatedInteger<std::int8_t>(json(std::uint64_t{1000})), 127);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(jsonWholeNumber<std::int64_t>(json(inf)), std::nullopt);
    EXPECT_EQ(jsonWholeNumber<std::int64_t>(json(nan)), std::nullopt);
    EXPECT_EQ(jsonSaturatedInteger<std::int64_t>(json(inf)), int64Max);
    EXPECT_EQ(jsonSaturatedInteger<std::int64_t>(json(-inf)), int64Min);
    EXPECT_EQ(jsonSaturatedInteger<std::int64_t>(json(nan)), std::nullopt);
    EXPECT_EQ(jsonFiniteNumber<double>(json(inf)), std::nullopt);
    EXPECT_EQ(jsonFiniteNumber<double>(json(nan)), std::nullopt);
    EXPECT_EQ(jsonFiniteNumber<double>(json(1e300)), 1e300);
}

}  // namespace
}  // namespace tavrin
