// Release notes of any text become a 7-bit RTF document, or the invalid
// UTF-8 text; the stream callback hands the document over unchanged in
// pieces of any size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "update/release_notes_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    tavrin::Release release;
    release.tag = "v1.2.3.4";
    release.name = "tavrin";
    // The first byte chooses the stream's piece size; the rest are the notes.
    const std::size_t piece = data[0] + 1u;
    release.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    release.assets = {{"tavrin.exe", "https://github.com/dorquell/tavrin/releases/download/v1.2.3.4/tavrin.exe", 4096}};
    std::string rtf;
    try {
        rtf = tavrin::releaseNotesRtf(release);
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != "Invalid UTF-8 in update metadata.") std::abort();
        return 0;
    }
    for (char c : rtf) {
        if (c < 32 || c > 126) std::abort();
    }
    if (rtf.rfind("{\\rtf1", 0) != 0 || rtf.back() != '}') std::abort();

    tavrin::RtfStreamCookie cookie{rtf.data(), rtf.size()};
    std::string streamed;
    std::string buffer(piece, '\0');
    for (;;) {
        std::int32_t written = -1;
        tavrin::releaseNotesStreamIn(reinterpret_cast<std::uintptr_t>(&cookie),
                                     reinterpret_cast<std::uint8_t*>(buffer.data()), static_cast<std::int32_t>(piece),
                                     &written);
        if (written < 0 || static_cast<std::size_t>(written) > piece) std::abort();
        if (written == 0) break;
        streamed.append(buffer.data(), static_cast<std::size_t>(written));
    }
    if (streamed != rtf) std::abort();
    return 0;
}
