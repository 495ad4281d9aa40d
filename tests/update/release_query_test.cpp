// The release query over scripted pages: selection, paging, the asset rules,
// field reading and the errors of the service's JSON.

#include "update/release_query.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/thrown_message.h"

#include "release_fixtures.h"
#include "update/update_text.h"

namespace tavrin {
namespace {

using nlohmann::json;
using testing::releaseEntry;
using testing::validDigest;

struct ReleaseQueryTest : ::testing::Test {
    std::vector<json> pages;  // page n is pages[n - 1]; missing pages are empty arrays
    std::vector<std::string> fetched;

    Release query() {
        return findReleaseWith([this](const std::u16string& url) {
            fetched.push_back(wideToUtf8(url));
            const std::size_t page = fetched.size();
            return page <= pages.size() ? pages[page - 1].dump() : std::string("[]");
        });
    }
    std::string failure() {
        return testing::errorOf([&] { query(); });
    }
};

TEST_F(ReleaseQueryTest, TheNewestRecognisedReleaseWithAllItsFields) {
    json older = releaseEntry("v1.0.20261120.6");
    json newest = releaseEntry("v.2.0.0.1", 5000);
    newest["body"] = "## Changes\n- faster";
    newest["assets"].insert(newest["assets"].begin(),
                            json{{"name", "notes.txt"}, {"browser_download_url", "https://x/notes.txt"}, {"size", 12}});
    pages = {json::array({older, newest, releaseEntry("2.0.0.0")})};
    const Release release = query();
    EXPECT_EQ(fetched, (std::vector<std::string>{
                           "https://api.github.com/repos/dorquell/tavrin/releases?per_page=100&page=1"}));
    EXPECT_EQ(release.version, (ReleaseVersion{{2, 0, 0, 1}}));
    EXPECT_EQ(release.tag, "v.2.0.0.1");
    EXPECT_EQ(release.name, "tavrin v.2.0.0.1");
    EXPECT_EQ(release.body, "## Changes\n- faster");
    EXPECT_EQ(release.publishedAt, "2026-11-21T10:00:00Z");
    EXPECT_EQ(release.author, "builder");
    EXPECT_EQ(release.htmlUrl, "https://github.com/dorquell/tavrin/releases/tag/v.2.0.0.1");
    EXPECT_EQ(release.downloadUrl, "https://github.com/dorquell/tavrin/releases/download/v.2.0.0.1/tavrin.exe");
    EXPECT_EQ(release.digest, validDigest);
    EXPECT_EQ(release.size, 5000u);
    EXPECT_FALSE(release.prerelease);
    EXPECT_EQ(release.assetFault, "");
    ASSERT_EQ(release.assets.size(), 2u);
    EXPECT_EQ(release.assets[0].name, "notes.txt");
    EXPECT_EQ(release.assets[0].browserDownloadUrl, "https://x/notes.txt");
    EXPECT_EQ(release.assets[0].size, 12u);
    EXPECT_EQ(release.assets[1].name, "tavrin.exe");
}

TEST_F(ReleaseQueryTest, DraftsAndUnparsableTagsAreIgnoredPreReleasesTakePart) {
    json draft = releaseEntry("9.0.0.0");
    draft["draft"] = true;
    json pre = releaseEntry("3.0.0.0");
    pre["prerelease"] = true;
    pages = {json::array({draft, releaseEntry("V9.0.0.0"), releaseEntry("9.0.0"), pre, releaseEntry("2.0.0.0")})};
    const Release release = query();
    EXPECT_EQ(release.tag, "3.0.0.0");
    EXPECT_TRUE(release.prerelease);

    pages = {json::array({draft, releaseEntry("latest"), releaseEntry("")})};
    fetched.clear();
    EXPECT_EQ(failure(), "No published release with a recognized version was found.");
    pages = {json::array()};
    fetched.clear();
    EXPECT_EQ(failure(), "No published release with a recognized version was found.");
}

TEST_F(ReleaseQueryTest, AmongEqualVersionsTheFirstMetWinsAcrossPages) {
    json first = releaseEntry("v2.0.0.0");
    first["name"] = "first";
    json second = releaseEntry("2.0.0.0");
    second["name"] = "second";
    json full = json::array();
    for (int i = 0; i < 99; ++i) full.push_back(releaseEntry("1.0.0." + std::to_string(i)));
    full.push_back(first);
    pages = {full, json::array({second})};
    const Release release = query();
    EXPECT_EQ(release.name, "first");
    EXPECT_EQ(fetched.size(), 2u);
}

TEST_F(ReleaseQueryTest, PagingStopsAtAPageOfFewerThan100AndFailsAfterTenFullPages) {
    const auto pageOf = [](std::size_t count, int base) {
        json page = json::array();
        for (std::size_t i = 0; i < count; ++i) page.push_back(releaseEntry(std::to_string(base) + ".0.0." + std::to_string(i)));
        return page;
    };
    pages = {pageOf(100, 1), pageOf(99, 2), pageOf(100, 3)};
    EXPECT_EQ(query().tag, "2.0.0.98");
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fetched[1], "https://api.github.com/repos/dorquell/tavrin/releases?per_page=100&page=2");

