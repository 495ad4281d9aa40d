#pragma once
// The newest published release with a recognised four-part version, read
// page by page from the release service's REST API.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/release_version.h"

namespace tavrin {

struct ReleaseAsset {
    std::string name;
    std::string browserDownloadUrl;
    std::uint64_t size = 0;
};

// One published release; texts are UTF-8 as the service sent them.
struct Release {
    ReleaseVersion version;
    std::string tag;
    std::string name;  // the tag when the service gave none
    std::string body;  // the release notes
    std::string publishedAt;
    std::string author;
    std::string htmlUrl;
    std::string downloadUrl;  // of the chosen "tavrin.exe" asset
    std::string digest;
    std::string assetFault;  // the first asset rule that failed, or empty
    std::vector<ReleaseAsset> assets;
    std::uint64_t size = 0;
    bool prerelease = false;
};

inline constexpr std::uint64_t releasePageLimit = 16777216;  // 16 MiB per page
inline constexpr int releasePageCount = 10;

// Fetches one page of the release list (its body); throws on failure.
using ReleasePageFetcher = std::function<std::string(const std::u16string& url)>;

// The URL of page `page` (1 to 10) of the release list.
std::u16string releasePageUrl(int page);

// The query over any page source. Throws "Invalid GitHub releases response.",
// "Unexpected official release page URL.", "Release history exceeds the
// updater's pagination limit.", "No published release with a recognized
// version was found.", and the JSON library's errors as runtime errors with
// the library's own text. Asset problems only set `assetFault`.
Release findReleaseWith(const ReleasePageFetcher& fetchPage);

// The query against the release service (Windows build only).
Release findRelease(const std::atomic<bool>& cancel);

// The asset rules in their order, on a release whose asset fields are set:
// the text of the first that fails, or empty.
std::string releaseAssetFault(const Release& release);

}  // namespace tavrin
