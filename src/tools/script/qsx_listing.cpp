#include "tools/script/qsx_listing.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/platform.h"
#include "core/utf8_path.h"
#include "script/qsx_opcodes.h"

namespace tavrin {
namespace {

constexpr std::string_view lineEnd = "\r\n";

bool isListingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

// Exactly `width` hexadecimal digits and nothing else: no "0x", no sign, no
// trailing characters, no white space.
std::optional<unsigned> parseHexExactly(std::string_view token, std::size_t width) {
    if (token.size() != width) return std::nullopt;
    unsigned value = 0;
    for (const char c : token) {
        const std::optional<unsigned> digit = hexDigit(c);
        if (!digit) return std::nullopt;
        value = value << 4 | *digit;
    }
    return value;
}

std::vector<std::string_view> splitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isListingSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isListingSpace(line[i])) ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

std::string writeQsxListing(const QsxAnalysis& analysis) {
    std::string text;
    text += "; ";
    text += pathToUtf8(analysis.path.filename());
    text += lineEnd;
    text += "; hotspot_convention=";
    text += analysis.convention == 0 ? "dos" : "windows";
    text += " (inclusive accepted pixel extents)";
    text += lineEnd;
    text += fmt::format("; size={} instructions={} input_loops={}", analysis.bytes.size(),
                        analysis.instructions.size(), analysis.inputLoops.size());
    text += lineEnd;
    text += lineEnd;
    // Each line is built from the instruction's own bytes, never by slicing the
    // script at its address, so an inconsistent analysis cannot read outside it.
    for (const QsxInstruction& instruction : analysis.instructions) {
        text += fmt::format("{:04X}  {:<38} {:<29} {}", instruction.address, formatBytes(instruction.bytes),
                            instruction.name, instruction.operandText);
        if (instruction.hotspot) {
            const QsxHotspot& h = *instruction.hotspot;
            text += fmt::format(" ; rect=({},{})-({},{}), cursor={}", h.left, h.top, h.right, h.bottom, h.cursor);
        }
        text += lineEnd;
    }
    return text;
}

namespace {

// Writes through "<destination>.tmp" and a replacing move, so that a write
// that fails half-way never leaves a truncated file behind.
void writeThroughTemporary(std::string_view content, const std::filesystem::path& destination) {
    const std::string shown = pathToUtf8(destination);
    std::filesystem::path temporary = destination;
    temporary += ".tmp";
    const auto discard = [&] {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Cannot create " + shown);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            discard();
            throw std::runtime_error("Cannot write " + shown);
        }
    }
    if (!flushFileToDisk(temporary).ok() || !replaceFileWriteThrough(temporary, destination).ok()) {
        discard();
        throw std::runtime_error("Cannot write " + shown);
    }
}

}  // namespace

void writeQsxListingFile(const QsxAnalysis& analysis, const std::filesystem::path& destination) {
    writeThroughTemporary(writeQsxListing(analysis), destination);
}

void writeQsxScriptFile(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& destination) {
    writeThroughTemporary(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), destination);
}

std::vector<std::uint8_t> assembleQsxListing(std::string_view text) {
    std::vector<std::uint8_t> output;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineFeed = text.find('\n', lineStart);
        const std::size_t lineStop = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        const std::string_view line = text.substr(lineStart, lineStop - lineStart);
        lineStart = lineStop + 1;

        // Comments, blank lines and indented lines are for the reader.
        if (line.empty() || line.front() == ';' || isListingSpace(line.front())) continue;

        const std::vector<std::string_view> tokens = splitTokens(line);
        const std::string_view addressToken = tokens.front();
        const std::optional<unsigned> address = parseHexExactly(addressToken, 4);
        if (!address) throw std::runtime_error("Invalid assembly offset: " + std::string(addressToken));
        if (*address != output.size()) {
            throw std::runtime_error(
                fmt::format("Assembly offset 0x{:04X} does not match output 0x{:04X}", *address, output.size()));
        }

        std::size_t added = 0;
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            const std::optional<unsigned> byte = parseHexExactly(tokens[t], 2);
            if (!byte) break;  // the opcode name: the rest of the line is commentary
            if (output.size() >= qsxAddressSpaceSize) {
                throw std::runtime_error("QSX exceeds the 16-bit script address space");
            }
            output.push_back(static_cast<std::uint8_t>(*byte));
            ++added;
        }
        if (added == 0) throw std::runtime_error("Assembly line has no byte data: " + std::string(addressToken));
    }
    return output;
}

}  // namespace tavrin
