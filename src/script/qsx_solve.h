#pragma once
// The console's SOLVE table: for each puzzle child script of the game, the
// address that solves it and the FNV-1a digest of the script version that
// address belongs to. The names and targets are fixed; the digests describe
// the game's own files and are read as data (see qsxSolveTable).

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// The file beside the executable that lists the digests, one "name digest"
// pair a line (digest in hexadecimal, '#' starts a comment).
inline constexpr std::string_view qsxSolveDigestFileName = "qsx-solve-digests.txt";

// 32-bit FNV-1a over all bytes.
std::uint32_t fnv1a32(std::span<const std::uint8_t> bytes);

// The digests listed in a digest file's text, by lower-cased script name.
// Malformed lines are skipped.
std::map<std::string, std::uint32_t> parseQsxSolveDigests(std::string_view text);

}  // namespace tavrin
