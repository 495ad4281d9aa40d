#include "support/qsx_script.h"

#include <cctype>
#include <stdexcept>

#include <fmt/format.h>

#include "tools/script/qsx_listing.h"

namespace tavrin::testing {

std::vector<std::uint8_t> assembleListing(std::string_view text) { return assembleQsxListing(text); }

std::string numberQsxLines(std::initializer_list<std::string_view> byteLines) {
    std::string listing;
    std::size_t address = 0;
    for (const std::string_view line : byteLines) {
        listing += fmt::format("{:04X}  {}\n", address, line);
        // Count the leading two-digit tokens, as the assembler will.
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            const std::size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            const std::string_view token = line.substr(start, i - start);
            if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
                !std::isxdigit(static_cast<unsigned char>(token[1]))) {
                break;
            }
            ++address;
        }
    }
    return listing;
}

std::vector<std::uint8_t> qsxScript(std::initializer_list<std::string_view> byteLines) {
    return assembleListing(numberQsxLines(byteLines));
}

}  // namespace tavrin::testing