    pages.clear();
    for (int page = 1; page <= 10; ++page) pages.push_back(pageOf(100, page));
    fetched.clear();
    EXPECT_EQ(failure(), "Release history exceeds the updater's pagination limit.");
    EXPECT_EQ(fetched.size(), 10u);
    EXPECT_EQ(fetched.back(), "https://api.github.com/repos/dorquell/tavrin/releases?per_page=100&page=10");

    // The first short page ends the paging.
    pages = {pageOf(100, 1), pageOf(3, 2)};
    fetched.clear();
    EXPECT_EQ(query().tag, "2.0.0.2");
}

TEST_F(ReleaseQueryTest, AReleasePageOutsideTheProjectFailsOnlyForACandidate) {
    json foreign = releaseEntry("5.0.0.0");
    foreign["html_url"] = "https://github.com/someone/tavrin/releases/tag/5.0.0.0";
    pages = {json::array({releaseEntry("4.0.0.0"), foreign})};
    EXPECT_EQ(failure(), "Unexpected official release page URL.");

    json olderForeign = releaseEntry("3.0.0.0");
    olderForeign["html_url"] = "http://github.com/dorquell/tavrin/releases/tag/3.0.0.0";
    pages = {json::array({releaseEntry("4.0.0.0"), olderForeign})};
    fetched.clear();
    EXPECT_EQ(query().tag, "4.0.0.0");
}

TEST_F(ReleaseQueryTest, AssetRulesInTheirOrder) {
    const auto withAsset = [](const std::function<void(json&)>& change) {
        json entry = releaseEntry("2.0.0.0");
        change(entry["assets"][0]);
        return entry;
    };
    const struct {
        json entry;
        const char* fault;
    } cases[] = {
        {withAsset([](json&) {}), ""},
        {withAsset([](json& a) { a["size"] = 1024; }), ""},
        {withAsset([](json& a) { a["size"] = 268435456; }), ""},
        {withAsset([](json& a) { a["size"] = 1023; }), "The executable asset size is invalid."},
        {withAsset([](json& a) { a["size"] = 268435457; }), "The executable asset size is invalid."},
        {withAsset([](json& a) { a.erase("size"); }), "The executable asset size is invalid."},
        {withAsset([](json& a) { a["state"] = "starter"; }), "This release has no uploaded tavrin.exe asset."},
        {withAsset([](json& a) { a["name"] = "Tavrin.exe"; }), "This release has no uploaded tavrin.exe asset."},
        {withAsset([](json& a) { a["browser_download_url"] = ""; }), "This release has no uploaded tavrin.exe asset."},
        {withAsset([](json& a) { a["browser_download_url"] = "https://github.com/dorquell/tavrin/releases/download/2.0.0.0/extra/dir/tavrin.exe"; }), ""},
        {withAsset([](json& a) { a["browser_download_url"] = "https://github.com/dorquell/tavrin/releases/download/1.0.0.0/tavrin.exe"; }),
         "The executable download URL does not match this official release."},
        {withAsset([](json& a) { a["browser_download_url"] = "https://github.com/dorquell/tavrin/releases/download/2.0.0.0/tavrin.exe.zip"; }),
         "The executable download URL does not match this official release."},
        {withAsset([](json& a) { a["browser_download_url"] = "https://objects.githubusercontent.com/dorquell/tavrin/releases/download/2.0.0.0/tavrin.exe"; }),
         "The executable download URL does not match this official release."},
        {withAsset([](json& a) { a["digest"] = "sha256:" + std::string(64, 'A'); }),
         "GitHub did not publish a valid SHA-256 digest for this executable."},
        {withAsset([](json& a) { a["digest"] = "sha256:" + std::string(63, 'a'); }),
         "GitHub did not publish a valid SHA-256 digest for this executable."},
        {withAsset([](json& a) { a["digest"] = "sha512:" + std::string(64, 'a'); }),
         "GitHub did not publish a valid SHA-256 digest for this executable."},
        {withAsset([](json& a) { a["digest"] = "sha256:" + std::string(63, 'a') + "g"; }),
         "GitHub did not publish a valid SHA-256 digest for this executable."},
        {withAsset([](json& a) { a.erase("digest"); }),
         "GitHub did not publish a valid SHA-256 digest for this executable."},
        // The first failing rule wins: no asset and a bad digest give the asset text.
        {withAsset([](json& a) { a["state"] = "new"; a["digest"] = "x"; }), "This release has no uploaded tavrin.exe asset."},
        {withAsset([](json& a) { a["size"] = 1; a["digest"] = "x"; }), "The executable asset size is invalid."},
    };
    for (const auto& c : cases) {
        pages = {json::array({c.entry})};
        fetched.clear();
        EXPECT_EQ(query().assetFault, c.fault) << c.entry["assets"].dump();
    }
}

TEST_F(ReleaseQueryTest, ASizeThatIsNoWholeSixtyFourBitNumberIsAnInvalidSize) {
    // The page's own text, so that the number reaches the parser as the
    // service wrote it: an exponent, a fraction or a sign the JSON value
    // built here could not keep.
    const auto queryWithSize = [](const std::string& size) {
        std::string text = json::array({releaseEntry("2.0.0.0", 777777)}).dump();
        const std::string written = "\"size\":777777";
        const std::size_t at = text.find(written);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, written.size(), "\"size\":" + size);
        return findReleaseWith([&](const std::u16string&) { return text; });
    };
    for (const char* size : {"4E096", "-1e30", "2048.7", "18446744073709551616", "-1", "1e-5", "-0.5"}) {
        const Release release = queryWithSize(size);
        EXPECT_EQ(release.assetFault, "The executable asset size is invalid.") << size;
        EXPECT_EQ(release.size, 0u) << size;
        ASSERT_EQ(release.assets.size(), 1u);
        EXPECT_EQ(release.assets[0].size, 0u) << size;
    }
    for (const char* size : {"4096", "4096.0", "4.096e3", "409600e-2"}) {
        const Release release = queryWithSize(size);
        EXPECT_EQ(release.assetFault, "") << size;
        EXPECT_EQ(release.size, 4096u) << size;
    }
}

