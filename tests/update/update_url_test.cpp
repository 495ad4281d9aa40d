// The allow-list every update request passes, and the headers per host.

#include "update/update_url.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "update/update_text.h"

namespace tavrin {
namespace {

constexpr const char* notApproved = "The update URL is not an approved GitHub HTTPS endpoint.";

std::string endpointText(const UpdateEndpoint& endpoint) {
    return wideToUtf8(endpoint.host) + " " + wideToUtf8(endpoint.path);
}

std::string checked(const char16_t* url) {
    try {
        return endpointText(checkUpdateUrl(url));
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(CheckUpdateUrl, ApprovedUrlsGiveHostAndPath) {
    const struct {
        const char16_t* url;
        const char* endpoint;
    } cases[] = {
        {u"https://api.github.com/repos/dorquell/tavrin/releases?per_page=100&page=1",
         "api.github.com /repos/dorquell/tavrin/releases?per_page=100&page=1"},
        {u"https://github.com/dorquell/tavrin/releases/download/v1.2.3.4/tavrin.exe",
         "github.com /dorquell/tavrin/releases/download/v1.2.3.4/tavrin.exe"},
        {u"https://objects.githubusercontent.com/x/y?sig=1#part", "objects.githubusercontent.com /x/y?sig=1#part"},
        {u"https://release-assets.githubusercontent.com/a", "release-assets.githubusercontent.com /a"},
        {u"HTTPS://API.GITHUB.COM/Path", "api.github.com /Path"},  // the host is lowered, the path kept
        {u"https://GitHub.com:443/x", "github.com /x"},
        {u"https://github.com", "github.com /"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checked(c.url), c.endpoint);
    }
}

TEST(CheckUpdateUrl, EverythingElseIsRefusedBeforeAnyRequest) {
    const char16_t* cases[] = {
        u"http://github.com/dorquell/tavrin",          // not https
        u"https://github.com:8443/dorquell/tavrin",    // another port
        u"https://github.com:80/x",
        u"https://user@github.com/x",                  // user information
        u"https://user:secret@github.com/x",
        u"https://:secret@github.com/x",
        u"https://example.com/x",                      // a host outside the four
        u"https://github.com.example.com/x",
        u"https://www.github.com/x",
        u"https://githubusercontent.com/x",
    };
    for (const char16_t* url : cases) {
        try {
            checkUpdateUrl(url);
            ADD_FAILURE() << wideToUtf8(url);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), notApproved) << wideToUtf8(url);
        }
    }
}

TEST(CheckUpdateUrl, AUrlThatCannotBeSplitFailsInTheSplit) {
    for (const char16_t* url : {u"/dorquell/tavrin/releases", u"github.com/x", u"ftp://github.com/x", u""}) {
        try {
            checkUpdateUrl(url);
            ADD_FAILURE() << wideToUtf8(url);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Invalid GitHub URL (Windows ", 0), 0u) << error.what();
        }
    }
}

TEST(CheckUpdateUrl, TheApprovalLooksAtEverySplitPart) {
    CrackedUrl parts;
    parts.scheme = UrlScheme::Https;
    parts.port = 443;
    parts.host = u"GITHUB.com";
    EXPECT_EQ(endpointText(approveUpdateEndpoint(parts)), "github.com /");
    // Non-ASCII letters are not folded: only A to Z are lowered.
    parts.host = u"github.\u0130om";
    EXPECT_THROW(approveUpdateEndpoint(parts), std::runtime_error);
    parts.host = u"github.com";
    parts.scheme = UrlScheme::Other;
    EXPECT_THROW(approveUpdateEndpoint(parts), std::runtime_error);
    parts.scheme = UrlScheme::Https;
    parts.password = u"x";
    EXPECT_THROW(approveUpdateEndpoint(parts), std::runtime_error);
}

TEST(UpdateRequestHeaders, TheApiHostGetsItsMediaTypeAndVersion) {
    EXPECT_EQ(updateRequestHeaders(u"api.github.com"),
              u"Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28\r\n");
    for (const char16_t* host :
         {u"github.com", u"objects.githubusercontent.com", u"release-assets.githubusercontent.com"}) {
        EXPECT_EQ(updateRequestHeaders(host), u"Accept: application/octet-stream\r\n");
    }
}

}  // namespace
}  // namespace tavrin
