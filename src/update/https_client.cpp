#include "update/https_client.h"

#include <stdexcept>
#include <vector>

#include "update/release_service.h"
#include "update/update_errors.h"
#include "update/update_url.h"

namespace tavrin {
namespace {

struct RequestCloser {
    HttpsTransport& transport;
    ~RequestCloser() { transport.closeRequest(); }
};

[[noreturn]] void failWithSystemError(HttpsTransport& transport, std::string_view message) {
    throw makeWindowsError(message, transport.lastError());
}

[[noreturn]] void failNoHandle() { throw std::runtime_error("Cannot create a Windows HTTPS handle."); }

bool isRedirect(std::uint32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void httpsGetWith(HttpsTransport& transport, std::u16string_view url, const std::atomic<bool>& cancel,
                  std::uint64_t byteLimit, const HttpsSink& sink, const HttpsLimits& limits) {
    if (!transport.openSession(updateUserAgent)) failNoHandle();
    if (!transport.setTimeouts(limits)) failWithSystemError(transport, "Cannot set HTTPS timeouts");
    const auto deadline = transport.now() + limits.readDeadline;

    std::u16string current(url);
    std::vector<std::uint8_t> buffer;
    for (unsigned redirects = 0;; ++redirects) {
        if (redirects + 1 > limits.maxRequests) throw std::runtime_error("GitHub returned too many download redirects.");
        throwIfCancelled(cancel);
        const UpdateEndpoint endpoint = checkUpdateUrl(current);

        RequestCloser closer{transport};
        if (!transport.connect(endpoint.host)) failNoHandle();
        if (!transport.openRequest(endpoint.path)) failNoHandle();
        if (!transport.disableRedirects()) failWithSystemError(transport, "Cannot restrict HTTPS redirects");
        if (!transport.sendRequest(updateRequestHeaders(endpoint.host))) {
            failWithSystemError(transport, "GitHub HTTPS request failed");
        }
        if (!transport.receiveResponse()) failWithSystemError(transport, "GitHub HTTPS response failed");
        std::uint32_t status = 0;
        if (!transport.queryStatus(status)) failWithSystemError(transport, "Cannot read HTTPS status");

        if (isRedirect(status)) {
            std::u16string location;
            const auto found = transport.queryLocation(location);
            if (found == HttpsTransport::Location::Failed) {
                failWithSystemError(transport, "Cannot read HTTPS response header");
            }
            if (found == HttpsTransport::Location::Absent || location.empty()) {
                throw std::runtime_error("GitHub returned an empty download redirect.");
            }
            current = std::move(location);
            continue;
        }
        if (status == 403 || status == 429) {
            throw std::runtime_error(
                "GitHub refused the request or its public API rate limit was reached. Please try again later.");
        }
        if (status != 200) throw std::runtime_error("GitHub returned HTTP " + std::to_string(status) + ".");

        buffer.resize(limits.readSize);
        std::uint64_t total = 0;
        for (;;) {
            throwIfCancelled(cancel);
            if (transport.now() > deadline) throw std::runtime_error("GitHub download timed out.");
            std::uint32_t read = 0;
            if (!transport.readData(buffer.data(), limits.readSize, read)) {
                failWithSystemError(transport, "GitHub download failed");
            }
            if (read == 0) break;
            if (read > limits.readSize) read = limits.readSize;
            total += read;
            if (total > byteLimit) throw std::runtime_error("GitHub response exceeds the permitted size.");
            sink(buffer.data(), read);
        }
        return;
    }
}

}  // namespace tavrin
