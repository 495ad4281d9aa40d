// The release query on any pages the service could send (pages separated by
// NUL bytes, up to ten): it returns a release or a runtime error, never
// anything else; a returned release has a recognised tag, a known asset
// fault text, and renders as 7-bit RTF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "update/release_notes_rtf.h"
#include "update/release_query.h"

namespace {

const char* const assetFaults[] = {
    "",
    "This release has no uploaded tavrin.exe asset.",
    "The executable download URL does not match this official release.",
    "The executable asset size is invalid.",
    "GitHub did not publish a valid SHA-256 digest for this executable.",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pages;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            pages.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    pages.push_back(current);

    std::size_t fetched = 0;
    tavrin::Release release;
    try {
        release = tavrin::findReleaseWith([&](const std::u16string&) {
            const std::size_t page = fetched++;
            if (fetched > 10) std::abort();  // never more than ten pages
            return page < pages.size() ? pages[page] : std::string("[]");
        });
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!tavrin::parseReleaseVersion(release.tag) || *tavrin::parseReleaseVersion(release.tag) != release.version) {
        std::abort();
    }
    bool knownFault = false;
    for (const char* fault : assetFaults) knownFault = knownFault || release.assetFault == fault;
    if (!knownFault) std::abort();
    if (release.assetFault.empty() && (release.size < 1024 || release.digest.size() != 71)) std::abort();

    // Texts that came through the JSON parser are valid UTF-8: the notes render.
    const std::string rtf = tavrin::releaseNotesRtf(release);
    for (char c : rtf) {
        if (c < 32 || c > 126) std::abort();
    }
    return 0;
}
