#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "script/qsx_operands.h"
#include "script/qsx_runtime.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Vars {
    std::array<std::uint8_t, qsxVariableCount> v{};
};

TEST(QsxValues, DecodeForms) {
    Vars vars;
    vars.v[0] = 7;
    vars.v[2] = 42;
    vars.v[48] = 99;
    struct Case {
        Bytes script;
        std::optional<std::uint8_t> value;
        std::uint32_t end;
        std::uint8_t last;
    };
    const Case cases[] = {
        {{'5'}, 5, 1, '5'},
        {{'A'}, 17, 1, 'A'},                               // 'A' - '0'
        {{' '}, 240, 1, ' '},                              // below '0' wraps
        {{'#', 'c' | 0x80}, 42, 2, 'c' | 0x80},            // letter variable with the end mark
        {{'|', '2', '3' | 0x80}, 99, 3, '3' | 0x80},       // grid variable 25 + 20 + 3
        {{'|', '#', 'a', '0'}, 0, 4, '0'},                 // row from variable 0 (7): index 95
        {{'#', 'A'}, std::nullopt, 2, 'A'},                // letter below 'a'
        {{'#'}, std::nullopt, 1, '#'},                     // '#' at the end
        {{'|', '2'}, std::nullopt, 2, '2'},                // grid without a column
        {{'|', 0xFF, '9'}, std::nullopt, 3, '9'},          // grid index out of range
        {{}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t position = 0;
        std::uint8_t last = 0;
        EXPECT_EQ(decodeValue(c.script, vars.v, position, last, qsxListValue), c.value);
        EXPECT_EQ(position, c.end);
        EXPECT_EQ(last, c.last);
    }
    // Index 95 holds whatever the grid row 7 column 0 holds.
    vars.v[95] = 13;
    std::uint32_t position = 0;
    std::uint8_t last = 0;
    const Bytes rowFromVariable = {'|', '#', 'a', '0' | 0x80};
    EXPECT_EQ(decodeValue(rowFromVariable, vars.v, position, last, qsxListValue), std::optional<std::uint8_t>(13));
}

TEST(QsxValues, StoreValues) {
    Vars vars;
    const Bytes list = {'1', '2', '3' | 0x80, 0x2A};
    EXPECT_EQ(storeValues(list, vars.v, 10, 0), std::optional<std::uint32_t>(3));
    EXPECT_EQ(vars.v[10], 1);
    EXPECT_EQ(vars.v[11], 2);
    EXPECT_EQ(vars.v[12], 3);

    // No end mark before the end of the script: values stored so far stay,
    // but the list is reported as not ending.
    Vars open;
    const Bytes unterminated = {'4', '5'};
    EXPECT_EQ(storeValues(unterminated, open.v, 0, 0), std::nullopt);
    EXPECT_EQ(open.v[0], 4);
    EXPECT_EQ(open.v[1], 5);

    // Running past the last variable.
    Vars edge;
    EXPECT_EQ(storeValues(list, edge.v, qsxVariableCount - 1, 0), std::nullopt);
    EXPECT_EQ(edge.v[qsxVariableCount - 1], 1);

    // A list starting at the last byte without the mark.
    const Bytes lastByte = {0x00, '7'};
    Vars last;
    EXPECT_EQ(storeValues(lastByte, last.v, 0, 1), std::nullopt);
}

TEST(QsxValues, Comparisons) {
    Vars vars;
    vars.v[5] = 1;
    vars.v[6] = 9;
    const Bytes list23 = {'2', '3' | 0x80};
    // Not lexicographic: 9 > 3 although 1 < 2.
    EXPECT_TRUE(anyGreater(list23, vars.v, 5, 0));
    EXPECT_TRUE(anyLess(list23, vars.v, 5, 0));
    const Bytes list19 = {'1', '9' | 0x80};
    EXPECT_TRUE(valuesEqual(list19, vars.v, 5, 0));
    EXPECT_FALSE(anyGreater(list19, vars.v, 5, 0));
    EXPECT_FALSE(anyLess(list19, vars.v, 5, 0));
    const Bytes mismatchFirst = {'0', '9' | 0x80};
    EXPECT_FALSE(valuesEqual(mismatchFirst, vars.v, 5, 0));
    // Equal values but no end mark: not equal.
    const Bytes noMark = {'1', '9'};
    EXPECT_FALSE(valuesEqual(noMark, vars.v, 5, 0));
    EXPECT_FALSE(anyGreater(noMark, vars.v, 4, 0));  // 0 > 1 no, 1 > 9 no, then runs off
    // A first variable at or beyond the space compares false.
    EXPECT_FALSE(valuesEqual(list19, vars.v, qsxVariableCount, 0));
    EXPECT_FALSE(anyLess(list19, vars.v, 0xFFFF, 0));
    // After the first hit the rest of the list must still decode.
    const Bytes badTail = {'0', '#', 'A' | 0x80};
    EXPECT_FALSE(anyGreater(badTail, vars.v, 5, 0));
}

struct NameCase {
    Bytes name;
    std::string expected;  // empty with an error
    std::string error;
};

TEST(QsxNames, DecodeQsxString) {
    const NameCase cases[] = {
        {{'M', 'U', '#', 'a', 0}, "mu3", ""},
        {{'|', '1', '2', 0}, "a", ""},
        {{'x', '#'}, "", "Truncated # reference in QSX string"},
        {{'#', 'A', 0}, "", "Invalid # reference in QSX string"},
        {{'a', 'b'}, "", "Unterminated QSX string"},
        {{'|', '1'}, "", "Invalid | reference in QSX string"},
        {{'|', 0xFF, '9', 0}, "", "Out-of-range | reference in QSX string"},
        {{'#', 'b', 'Z', 0}, "z", ""},  // variable 1 holds 0xD0: 0xD0 + 0x30 wraps to 0 and is dropped
    };
    for (const NameCase& c : cases) {
        Bytes script = {0x26};
        script.insert(script.end(), c.name.begin(), c.name.end());
        QsxRuntime runtime = test::makeTestRuntime(script);
        runtime.variables()[0] = 3;
        runtime.variables()[1] = 0xD0;
        runtime.variables()[37] = 0x11;
        Result<std::string> name = decodeQsxString(runtime, 1);
        if (c.error.empty()) {
            ASSERT_TRUE(name.ok()) << name.error();
            EXPECT_EQ(*name, c.expected);
        } else {
            ASSERT_FALSE(name.ok());
            EXPECT_EQ(name.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace tavrin
