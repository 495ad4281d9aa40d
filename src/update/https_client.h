#pragma once
// Fetching one resource from the release service: approved hosts only,
// redirects followed by hand and approved again, a bounded body, a read
// deadline and cancellation before each request and each read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin {

// The limits of every call. The defaults are the shipped values; only tests
// pass other ones (a shorter deadline).
struct HttpsLimits {
    std::uint32_t resolveTimeoutMs = 5000;
    std::uint32_t connectTimeoutMs = 5000;
    std::uint32_t sendTimeoutMs = 10000;
    std::uint32_t receiveTimeoutMs = 10000;
    std::chrono::steady_clock::duration readDeadline = std::chrono::minutes(5);
    unsigned maxRequests = 8;  // the first request and up to 7 redirects
    std::uint32_t readSize = 65536;
};

// Receives the body chunk by chunk, in order.
using HttpsSink = std::function<void(const std::uint8_t* data, std::uint32_t size)>;

// The system's HTTPS calls for one `httpsGet` call. Each step returns false
// when the system call failed; `lastError` then gives its code. The
// transport owns its session handle; `closeRequest` closes the request and
// the connection of the current attempt and is safe to call twice.
class HttpsTransport {
public:
    virtual ~HttpsTransport() = default;

    enum class Location { Absent, Present, Failed };

    virtual bool openSession(std::u16string_view userAgent) = 0;
    virtual bool setTimeouts(const HttpsLimits& limits) = 0;
    // Port 443; a "GET" for the path, secure, bypassing caches.
    virtual bool connect(std::u16string_view host) = 0;
    virtual bool openRequest(std::u16string_view path) = 0;
    virtual bool disableRedirects() = 0;
    virtual bool sendRequest(std::u16string_view headers) = 0;
    virtual bool receiveResponse() = 0;
    virtual bool queryStatus(std::uint32_t& status) = 0;
    // Absent when the length query does not report an insufficient buffer;
    // the value comes without trailing NUL characters.
    virtual Location queryLocation(std::u16string& value) = 0;
    virtual bool readData(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& read) = 0;
    virtual void closeRequest() = 0;
    virtual std::uint32_t lastError() = 0;
    // The monotonic clock of the read deadline.
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
};

// The client's flow over a transport. Every failure throws a runtime error
// with its final text; chunks already delivered to the sink stay delivered.
void httpsGetWith(HttpsTransport& transport, std::u16string_view url, const std::atomic<bool>& cancel,
                  std::uint64_t byteLimit, const HttpsSink& sink, const HttpsLimits& limits = {});

// The same over the system's HTTPS client (Windows build only).
void httpsGet(std::u16string_view url, const std::atomic<bool>& cancel, std::uint64_t byteLimit,
              const HttpsSink& sink, const HttpsLimits& limits = {});

}  // namespace tavrin
