// The HTTPS client's flow on any responses (statuses, Location values, body
// chunks) through a scripted transport: it delivers at most the byte limit,
// in order, never makes more than eight requests, asks only approved hosts,
// and ends with the body or a runtime error.
//
// Input: limit (u16), cancel-after-reads (u8, 255 = never), then responses:
// status (u16), Location length (u8) and bytes, chunk count (u8), and each
// chunk's length (u8) and bytes.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "update/fake_https_transport.h"
#include "update/release_service.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::string text(std::size_t length) {
        std::string out;
        while (length-- > 0 && at < size) out.push_back(static_cast<char>(data[at++]));
        return out;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint64_t limit = in.u16();
    const int cancelAfter = in.byte();
    tavrin::testing::FakeHttpsTransport transport;
    std::string expectedBody;
    while (in.more() && transport.responses.size() < 12) {
        tavrin::testing::ScriptedResponse response;
        response.status = in.u16();
        const std::string location = in.text(in.byte());
        response.location.assign(location.begin(), location.end());
        response.locationState = location.empty() ? tavrin::HttpsTransport::Location::Absent
                                                  : tavrin::HttpsTransport::Location::Present;
        const int chunks = in.byte() % 8;
        for (int i = 0; i < chunks; ++i) response.chunks.push_back(in.text(in.byte()));
        transport.responses.push_back(std::move(response));
    }
    std::atomic<bool> cancel{false};
    int reads = 0;
    transport.onRead = [&] {
        if (cancelAfter != 255 && ++reads > cancelAfter) cancel = true;
    };

    std::string delivered;
    try {
        tavrin::httpsGetWith(transport, u"https://api.github.com/repos/dorquell/tavrin/releases", cancel, limit,
                             [&](const std::uint8_t* bytes, std::uint32_t count) {
                                 delivered.append(reinterpret_cast<const char*>(bytes), count);
                             });
    } catch (const std::runtime_error&) {
    }
    if (delivered.size() > limit) std::abort();
    if (transport.requests.size() > 8) std::abort();
    for (const std::string& request : transport.requests) {
        const std::string host = request.substr(0, request.find(' '));
        bool approved = false;
        for (std::u16string_view candidate : tavrin::approvedUpdateHosts) {
            approved = approved || std::u16string(host.begin(), host.end()) == candidate;
        }
        if (!approved) std::abort();
    }
    // What reached the sink is a prefix of the last answered response's body.
    if (!transport.requests.empty() && !delivered.empty()) {
        std::string body;
        for (const std::string& chunk : transport.lastResponse().chunks) body += chunk;
        if (body.compare(0, delivered.size(), delivered) != 0) std::abort();
    }
    // Every opened request was closed again.
    if (std::count(transport.calls.begin(), transport.calls.end(), "close") < transport.openRequests) std::abort();
    return 0;
}
