#include "script/qsx_operands.h"

#include <string>

#include "script/qsx_runtime.h"

namespace tavrin {
namespace {

constexpr std::size_t gridIndex(std::uint8_t row, std::uint8_t column) {
    return qsxVarGridFirst + 10u * row + column;
}

enum class Compare { greater, less };

bool anyCompared(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables, std::uint32_t first,
                 std::uint32_t position, Compare compare) {
    std::size_t index = first;
    bool found = false;
    for (;;) {
        if (index >= variables.size()) return false;
        std::uint8_t last = 0;
        const std::optional<std::uint8_t> value = decodeValue(script, variables, position, last, qsxListValue);
        if (!value) return false;
        if (!found) {
            found = compare == Compare::greater ? variables[index] > *value : variables[index] < *value;
            ++index;
        }
        if ((last & 0x80) != 0) return found;
    }
}

}  // namespace

std::optional<std::uint8_t> decodeValue(std::span<const std::uint8_t> script,
                                        std::span<const std::uint8_t> variables, std::uint32_t& position,
                                        std::uint8_t& lastByte, QsxValueOptions options) {
    if (position >= script.size()) return std::nullopt;
    const std::uint8_t first = script[position++];
    lastByte = first;
    const std::uint8_t c = options.clearFirstBit7 ? static_cast<std::uint8_t>(first & 0x7F) : first;
    if (options.gridAllowed && c == '|') {
        const std::optional<std::uint8_t> row = decodeValue(script, variables, position, lastByte, QsxValueOptions{});
        if (!row) return std::nullopt;
        const std::optional<std::uint8_t> column =
            decodeValue(script, variables, position, lastByte, QsxValueOptions{false, true, true});
        if (!column) return std::nullopt;
        const std::size_t index = gridIndex(*row, *column);
        if (index >= variables.size()) return std::nullopt;
        return variables[index];
    }
    if (c != '#') return static_cast<std::uint8_t>(c - '0');
    if (position >= script.size()) return std::nullopt;
    const std::uint8_t letterByte = script[position++];
    lastByte = letterByte;
    const std::uint8_t letter = options.clearLetterBit7 ? static_cast<std::uint8_t>(letterByte & 0x7F) : letterByte;
    if (letter < 'a') return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(letter - 'a');
    if (index >= variables.size()) return std::nullopt;
    return variables[index];
}

std::optional<std::uint32_t> storeValues(std::span<const std::uint8_t> script, std::span<std::uint8_t> variables,
                                         std::uint32_t first, std::uint32_t position) {
    std::size_t index = first;
    for (;;) {
        if (position >= script.size() || index >= variables.size()) return std::nullopt;
        std::uint8_t last = 0;
        const std::optional<std::uint8_t> value = decodeValue(script, variables, position, last, qsxListValue);
        if (!value) return std::nullopt;
        variables[index++] = *value;
        if ((last & 0x80) != 0) return position;
    }
}

bool valuesEqual(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables,
                 std::uint32_t first, std::uint32_t position) {
    std::size_t index = first;
    for (;;) {
        if (position >= script.size() || index >= variables.size()) return false;
        std::uint8_t last = 0;
        const std::optional<std::uint8_t> value = decodeValue(script, variables, position, last, qsxListValue);
        if (!value || variables[index] != *value) return false;
        ++index;
        if ((last & 0x80) != 0) return true;
    }
}

bool anyGreater(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables,
                std::uint32_t first, std::uint32_t position) {
    return anyCompared(script, variables, first, position, Compare::greater);
}

bool anyLess(std::span<const std::uint8_t> script, std::span<const std::uint8_t> variables, std::uint32_t first,
             std::uint32_t position) {
    return anyCompared(script, variables, first, position, Compare::less);
}

Result<std::string> decodeQsxString(const QsxRuntime& runtime, std::uint32_t address) {
    const std::span<const std::uint8_t> script = runtime.script_;
    const std::span<const std::uint8_t> vars = runtime.variables_;
    std::string text;
    std::uint32_t p = address;
    for (;;) {
        if (p >= script.size()) return makeError("Unterminated QSX string");
        std::uint8_t ch = script[p++];
        if (ch == 0) return text;
        if (ch == '#') {
            if (p >= script.size()) return makeError("Truncated # reference in QSX string");
            const std::uint8_t c = script[p++];
            if (c < 'a') return makeError("Invalid # reference in QSX string");
            const std::size_t index = static_cast<std::size_t>(c - 'a');
            // Letters run at most to variable 0x9E ('a' + 0x9E = 0xFF), well inside the space.
            ch = static_cast<std::uint8_t>(vars[index] + 0x30);
        } else if (ch == '|') {
            std::uint8_t last = 0;
            const std::optional<std::uint8_t> row = decodeValue(script, vars, p, last, QsxValueOptions{});
            const std::optional<std::uint8_t> column =
                row ? decodeValue(script, vars, p, last, QsxValueOptions{}) : std::nullopt;
            if (!row || !column) return makeError("Invalid | reference in QSX string");
            const std::size_t index = gridIndex(*row, *column);
            if (index >= vars.size()) return makeError("Out-of-range | reference in QSX string");
            ch = static_cast<std::uint8_t>(vars[index] + 0x30);
        }
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
        if (ch != 0) text.push_back(static_cast<char>(ch));
    }
}

}  // namespace tavrin
