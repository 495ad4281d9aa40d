// The executable checks on patched headers, and the FileVersion matching.

#include "update/pe_image_check.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "support/thrown_message.h"

namespace tavrin {
namespace {

using testing::errorOf;

constexpr const char* notExecutable = "The download is not a Windows executable.";
constexpr const char* notX64 = "The download is not a native Windows x64 executable.";

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// The first 64 bytes of an image whose PE header sits at `peOffset`.
std::vector<std::uint8_t> dosHeader(std::uint32_t peOffset) {
    std::vector<std::uint8_t> bytes(64, 0);
    put16(bytes, 0, 0x5A4D);
    put32(bytes, 60, peOffset);
    return bytes;
}

// The 264 bytes at the PE header of a 64-bit executable image.
std::vector<std::uint8_t> peHeader() {
    std::vector<std::uint8_t> bytes(264, 0);
    put32(bytes, 0, 0x00004550);
    put16(bytes, 4, 0x8664);
    put16(bytes, 20, 240);
    put16(bytes, 22, 0x0022);  // executable image, large-address aware
    put16(bytes, 24, 0x20B);
    return bytes;
}

TEST(PeImageCheck, DosHeaders) {
    EXPECT_EQ(checkDosHeader(dosHeader(64), 328), 64u);
    EXPECT_EQ(checkDosHeader(dosHeader(128), 4096), 128u);

    const struct {
        std::vector<std::uint8_t> header;
        std::uint64_t fileSize;
    } refused[] = {
        {dosHeader(64), 327},  // the PE header would end past the file
        {dosHeader(63), 4096},
        {dosHeader(0), 4096},
        {dosHeader(0x80000000u), 0xFFFFFFFFFull},  // negative as a signed offset
        {dosHeader(0xFFFFFFFFu), 0xFFFFFFFFFull},
        {[] { auto h = dosHeader(64); h[0] = 'Z'; h[1] = 'M'; return h; }(), 4096},
        {[] { auto h = dosHeader(64); h[1] = 0; return h; }(), 4096},
        {std::vector<std::uint8_t>(64, 0), 4096},
        {std::vector<std::uint8_t>{'M', 'Z'}, 4096},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(errorOf([&] { checkDosHeader(c.header, c.fileSize); }), notExecutable);
    }
}

TEST(PeImageCheck, PeHeaders) {
    EXPECT_NO_THROW(checkPeHeader(peHeader()));
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    } patches[] = {
        {"signature NE", 0, 0x454E},
        {"signature with bytes after PE", 2, 1},
        {"machine i386", 4, 0x014C},
        {"machine ARM64", 4, 0xAA64},
        {"magic PE32", 24, 0x10B},
        {"no executable-image flag", 22, 0x0020},
        {"a DLL", 22, 0x2022},
    };
    for (const auto& p : patches) {
        auto header = peHeader();
        put16(header, p.at, p.value);
        EXPECT_EQ(errorOf([&] { checkPeHeader(header); }), notX64) << p.what;
    }
    EXPECT_EQ(errorOf([] { checkPeHeader(std::vector<std::uint8_t>(263, 0)); }), notX64);
}

TEST(PeImageCheck, FileVersionValues) {
    const ReleaseVersion tag{{1, 2, 3, 4}};
    const struct {
        std::u16string value;  // with its terminating NUL
        bool matches;
    } cases[] = {
        {std::u16string(u"1.2.3.4", 8), true},
        {std::u16string(u"v1.2.3.4", 9), true},
        {std::u16string(u"01.2.3.4", 9), true},
        {std::u16string(u"1.2.3.5", 8), false},
        {std::u16string(u"1.2.3", 6), false},
        {std::u16string(u"1.2.3.4 ", 9), false},
        {std::u16string(u"1, 2, 3, 4", 11), false},
        {std::u16string(u"", 1), false},
        {std::u16string(u"\xD800", 2), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileVersionMatches(c.value.data(), c.value.size(), tag), c.matches) << c.value.size();
    }
    EXPECT_FALSE(fileVersionMatches(nullptr, 0, tag));
    // The length counts the NUL: one unit less is read.
    const std::u16string noNul = u"1.2.3.45";
    EXPECT_TRUE(fileVersionMatches(noNul.data(), noNul.size(), tag));
}

}  // namespace
}  // namespace tavrin
