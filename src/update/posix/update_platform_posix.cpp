// Native stand-ins for the system services of the updater's portable logic:
// the tests and fuzz targets run the same flows as the Windows build.

#include <string>

#include "update/update_errors.h"
#include "update/update_url.h"

namespace tavrin {
namespace {

constexpr std::uint32_t invalidUrl = 12005;        // ERROR_WINHTTP_INVALID_URL
constexpr std::uint32_t unrecognizedScheme = 12006;  // ERROR_WINHTTP_UNRECOGNIZED_SCHEME

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::runtime_error makeWindowsError(std::string_view message, std::uint32_t code) {
    return std::runtime_error(windowsErrorText(message, code, "system error " + std::to_string(code) + ".\r\n"));
}

// scheme "://" [user [":" password] "@"] host [":" port] [path] [extra]
bool crackUrl(std::u16string_view url, CrackedUrl& parts, std::uint32_t& error) {
    parts = CrackedUrl{};
    const std::size_t schemeEnd = url.find(u"://");
    if (schemeEnd == std::u16string_view::npos) {
        error = unrecognizedScheme;
        return false;
    }
    const std::u16string_view scheme = url.substr(0, schemeEnd);
    if (equalsIgnoringAsciiCase(scheme, u"https")) {
        parts.scheme = UrlScheme::Https;
        parts.port = 443;
    } else if (equalsIgnoringAsciiCase(scheme, u"http")) {
        parts.scheme = UrlScheme::Http;
        parts.port = 80;
    } else {
        error = unrecognizedScheme;
        return false;
    }
    std::u16string_view rest = url.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::u16string_view::npos ? std::u16string_view() : rest.substr(authorityEnd);

    const std::size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
        const std::u16string_view user = authority.substr(0, at);
        const std::size_t colon = user.find(u':');
        parts.userName = user.substr(0, colon);
        if (colon != std::u16string_view::npos) parts.password = user.substr(colon + 1);
        authority.remove_prefix(at + 1);
    }
    const std::size_t colon = authority.rfind(u':');
    if (colon != std::u16string_view::npos) {
        const std::u16string_view digits = authority.substr(colon + 1);
        unsigned value = 0;
        if (digits.empty() || digits.size() > 5) {
            error = invalidUrl;
            return false;
        }
        for (char16_t c : digits) {
            if (c < u'0' || c > u'9') {
                error = invalidUrl;
                return false;
            }
            value = value * 10 + static_cast<unsigned>(c - u'0');
        }
        if (value > 65535) {
            error = invalidUrl;
            return false;
        }
        parts.port = static_cast<std::uint16_t>(value);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) {
        error = invalidUrl;
        return false;
    }
    parts.host = authority;
    const std::size_t extraStart = rest.find_first_of(u"?#");
    parts.path = rest.substr(0, extraStart);
    if (extraStart != std::u16string_view::npos) parts.extra = rest.substr(extraStart);
    return true;
}

}  // namespace tavrin
