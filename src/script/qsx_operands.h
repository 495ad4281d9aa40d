#pragma once
// Value operands: small byte values written in a script either as characters
// ('0'-'9' give 0-9) or as references to variables ('#' and a letter, or '|'
// with a row and a column of the 10x10 grid at variable 25), and the lists of
// them that end at the byte with bit 7 set. The interpreter and the input-loop
// scan share these operations; none of them reports an error text.

#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

struct QsxValueOptions {
    bool gridAllowed = false;      // '|' row column is a grid variable
    bool clearFirstBit7 = false;   // clear bit 7 of the first byte before interpreting it
    bool clearLetterBit7 = false;  // clear bit 7 of the letter byte after '#'
};

// The options list operations decode with.
inline constexpr QsxValueOptions qsxListValue{true, true, true};

// Reads one value at `position` and advances it. `lastByte` receives the last
// byte read (its bit 7 marks the end of a list). Nothing when the value runs
// off the script, a letter is below 'a' or a grid index is out of range.
std::optional<std::uint8_t> decodeValue(std::span<const std::uint8_t> script,
                                        std::span<const std::uint8_t> variables, std::uint32_t& position,
                                        std::uint8_t& lastByte, QsxValueOptions options);

// LOADSTRING: stores the list's values into variables from `first` on. Gives
// the position behind the list, or nothing when the list stops before its end
// mark (values stored until then keep their new values).
std::optional<std::uint32_t> storeValues(std::span<const std::uint8_t> script, std::span<std::uint8_t> variables,
                                         std::uint32_t first, std::uint32_t position);

// True when the variables from `first` on equal the list's values one by one.
bool valuesEqual(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables,
                 std::uint32_t first, std::uint32_t position);

// True when some variable is greater (less) than the value at its position.
// Not lexicographic: every position is tested until the first hit.
bool anyGreater(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables,
                std::uint32_t first, std::uint32_t position);
bool anyLess(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables,
             std::uint32_t first, std::uint32_t position);

}  // namespace tavrin
