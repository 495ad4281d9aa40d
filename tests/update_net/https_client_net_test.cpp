// The HTTPS client and the release query through WinHTTP against the scripted
// server: certificates, redirects, limits, statuses and the service's JSON.

#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "update/https_client.h"
#include "update/release_query.h"
#include "update/update_text.h"
#include "update_net/update_net_support.h"

namespace tavrin {
namespace {

using namespace nettest;
using nlohmann::json;

const std::string assetPath = "/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe";
const std::u16string assetUrl = u"https://github.com/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe";

struct Fetch {
    std::string body;
    std::string error;
};

Fetch fetch(const std::u16string& url, std::uint64_t limit = 1 << 20, const HttpsLimits& limits = {}) {
    std::atomic<bool> cancel{false};
    Fetch result;
    try {
        httpsGet(url, cancel, limit,
                 [&](const std::uint8_t* data, std::uint32_t size) {
                     result.body.append(reinterpret_cast<const char*>(data), size);
                 },
                 limits);
    } catch (const std::runtime_error& error) {
        result.error = error.what();
    }
    return result;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(HttpsOverWinHttp, ABodyWithThePerHostHeadersAndRedirectsFollowedByHand) {
    serve({{"routes",
            {{"github.com " + assetPath, redirect("https://objects.githubusercontent.com/blob?sig=1")},
             {"objects.githubusercontent.com /blob?sig=1", textResponse(200, "MZ body")}}}});
    const Fetch result = fetch(assetUrl);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.body, "MZ body");
    EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                  "github.com " + assetPath + " accept=application/octet-stream",
                                  "objects.githubusercontent.com /blob?sig=1 accept=application/octet-stream"}));

    serve({{"routes", {{"api.github.com /repos", textResponse(200, "[]")}}}});
    EXPECT_EQ(fetch(u"https://API.github.com/repos").body, "[]");
    EXPECT_EQ(requestLines(), (std::vector<std::string>{"api.github.com /repos accept=application/vnd.github+json"}));
}

TEST(HttpsOverWinHttp, ACertificateForAnotherNameIsRefused) {
    serve({{"certificate", "other"}, {"routes", {{"github.com " + assetPath, textResponse(200, "x")}}}});
    const Fetch result = fetch(assetUrl);
    EXPECT_TRUE(startsWith(result.error, "GitHub HTTPS request failed (Windows ") ||
                startsWith(result.error, "GitHub HTTPS response failed (Windows "))
        << result.error;
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(requests().empty());
}

TEST(HttpsOverWinHttp, ARedirectLoopEndsAfterEightRequests) {
    serve({{"routes", {{"github.com /loop", redirect("https://github.com/loop", 307)}}}});
    const Fetch result = fetch(u"https://github.com/loop");
    EXPECT_EQ(result.error, "GitHub returned too many download redirects.");
    EXPECT_EQ(requests(), std::vector<std::string>(8, "github.com /loop"));
}

TEST(HttpsOverWinHttp, RedirectsOutsideTheApprovedEndpointsReachNobody) {
    for (const char* target : {"https://other.test/x", "http://github.com/x", "https://github.com:8443/x",
                               "https://user:pw@github.com/x", "https://user@objects.githubusercontent.com/x"}) {
        serve({{"routes",
                {{"github.com " + assetPath, redirect(target)},
                 {"github.com /x", textResponse(200, "never")},
                 {"other.test /x", textResponse(200, "never")}}}});
        const Fetch result = fetch(assetUrl);
        EXPECT_EQ(result.error, "The update URL is not an approved GitHub HTTPS endpoint.") << target;
        EXPECT_EQ(requests(), (std::vector<std::string>{"github.com " + assetPath})) << target;
    }
    serve({{"routes", {{"github.com " + assetPath, redirect("/relative")}}}});
    EXPECT_TRUE(startsWith(fetch(assetUrl).error, "Invalid GitHub URL (Windows ")) << fetch(assetUrl).error;
}

