#include "update/release_query.h"

#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/json_numbers.h"
#include "update/release_service.h"
#include "update/update_errors.h"

namespace tavrin {
namespace {

using nlohmann::json;

constexpr std::uint64_t minimumExecutableSize = 1024;
constexpr std::uint64_t maximumExecutableSize = 268435456;  // 256 MiB

// The member of an entry, or null when absent. An entry that is not an
// object fails with the library's own error, as reading it does.
const json* findMember(const json& entry, const char* name) {
    if (!entry.is_object()) (void)entry.at(name);
    const auto it = entry.find(name);
    return it == entry.end() ? nullptr : &*it;
}

std::string readJsonString(const json& entry, const char* name) {
    const json* member = findMember(entry, name);
    return member != nullptr && member->is_string() ? member->get<std::string>() : std::string();
}

bool readJsonBool(const json& entry, const char* name) {
    const json* member = findMember(entry, name);
    return member != nullptr && member->get<bool>();
}

// 0 when absent, and also for a number that is no size (a fraction, a
// negative, or beyond 64 bits): the size rule then refuses it as it refuses
// any size out of its range. A member that is not a number fails with the
// library's type error.
std::uint64_t readJsonSize(const json& entry, const char* name) {
    const json* member = findMember(entry, name);
    if (member == nullptr) return 0;
    requireJsonNumber(*member);
    return jsonWholeNumber<std::uint64_t>(*member).value_or(0);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string pageUrlPrefix() {
    return "https://" + std::string(releasePageHostText) + std::string(projectPath);
}

Release readRelease(const json& entry, const ReleaseVersion& version) {
    Release release;
    release.version = version;
    release.tag = readJsonString(entry, "tag_name");
    release.name = readJsonString(entry, "name");
    if (release.name.empty()) release.name = release.tag;
    release.body = readJsonString(entry, "body");
    release.publishedAt = readJsonString(entry, "published_at");
    if (const json* author = findMember(entry, "author"); author != nullptr && author->is_object()) {
        release.author = readJsonString(*author, "login");
    }
    release.prerelease = readJsonBool(entry, "prerelease");
    release.htmlUrl = readJsonString(entry, "html_url");
    if (!startsWith(release.htmlUrl, pageUrlPrefix() + "/releases/tag/")) {
        throw std::runtime_error("Unexpected official release page URL.");
    }
    if (const json* assets = findMember(entry, "assets"); assets != nullptr && assets->is_array()) {
        for (const json& asset : *assets) {
            ReleaseAsset item;
            item.name = readJsonString(asset, "name");
            item.browserDownloadUrl = readJsonString(asset, "browser_download_url");
            item.size = readJsonSize(asset, "size");
            if (item.name == "tavrin.exe" && readJsonString(asset, "state") == "uploaded") {
                release.downloadUrl = item.browserDownloadUrl;
                release.digest = readJsonString(asset, "digest");
                release.size = item.size;
            }
            release.assets.push_back(std::move(item));
        }
    }
    release.assetFault = releaseAssetFault(release);
    return release;
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

Release findReleaseOnPages(const ReleasePageFetcher& fetchPage) {
    std::optional<Release> best;
    bool lastPageFull = false;
    for (int page = 1; page <= releasePageCount; ++page) {
        const json list = json::parse(fetchPage(releasePageUrl(page)));
        if (!list.is_array()) throw std::runtime_error("Invalid GitHub releases response.");
        for (const json& entry : list) {
            if (readJsonBool(entry, "draft")) continue;
            const auto version = parseReleaseVersion(readJsonString(entry, "tag_name"));
            if (!version) continue;
            if (best && !(*version > best->version)) continue;
            best = readRelease(entry, *version);
        }
        lastPageFull = list.size() > 99;
        if (!lastPageFull) break;
    }
    if (lastPageFull) throw std::runtime_error("Release history exceeds the updater's pagination limit.");
    if (!best) throw std::runtime_error("No published release with a recognized version was found.");
    return *best;
}

}  // namespace

std::u16string releasePageUrl(int page) {
    const std::string url = "https://" + std::string(releaseApiHostText) + "/repos" + std::string(projectPath) +
                            "/releases?per_page=100&page=" + std::to_string(page);
    return std::u16string(url.begin(), url.end());
}

std::string releaseAssetFault(const Release& release) {
    if (release.downloadUrl.empty()) return "This release has no uploaded tavrin.exe asset.";
    const std::string downloadPrefix = pageUrlPrefix() + "/releases/download/" + release.tag + "/";
    if (!startsWith(release.downloadUrl, downloadPrefix) || !endsWith(release.downloadUrl, "/tavrin.exe")) {
        return "The executable download URL does not match this official release.";
    }
    if (release.size < minimumExecutableSize || release.size > maximumExecutableSize) {
        return "The executable asset size is invalid.";
    }
    const std::string_view digest = release.digest;
    bool digestValid = digest.size() == 71 && startsWith(digest, "sha256:");
    for (std::size_t i = 7; digestValid && i < digest.size(); ++i) digestValid = isLowerHex(digest[i]);
    if (!digestValid) return "GitHub did not publish a valid SHA-256 digest for this executable.";
    return {};
}

Release findReleaseWith(const ReleasePageFetcher& fetchPage) {
    return withJsonErrorsAsRuntime([&] { return findReleaseOnPages(fetchPage); });
}

}  // namespace tavrin
