// The mask frame loader on the text of one frame file: it accepts the file or
// refuses it with one of its own messages or the JSON library's error for
// text that does not parse or lacks a member it reads; an accepted file gives
// one edits plane of the project's size with only the three edit values. Any
// other exception (a logic error, an allocation failure) is a fault and stops
// the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/assets/mask_project.h"

namespace {

bool knownMaskError(std::string_view text) {
    for (const std::string_view known :
         {"Unsupported or mismatched mask project", "Invalid mask frame number", "Invalid mask runs",
          "Invalid mask run", "Invalid mask run length or value", "Incomplete mask", "Inconsistent mask edits"}) {
        if (text == known) return true;
    }
    return false;
}

}  // namespace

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
    } catch (const nlohmann::json::parse_error&) {
    } catch (const nlohmann::json::out_of_range& error) {
        // A member the loader reads is missing (403), or a number is too
        // large for any JSON number type (406).
        if (error.id != 403 && error.id != 406) std::abort();
    } catch (const nlohmann::json::type_error& error) {
        // A member looked up in a text that is not an object.
        if (error.id != 304) std::abort();
    } catch (const std::runtime_error& error) {
        if (!knownMaskError(error.what())) std::abort();
    }
    return 0;
}
