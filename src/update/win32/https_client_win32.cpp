// The HTTPS client's system calls through WinHTTP (synchronous, automatic
// proxy), and the release query over it.

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "update/https_client.h"
#include "update/release_query.h"
#include "update/win32/update_win32.h"

namespace tavrin {
namespace {

class WinHttpTransport final : public HttpsTransport {
public:
    bool openSession(std::u16string_view userAgent) override {
        session_.reset(WinHttpOpen(toWindows(userAgent).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        return static_cast<bool>(session_);
    }
    bool setTimeouts(const HttpsLimits& limits) override {
        return WinHttpSetTimeouts(session_.get(), static_cast<int>(limits.resolveTimeoutMs),
                                  static_cast<int>(limits.connectTimeoutMs), static_cast<int>(limits.sendTimeoutMs),
                                  static_cast<int>(limits.receiveTimeoutMs)) != FALSE;
    }
    bool connect(std::u16string_view host) override {
        connection_.reset(WinHttpConnect(session_.get(), toWindows(host).c_str(), INTERNET_DEFAULT_HTTPS_PORT, 0));
        return static_cast<bool>(connection_);
    }
    bool openRequest(std::u16string_view path) override {
        request_.reset(WinHttpOpenRequest(connection_.get(), L"GET", toWindows(path).c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
        return static_cast<bool>(request_);
    }
    bool disableRedirects() override {
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        return WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) != FALSE;
    }
    bool sendRequest(std::u16string_view headers) override {
        const std::wstring text = toWindows(headers);
        return WinHttpSendRequest(request_.get(), text.c_str(), static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                                  0) != FALSE;
    }
    bool receiveResponse() override { return WinHttpReceiveResponse(request_.get(), nullptr) != FALSE; }
    bool queryStatus(std::uint32_t& status) override {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &value, &size, WINHTTP_NO_HEADER_INDEX)) {
            return false;
        }
        status = value;
        return true;
    }
    Location queryLocation(std::u16string& value) override {
        DWORD bytes = 0;
        if (WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return Location::Absent;
        }
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                                 &size, WINHTTP_NO_HEADER_INDEX)) {
            return Location::Failed;
        }
        text.resize(size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        value = fromWindows(text);
        return Location::Present;
    }
    bool readData(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& read) override {
        DWORD count = 0;
        if (!WinHttpReadData(request_.get(), buffer, capacity, &count)) return false;
        read = count;
        return true;
    }
    void closeRequest() override {
        request_.reset();
        connection_.reset();
    }
    std::uint32_t lastError() override { return GetLastError(); }

private:
    // Destroyed in reverse order: the request, the connection, the session.
    InternetHandle session_;
    InternetHandle connection_;
    InternetHandle request_;
};

}  // namespace

void httpsGet(std::u16string_view url, const std::atomic<bool>& cancel, std::uint64_t byteLimit, const HttpsSink& sink,
              const HttpsLimits& limits) {
    WinHttpTransport transport;
    httpsGetWith(transport, url, cancel, byteLimit, sink, limits);
}

Release findRelease(const std::atomic<bool>& cancel) {
    return findReleaseWith([&](const std::u16string& url) {
        std::string body;
        httpsGet(url, cancel, releasePageLimit, [&](const std::uint8_t* data, std::uint32_t size) {
            body.append(reinterpret_cast<const char*>(data), size);
        });
        return body;
    });
}

}  // namespace tavrin