TEST_F(ReleaseQueryTest, ALaterMatchingAssetReplacesAnEarlierOne) {
    json entry = releaseEntry("2.0.0.0", 2000);
    json second = entry["assets"][0];
    second["size"] = 3000;
    second["digest"] = "sha256:" + std::string(64, 'b');
    entry["assets"].push_back(second);
    pages = {json::array({entry})};
    const Release release = query();
    EXPECT_EQ(release.size, 3000u);
    EXPECT_EQ(release.digest, "sha256:" + std::string(64, 'b'));
    EXPECT_EQ(release.assets.size(), 2u);
}

TEST_F(ReleaseQueryTest, FieldReadingRules) {
    json entry = releaseEntry("2.0.0.0");
    entry["name"] = "";
    entry["author"] = "builder";      // not an object
    entry["body"] = nullptr;          // a text of another type reads as empty
    entry["published_at"] = 20261121;
    entry.erase("prerelease");
    entry.erase("draft");
    pages = {json::array({entry})};
    const Release release = query();
    EXPECT_EQ(release.name, "2.0.0.0");
    EXPECT_EQ(release.author, "");
    EXPECT_EQ(release.body, "");
    EXPECT_EQ(release.publishedAt, "");
    EXPECT_FALSE(release.prerelease);

    entry = releaseEntry("2.0.0.0");
    entry["assets"] = "none";  // not an array: no assets
    pages = {json::array({entry})};
    fetched.clear();
    EXPECT_EQ(query().assetFault, "This release has no uploaded tavrin.exe asset.");
}

TEST_F(ReleaseQueryTest, TheServicesJsonErrorsCarryTheLibrarysText) {
    const auto failureFor = [this](const std::string& pageText) {
        try {
            findReleaseWith([&](const std::u16string&) { return pageText; });
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(failureFor("{\"message\": \"Not Found\"}"), "Invalid GitHub releases response.");
    EXPECT_EQ(failureFor("\"text\""), "Invalid GitHub releases response.");
    EXPECT_EQ(failureFor("[1,").rfind("[json.exception.parse_error.101] ", 0), 0u);
    EXPECT_EQ(failureFor("").rfind("[json.exception.parse_error.101] ", 0), 0u);
    EXPECT_EQ(failureFor("[\"\xff\"]").rfind("[json.exception.parse_error.101] ", 0), 0u);

    json prerelease = releaseEntry("2.0.0.0");
    prerelease["prerelease"] = "yes";
    EXPECT_EQ(failureFor(json::array({prerelease}).dump()),
              "[json.exception.type_error.302] type must be boolean, but is string");
    json draft = releaseEntry("2.0.0.0");
    draft["draft"] = nullptr;
    EXPECT_EQ(failureFor(json::array({draft}).dump()),
              "[json.exception.type_error.302] type must be boolean, but is null");
    json size = releaseEntry("2.0.0.0");
    size["assets"][0]["size"] = "4096";
    EXPECT_EQ(failureFor(json::array({size}).dump()),
              "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(failureFor("[42]"), "[json.exception.type_error.304] cannot use at() with number");
    json asset = releaseEntry("2.0.0.0");
    asset["assets"].push_back("tavrin.exe");
    EXPECT_EQ(failureFor(json::array({asset}).dump()), "[json.exception.type_error.304] cannot use at() with string");
}

TEST_F(ReleaseQueryTest, ATransportFailureEndsTheQuery) {
    pages = {json::array({releaseEntry("2.0.0.0")})};
    try {
        findReleaseWith([](const std::u16string&) -> std::string { throw std::runtime_error("Update cancelled."); });
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Update cancelled.");
    }
}

}  // namespace
}  // namespace tavrin
