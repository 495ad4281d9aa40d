#include "engine/script_boot.h"

#include <cstdio>

#include "core/config.h"
#include "core/log.h"
#include "engine/engine_state.h"

namespace tavrin {

std::optional<int> readQsxPolicy(std::string_view key) {
    if (!appConfig.is_object()) return 0;
    const auto found = appConfig.find(key);
    if (found == appConfig.end()) return 0;
    if (!found->is_string()) return std::nullopt;
    const std::string& value = found->get_ref<const std::string&>();
    if (value == "dos") return 0;
    if (value == "windows") return 1;
    return std::nullopt;
}

bool bootQsxScript() {
    previousVideoWasTransition = false;
    // The scene mix is set for the menu here once music is part of the build.
    const std::optional<int> microscope = readQsxPolicy("qsxMicroscopePolicy");
    if (!microscope) {
        std::fprintf(stderr, "WARNING: qsxMicroscopePolicy must be dos or windows\n");
        return false;
    }
    logFormatted("QSX", "microscope policy: {}", *microscope == 1 ? "windows" : "dos");
    const std::optional<int> hotspot = readQsxPolicy("qsxHotspotPolicy");
    if (!hotspot) {
        std::fprintf(stderr, "WARNING: qsxHotspotPolicy must be dos or windows\n");
        return false;
    }
    logFormatted("QSX", "hotspot policy: {}", *hotspot == 1 ? "windows" : "dos");
    // Loading SCRIPT.QSX, booting it and applying its boot transition join
    // here with the script runtime's loader and boot.
    return false;
}

}  // namespace tavrin
