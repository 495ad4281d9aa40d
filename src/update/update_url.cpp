#include "update/update_url.h"

#include <algorithm>
#include <stdexcept>

#include "update/release_service.h"
#include "update/update_errors.h"

namespace tavrin {

std::u16string lowerAsciiHost(std::u16string_view host) {
    std::u16string lowered(host);
    for (char16_t& c : lowered) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return lowered;
}

UpdateEndpoint approveUpdateEndpoint(const CrackedUrl& parts) {
    UpdateEndpoint endpoint;
    endpoint.host = lowerAsciiHost(parts.host);
    const bool approvedHost = std::find(approvedUpdateHosts.begin(), approvedUpdateHosts.end(), endpoint.host) !=
                              approvedUpdateHosts.end();
    if (parts.scheme != UrlScheme::Https || parts.port != 443 || !parts.userName.empty() || !parts.password.empty() ||
        !approvedHost) {
        throw std::runtime_error("The update URL is not an approved GitHub HTTPS endpoint.");
    }
    endpoint.path = parts.path + parts.extra;
    if (endpoint.path.empty()) endpoint.path = u"/";
    return endpoint;
}

UpdateEndpoint checkUpdateUrl(std::u16string_view url) {
    CrackedUrl parts;
    std::uint32_t error = 0;
    if (!crackUrl(url, parts, error)) throw makeWindowsError("Invalid GitHub URL", error);
    return approveUpdateEndpoint(parts);
}

std::u16string_view updateRequestHeaders(std::u16string_view host) {
    if (host == releaseApiHost) return u"Accept: application/vnd.github+json\r\nX-GitHub-Api-Version: 2022-11-28\r\n";
    return u"Accept: application/octet-stream\r\n";
}

}  // namespace tavrin
