// The updater's shared Windows helpers: error texts from the system message
// table, the checks around Windows and cryptography calls, the URL splitter
// and the running executable's path.

#include <windows.h>
#include <winhttp.h>

#include <stdexcept>
#include <string>

#include "update/update_errors.h"
#include "update/update_text.h"
#include "update/update_url.h"
#include "update/win32/update_win32.h"

namespace tavrin {

std::runtime_error makeWindowsError(std::string_view message, std::uint32_t code) {
    wchar_t buffer[1024];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, 1024, nullptr);
    std::string systemText;
    try {
        systemText = wideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
    } catch (const std::runtime_error&) {
        systemText.clear();  // a broken message table text: the code alone says enough
    }
    return std::runtime_error(windowsErrorText(message, code, systemText));
}

void checkWindowsCall(BOOL result, std::string_view message) {
    if (!result) throw makeWindowsError(message, GetLastError());
}

void checkWindowsCall(const void* result, std::string_view message) {
    if (result == nullptr) throw makeWindowsError(message, GetLastError());
}

void checkCryptoStatus(LONG status) {
    if (status < 0) throw std::runtime_error(cryptoStatusText(status));
}

bool crackUrl(std::u16string_view url, CrackedUrl& parts, std::uint32_t& error) {
    const std::wstring text = toWindows(url);
    URL_COMPONENTS components{};
    components.dwStructSize = sizeof components;
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUserNameLength = static_cast<DWORD>(-1);
    components.dwPasswordLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(text.c_str(), 0, 0, &components)) {
        error = GetLastError();
        return false;
    }
    const auto part = [](const wchar_t* start, DWORD length) {
        return start == nullptr ? std::u16string() : fromWindows(std::wstring_view(start, length));
    };
    parts = CrackedUrl{};
    parts.scheme = components.nScheme == INTERNET_SCHEME_HTTPS  ? UrlScheme::Https
                   : components.nScheme == INTERNET_SCHEME_HTTP ? UrlScheme::Http
                                                                : UrlScheme::Other;
    parts.port = components.nPort;
    parts.host = part(components.lpszHostName, components.dwHostNameLength);
    parts.userName = part(components.lpszUserName, components.dwUserNameLength);
    parts.password = part(components.lpszPassword, components.dwPasswordLength);
    parts.path = part(components.lpszUrlPath, components.dwUrlPathLength);
    parts.extra = part(components.lpszExtraInfo, components.dwExtraInfoLength);
    return true;
}

std::filesystem::path runningExecutablePath() {
    constexpr DWORD capacity = 32768;
    std::wstring buffer(capacity, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
    if (length == 0 || length >= capacity) {
        throw makeWindowsError("Cannot locate the running executable", GetLastError());
    }
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

AttributeList::AttributeList(DWORD attributeCount) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, attributeCount, 0, &size);
    storage_ = std::make_unique<std::uint8_t[]>(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list_, attributeCount, 0, &size)) {
        list_ = nullptr;
        throw makeWindowsError("Cannot initialize process handle isolation", GetLastError());
    }
}

AttributeList::~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
}

}  // namespace tavrin
