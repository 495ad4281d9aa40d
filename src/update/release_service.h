#pragma once
// The release service the updater talks to: its four approved hosts, the
// project's place on it and the version this build carries.

#include <array>
#include <string_view>

namespace tavrin {

// The REST API, the release pages (and the assets' "browser_download_url"
// links), and the two hosts asset downloads redirect to.
inline constexpr std::u16string_view releaseApiHost = u"api.github.com";
inline constexpr std::u16string_view releasePageHost = u"github.com";
inline constexpr std::array<std::u16string_view, 2> assetDownloadHosts = {
    u"objects.githubusercontent.com",
    u"release-assets.githubusercontent.com",
};
inline constexpr std::array<std::u16string_view, 4> approvedUpdateHosts = {
    releaseApiHost,
    releasePageHost,
    assetDownloadHosts[0],
    assetDownloadHosts[1],
};

// UTF-8 forms of the two hosts that appear inside URLs built or checked here.
inline constexpr std::string_view releaseApiHostText = "api.github.com";
inline constexpr std::string_view releasePageHostText = "github.com";

inline constexpr std::string_view projectPath = "/dorquell/tavrin";

// The built-in version, compared with the releases.
inline constexpr std::string_view installedVersion = TAVRIN_VERSION_TEXT;
inline constexpr std::u16string_view updateUserAgent = u"tavrin/" TAVRIN_VERSION_TEXT;

// "https://" + page host + "/dorquell/tavrin" and its release pages.
inline constexpr std::string_view projectPageUrl = "https://github.com/dorquell/tavrin";
inline constexpr std::string_view projectReleasesUrl = "https://github.com/dorquell/tavrin/releases";

}  // namespace tavrin
