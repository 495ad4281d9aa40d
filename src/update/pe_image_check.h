#pragma once
// The checks a downloaded executable passes before it may replace the
// running one: a DOS header that points at a PE header inside the file, and
// a PE32+ x64 executable image that is not a DLL; and the matching of its
// FileVersion texts with the release tag.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "update/release_version.h"

namespace tavrin {

inline constexpr std::size_t dosHeaderSize = 64;
inline constexpr std::size_t peHeaderReadSize = 264;  // signature, file header, 64-bit optional header

// The first 64 bytes: "MZ", and a PE header offset of at least 64 whose
// header fits in the file. Returns that offset; throws "The download is not a
// Windows executable." otherwise.
std::uint32_t checkDosHeader(std::span<const std::uint8_t> header, std::uint64_t fileSize);

// The 264 bytes at the PE header: "PE\0\0", machine x64, magic PE32+, the
// executable-image flag and not the DLL flag; throws "The download is not a
// native Windows x64 executable." otherwise.
void checkPeHeader(std::span<const std::uint8_t> header);

// One FileVersion value as the version resource returns it, `length` counting
// the terminating NUL: true when it names exactly `expected`.
bool fileVersionMatches(const char16_t* value, std::size_t length, const ReleaseVersion& expected);

}  // namespace tavrin
