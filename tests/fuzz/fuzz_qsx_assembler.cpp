// Feeds arbitrary text to the listing assembler. It either refuses the text
// with one of its messages or returns at most 65536 bytes; a result is listed
// again (when it decodes) and must assemble to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = assembleQsxListing(text);
    } catch (const std::runtime_error& e) {
        const std::string_view message = e.what();
        check(startsWith(message, "Invalid assembly offset: ") || startsWith(message, "Assembly offset 0x") ||
              startsWith(message, "Assembly line has no byte data: ") ||
              message == "QSX exceeds the 16-bit script address space");
        return 0;
    }
    check(bytes.size() <= qsxAddressSpaceSize);
    try {
        const QsxAnalysis analysis = analyseQsxBytes(bytes, "FUZZ.QSX", {}, 0);
        check(assembleQsxListing(writeQsxListing(analysis)) == bytes);
    } catch (const std::runtime_error&) {
        // Bytes that are not a valid script are still assembled as written.
    }
    return 0;
}
