#pragma once
// Splitting an update URL and the allow-list every request passes.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

enum class UrlScheme { Other, Http, Https };

// The parts of an absolute URL as the system's URL splitter gives them.
struct CrackedUrl {
    UrlScheme scheme = UrlScheme::Other;
    std::uint16_t port = 0;  // given, or implied by the scheme
    std::u16string host;
    std::u16string userName;
    std::u16string password;
    std::u16string path;   // from the first "/" on, without the extra part
    std::u16string extra;  // "?query" and "#fragment"
};

struct UpdateEndpoint {
    std::u16string host;  // ASCII letters lowered
    std::u16string path;  // path + extra part, "/" when both are empty
};

// Splits an absolute URL with the system's splitter; false with the system
// error code when it cannot be split (a relative URL, an unknown scheme).
// The Windows build uses WinHTTP's splitter, the native build a stand-in.
bool crackUrl(std::u16string_view url, CrackedUrl& parts, std::uint32_t& error);

// The allow-list on split parts: https on port 443, no user information, one
// of the four approved hosts (compared after lowering A to Z). Throws "The
// update URL is not an approved GitHub HTTPS endpoint." otherwise.
UpdateEndpoint approveUpdateEndpoint(const CrackedUrl& parts);

// Splits and approves; a URL that cannot be split throws "Invalid GitHub URL"
// with the Windows suffix.
UpdateEndpoint checkUpdateUrl(std::u16string_view url);

// The request headers for one host: the API's media type and version for the
// release API host, the octet-stream type for every other approved host.
std::u16string_view updateRequestHeaders(std::u16string_view host);

std::u16string lowerAsciiHost(std::u16string_view host);

}  // namespace tavrin
