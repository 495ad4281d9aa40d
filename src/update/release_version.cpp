#include "update/release_version.h"

#include "update/release_service.h"

namespace tavrin {

std::optional<ReleaseVersion> parseReleaseVersion(std::string_view text) {
    if (text.substr(0, 2) == "v.") {
        text.remove_prefix(2);
    } else if (text.substr(0, 1) == "v") {
        text.remove_prefix(1);
    }
    ReleaseVersion version;
    for (std::size_t part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const std::string_view digits = text.substr(0, dot);
        if (digits.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        version.parts[part] = static_cast<std::uint32_t>(value);
        if (part < 3) {
            if (dot == std::string_view::npos) return std::nullopt;
            text.remove_prefix(dot + 1);
        } else if (dot != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return version;
}

bool isNewerThanInstalled(const ReleaseVersion& version) {
    const auto installed = parseReleaseVersion(installedVersion);
    return installed && version > *installed;
}

}  // namespace tavrin
