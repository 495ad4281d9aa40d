#pragma once
// Four-part release versions a.b.c.d, read from tags and version texts.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin {

struct ReleaseVersion {
    std::array<std::uint32_t, 4> parts{};
    // Lexicographic, first part first: "newer" is greater.
    auto operator<=>(const ReleaseVersion&) const = default;
};

// "v.1.2.3.4", "v1.2.3.4" and "1.2.3.4" (leading zeros allowed) give the four
// numbers; anything else (a capital V, three or five parts, an empty part, a
// sign or space, a part past 32 bits) gives nothing. Never throws.
std::optional<ReleaseVersion> parseReleaseVersion(std::string_view text);

// True when the release is newer than this build's own version.
bool isNewerThanInstalled(const ReleaseVersion& version);

}  // namespace tavrin
