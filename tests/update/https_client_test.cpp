// The HTTPS client's flow over a scripted transport: redirects, statuses,
// the byte limit, cancellation, the read deadline and every failing step.

#include "update/https_client.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/thrown_message.h"

#include "fake_https_transport.h"

namespace tavrin {
namespace {

using testing::body;
using testing::FakeHttpsTransport;
using testing::redirectTo;
using testing::ScriptedResponse;

constexpr const char16_t* apiUrl = u"https://api.github.com/repos/dorquell/tavrin/releases?per_page=100&page=1";
constexpr const char16_t* assetUrl = u"https://github.com/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe";

struct HttpsGetTest : ::testing::Test {
    FakeHttpsTransport transport;
    std::atomic<bool> cancel{false};
    std::string received;
    std::vector<std::size_t> chunkSizes;

    void get(const char16_t* url, std::uint64_t limit = 1 << 20, const HttpsLimits& limits = {}) {
        httpsGetWith(transport, url, cancel, limit, [&](const std::uint8_t* data, std::uint32_t size) {
            received.append(reinterpret_cast<const char*>(data), size);
            chunkSizes.push_back(size);
        }, limits);
    }
    // Runs get() and returns the error text ("" when it succeeded).
    std::string failure(const char16_t* url, std::uint64_t limit = 1 << 20, const HttpsLimits& limits = {}) {
        return testing::errorOf([&] { get(url, limit, limits); });
    }
    long countCalls(const std::string& prefix) const {
        return std::count_if(transport.calls.begin(), transport.calls.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
};

TEST_F(HttpsGetTest, OneRequestWithTheFixedSettingsDeliversTheBodyInOrder) {
    transport.responses = {body({"ab", "cde", "f"})};
    get(apiUrl);
    EXPECT_EQ(received, "abcdef");
    EXPECT_EQ(chunkSizes, (std::vector<std::size_t>{2, 3, 1}));
    EXPECT_EQ(transport.calls,
              (std::vector<std::string>{
                  "session tavrin/1.0.20261120.6", "timeouts 5000 5000 10000 10000",
                  "connect api.github.com", "open /repos/dorquell/tavrin/releases?per_page=100&page=1", "noredirect",
                  "send Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28\r\n", "receive",
                  "status", "read", "read", "read", "read", "close"}));
}

TEST_F(HttpsGetTest, RedirectsAreFollowedByHandWithTheHeadersOfEachHost) {
    transport.responses = {redirectTo(u"https://objects.githubusercontent.com/blob?sig=1", 301),
                           redirectTo(u"https://release-assets.githubusercontent.com/b", 303), body({"MZ"})};
    get(assetUrl);
    EXPECT_EQ(received, "MZ");
    EXPECT_EQ(transport.requests,
              (std::vector<std::string>{"github.com /dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe",
                                        "objects.githubusercontent.com /blob?sig=1",
                                        "release-assets.githubusercontent.com /b"}));
    EXPECT_EQ(countCalls("send Accept: application/octet-stream\r\n"), 3);
    EXPECT_EQ(countCalls("close"), 3);  // every attempt's request and connection
    EXPECT_EQ(countCalls("noredirect"), 3);
}

TEST_F(HttpsGetTest, SevenRedirectsPassAndTheEighthFailsWithoutANinthRequest) {
    for (const std::uint32_t status : {301u, 302u, 303u, 307u, 308u, 302u, 302u}) {
        transport.responses.push_back(redirectTo(u"https://github.com/next", status));
    }
    transport.responses.push_back(body({"ok"}));
    get(assetUrl);
    EXPECT_EQ(received, "ok");
    EXPECT_EQ(transport.requests.size(), 8u);

    transport = FakeHttpsTransport{};
    for (int i = 0; i < 9; ++i) transport.responses.push_back(redirectTo(u"https://github.com/next"));
    EXPECT_EQ(failure(assetUrl), "GitHub returned too many download redirects.");
    EXPECT_EQ(transport.requests.size(), 8u);
}

TEST_F(HttpsGetTest, StatusesOtherThan200) {
    const struct {
        std::uint32_t status;
        const char* text;
    } cases[] = {
        {403, "GitHub refused the request or its public API rate limit was reached. Please try again later."},
        {429, "GitHub refused the request or its public API rate limit was reached. Please try again later."},
        {404, "GitHub returned HTTP 404."},
        {500, "GitHub returned HTTP 500."},
        {204, "GitHub returned HTTP 204."},
        {304, "GitHub returned HTTP 304."},
        {300, "GitHub returned HTTP 300."},
    };
    for (const auto& c : cases) {
        transport = FakeHttpsTransport{};
        transport.responses = {ScriptedResponse{c.status, {}, HttpsTransport::Location::Absent, {"body"}}};
        EXPECT_EQ(failure(apiUrl), c.text) << c.status;
        EXPECT_EQ(countCalls("read"), 0) << c.status;
    }
    EXPECT_TRUE(received.empty());
}

TEST_F(HttpsGetTest, RedirectsToAnythingButAnApprovedHttpsHostStopBeforeTheRequest) {
    const char16_t* targets[] = {u"http://github.com/x", u"https://github.com:8443/x", u"https://me@github.com/x",
                                 u"https://evil.example/x"};
    for (const char16_t* target : targets) {
        transport = FakeHttpsTransport{};
        transport.responses = {redirectTo(target), body({"never"})};
        EXPECT_EQ(failure(assetUrl), "The update URL is not an approved GitHub HTTPS endpoint.");
        EXPECT_EQ(transport.requests.size(), 1u);
    }
    transport = FakeHttpsTransport{};
    transport.responses = {redirectTo(u"/relative/path")};
    EXPECT_EQ(failure(assetUrl).rfind("Invalid GitHub URL (Windows ", 0), 0u);
}

TEST_F(HttpsGetTest, ARedirectWithoutALocation) {
    transport.responses = {ScriptedResponse{302, {}, HttpsTransport::Location::Absent, {}}};
    EXPECT_EQ(failure(assetUrl), "GitHub returned an empty download redirect.");
    transport = FakeHttpsTransport{};
    transport.responses = {ScriptedResponse{307, {}, HttpsTransport::Location::Present, {}}};
    EXPECT_EQ(failure(assetUrl), "GitHub returned an empty download redirect.");
    transport = FakeHttpsTransport{};
    transport.responses = {redirectTo(u"https://github.com/x")};
    transport.failIn = "location";
    EXPECT_EQ(failure(assetUrl).rfind("Cannot read HTTPS response header (Windows 12002): ", 0), 0u);
}

TEST_F(HttpsGetTest, ABodyOfExactlyTheLimitPassesAndOneByteMoreFailsBeforeTheSink) {
    transport.responses = {body({"1234", "5678", "90"})};
    get(assetUrl, 10);
    EXPECT_EQ(received, "1234567890");

    transport = FakeHttpsTransport{};
    transport.responses = {body({"1234", "5678", "901"})};
    received.clear();
    chunkSizes.clear();
    EXPECT_EQ(failure(assetUrl, 10), "GitHub response exceeds the permitted size.");
    EXPECT_EQ(received, "12345678");  // the earlier chunks stay delivered, the last never reaches the sink
    EXPECT_EQ(chunkSizes.size(), 2u);

    transport = FakeHttpsTransport{};
    transport.responses = {body({"x"})};
    EXPECT_EQ(failure(assetUrl, 0), "GitHub response exceeds the permitted size.");
}

TEST_F(HttpsGetTest, ReadsUseOneBufferOfTheReadSize) {
    transport.responses = {body({std::string(70000, 'a')})};
    get(assetUrl);
    EXPECT_EQ(received.size(), 65536u);  // the transport never hands more than the buffer holds
}

TEST_F(HttpsGetTest, CancelIsSeenBeforeEachRequestAndEachRead) {
    cancel = true;
    EXPECT_EQ(failure(assetUrl), "Update cancelled.");
    EXPECT_TRUE(transport.requests.empty());

    // Cancelled while the first response is handled: no second request.
    cancel = false;
    struct CancelOnLocation : FakeHttpsTransport {
        std::atomic<bool>* flag = nullptr;
        Location queryLocation(std::u16string& value) override {
            *flag = true;
            return FakeHttpsTransport::queryLocation(value);
        }
    } redirecting;
    redirecting.flag = &cancel;
    redirecting.responses = {redirectTo(u"https://github.com/next"), body({"x"})};
    try {
        httpsGetWith(redirecting, assetUrl, cancel, 100, [](const std::uint8_t*, std::uint32_t) {});
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Update cancelled.");
    }
    EXPECT_EQ(redirecting.requests.size(), 1u);

    int reads = 0;
    cancel = false;
    transport = FakeHttpsTransport{};
    transport.responses = {body({"a", "b", "c", "d"})};
    transport.onRead = [&] {
        if (++reads == 2) cancel = true;  // set while the second chunk is read
    };
    received.clear();
    EXPECT_EQ(failure(assetUrl), "Update cancelled.");
    EXPECT_EQ(received, "ab");
    EXPECT_EQ(countCalls("read"), 2);
}

TEST_F(HttpsGetTest, TheDeadlineIsCheckedBetweenReadsAndCountsTheRedirects) {
    HttpsLimits limits;
    limits.readDeadline = std::chrono::seconds(10);
    transport.perRead = std::chrono::seconds(3);
    transport.responses = {body({"a", "b", "c", "d", "e"})};
    // The checks before the reads see 0, 3, 6 and 9 s and let them run; the
    // one before the fifth read sees 12 s.
    EXPECT_EQ(failure(assetUrl, 100, limits), "GitHub download timed out.");
    EXPECT_EQ(received, "abcd");

    // A slow but steady body: every read in time, the total past five minutes.
    transport = FakeHttpsTransport{};
    transport.perRead = std::chrono::seconds(61);
    transport.responses = {body({"1", "2", "3", "4", "5", "6", "7"})};
    received.clear();
    EXPECT_EQ(failure(assetUrl), "GitHub download timed out.");
    EXPECT_EQ(received, "12345");

    // Time spent on the redirect before the body counts too.
    struct SlowRedirect : FakeHttpsTransport {
        Location queryLocation(std::u16string& value) override {
            clock += std::chrono::seconds(11);
            return FakeHttpsTransport::queryLocation(value);
        }
    } slow;
    slow.responses = {redirectTo(u"https://github.com/next"), body({"late"})};
    std::string got;
    try {
        httpsGetWith(slow, assetUrl, cancel, 100, [&](const std::uint8_t*, std::uint32_t) { got = "delivered"; },
                     limits);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "GitHub download timed out.");
    }
    EXPECT_TRUE(got.empty());
}

TEST_F(HttpsGetTest, EachFailingSystemStepHasItsText) {
    const struct {
        const char* step;
        const char* text;
        bool suffix;
    } cases[] = {
        {"session", "Cannot create a Windows HTTPS handle.", false},
        {"timeouts", "Cannot set HTTPS timeouts", true},
        {"connect", "Cannot create a Windows HTTPS handle.", false},
        {"open", "Cannot create a Windows HTTPS handle.", false},
        {"noredirect", "Cannot restrict HTTPS redirects", true},
        {"send", "GitHub HTTPS request failed", true},
        {"receive", "GitHub HTTPS response failed", true},
        {"status", "Cannot read HTTPS status", true},
        {"read", "GitHub download failed", true},
    };
    for (const auto& c : cases) {
        transport = FakeHttpsTransport{};
        transport.responses = {body({"x"})};
        transport.failIn = c.step;
        const std::string text = failure(apiUrl);
        if (c.suffix) {
            EXPECT_EQ(text.rfind(std::string(c.text) + " (Windows 12002): ", 0), 0u) << c.step << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.step;
        }
        // A request opened before the failure is closed again.
        if (transport.openRequests > 0) {
            EXPECT_EQ(transport.calls.back(), "close") << c.step;
        }
    }
}

}  // namespace
}  // namespace tavrin