TEST(HttpsOverWinHttp, StatusesAndLimits) {
    const struct {
        int status;
        const char* error;
    } cases[] = {
        {403, "GitHub refused the request or its public API rate limit was reached. Please try again later."},
        {429, "GitHub refused the request or its public API rate limit was reached. Please try again later."},
        {404, "GitHub returned HTTP 404."},
        {500, "GitHub returned HTTP 500."},
    };
    for (const auto& c : cases) {
        serve({{"routes", {{"github.com " + assetPath, textResponse(c.status, "body")}}}});
        EXPECT_EQ(fetch(assetUrl).error, c.error) << c.status;
    }

    serve({{"routes", {{"github.com " + assetPath, textResponse(200, std::string(100000, 'a'))}}}});
    EXPECT_EQ(fetch(assetUrl, 100000).body.size(), 100000u);
    const Fetch over = fetch(assetUrl, 99999);
    EXPECT_EQ(over.error, "GitHub response exceeds the permitted size.");
    EXPECT_LT(over.body.size(), 99999u);
}

TEST(HttpsOverWinHttp, ASlowBodyPastTheDeadline) {
    // 256 KiB arriving 16 KiB every quarter second: each 64 KiB read takes
    // about a second, and the check between reads ends it after 1.5 s.
    json slow = textResponse(200, std::string(256 * 1024, 's'));
    slow["chunk"] = 16 * 1024;
    slow["delay"] = 0.25;
    serve({{"routes", {{"github.com " + assetPath, slow}}}});
    HttpsLimits limits;
    limits.readDeadline = std::chrono::milliseconds(1500);
    const Fetch result = fetch(assetUrl, 1 << 20, limits);
    EXPECT_EQ(result.error, "GitHub download timed out.");
    EXPECT_GT(result.body.size(), 0u);
    EXPECT_LT(result.body.size(), 256u * 1024);
}

json releaseEntry(const std::string& tag) {
    const std::string page = "https://github.com/dorquell/tavrin/releases";
    return {{"tag_name", tag},
            {"name", tag},
            {"html_url", page + "/tag/" + tag},
            {"assets",
             json::array({{{"name", "tavrin.exe"},
                           {"state", "uploaded"},
                           {"size", 4096},
                           {"digest", "sha256:" + std::string(64, 'e')},
                           {"browser_download_url", page + "/download/" + tag + "/tavrin.exe"}}})}};
}

std::string releasesPath(int page) {
    return "/repos/dorquell/tavrin/releases?per_page=100&page=" + std::to_string(page);
}

std::string queryError() {
    std::atomic<bool> cancel{false};
    try {
        findRelease(cancel);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ReleaseQueryOverWinHttp, PagesUntilAShortOne) {
    json full = json::array();
    for (int i = 0; i < 100; ++i) full.push_back(releaseEntry("1.0.0." + std::to_string(i)));
    serve({{"routes",
            {{"api.github.com " + releasesPath(1), textResponse(200, full.dump())},
             {"api.github.com " + releasesPath(2), textResponse(200, json::array({releaseEntry("v2.0.0.0")}).dump())}}}});
    std::atomic<bool> cancel{false};
    const Release release = findRelease(cancel);
    EXPECT_EQ(release.tag, "v2.0.0.0");
    EXPECT_EQ(release.assetFault, "");
    EXPECT_EQ(requests(), (std::vector<std::string>{"api.github.com " + releasesPath(1),
                                                    "api.github.com " + releasesPath(2)}));
}

TEST(ReleaseQueryOverWinHttp, MalformedAndNonArrayResponses) {
    serve({{"routes", {{"api.github.com " + releasesPath(1), textResponse(200, "[{\"tag_name\": ")}}}});
    EXPECT_TRUE(startsWith(queryError(), "[json.exception.parse_error.101] ")) << queryError();
    serve({{"routes", {{"api.github.com " + releasesPath(1), textResponse(200, "{\"message\": \"Not Found\"}")}}}});
    EXPECT_EQ(queryError(), "Invalid GitHub releases response.");
    serve({{"routes", {{"api.github.com " + releasesPath(1), textResponse(429, "slow down")}}}});
    EXPECT_EQ(queryError(),
              "GitHub refused the request or its public API rate limit was reached. Please try again later.");
}

}  // namespace
}  // namespace tavrin
