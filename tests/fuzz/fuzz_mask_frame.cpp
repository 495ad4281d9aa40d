// The mask frame loader on the text of one frame file: it accepts the file or
// throws, and an accepted file gives one edits plane of the project's size
// with only the three edit values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "tools/assets/mask_project.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavrin::MaskProject project = [] {
        tavrin::MaskProject p;
        p.sourceKey = "00000000000000ff-3";
        p.width = 4;
        p.height = 2;
        p.frameCount = 3;
        p.ok = true;
        return p;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto [frame, plane] = tavrin::parseMaskFrame(project, "00001.vdxmask", text, {});
        if (frame != 1 || plane.size() != 8) std::abort();
        for (const std::uint8_t value : plane) {
            if (value != 0 && value != 1 && value != 255) std::abort();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
