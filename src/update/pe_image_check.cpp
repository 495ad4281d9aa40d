#include "update/pe_image_check.h"

#include <stdexcept>
#include <string>

#include "update/update_text.h"

namespace tavrin {
namespace {

std::uint32_t u16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8);
}

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return u16At(bytes, offset) | (u16At(bytes, offset + 2) << 16);
}

}  // namespace

std::uint32_t checkDosHeader(std::span<const std::uint8_t> header, std::uint64_t fileSize) {
    const auto notExecutable = [] { return std::runtime_error("The download is not a Windows executable."); };
    if (header.size() < dosHeaderSize) throw notExecutable();
    const auto peOffset = static_cast<std::int32_t>(u32At(header, 60));
    if (u16At(header, 0) != 0x5A4D || peOffset < 64 ||
        static_cast<std::uint64_t>(peOffset) + peHeaderReadSize > fileSize) {
        throw notExecutable();
    }
    return static_cast<std::uint32_t>(peOffset);
}

void checkPeHeader(std::span<const std::uint8_t> header) {
    constexpr std::uint32_t executableImage = 0x0002;
    constexpr std::uint32_t dll = 0x2000;
    if (header.size() < peHeaderReadSize || u32At(header, 0) != 0x00004550 || u16At(header, 4) != 0x8664 ||
        u16At(header, 24) != 0x20B || (u16At(header, 22) & executableImage) == 0 || (u16At(header, 22) & dll) != 0) {
        throw std::runtime_error("The download is not a native Windows x64 executable.");
    }
}

bool fileVersionMatches(const char16_t* value, std::size_t length, const ReleaseVersion& expected) {
    if (value == nullptr || length <= 1) return false;
    std::string text;
    try {
        text = wideToUtf8(std::u16string_view(value, length - 1));
    } catch (const std::runtime_error&) {
        return false;  // not text at all: no version
    }
    const auto version = parseReleaseVersion(text);
    return version && *version == expected;
}

}  // namespace tavrin
