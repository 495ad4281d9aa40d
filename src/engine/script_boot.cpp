#include "engine/script_boot.h"

#include <cstdio>

#include "audio/music_mix.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "core/log.h"
#include "engine/basement_companion.h"
#include "engine/engine_state.h"
#include "engine/script_transitions.h"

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

bool bootQsxScript(EngineState& state) {
    state.screen.previousVideoWasTransition = false;
    // The boot transition plays the main menu.
    setSceneMix(false);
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

    const Result<std::filesystem::path> scriptPath = resolveAssetPath(std::string(mainScriptFileName));
    if (!scriptPath) {
        std::fprintf(stderr, "WARNING: %s\n", scriptPath.error().c_str());
        return false;
    }
    Result<QsxRuntime> loaded = loadQsxScript(*scriptPath, getAssetRoot(), 0, *microscope, *hotspot);
    if (!loaded) {
        std::fprintf(stderr, "WARNING: %s\n", loaded.error().c_str());
        return false;
    }
    state.session.qsxRuntime.emplace(std::move(loaded).value());
    state.session.qsxRuntime->setSaveHook([&state](bool afterLoad, std::uint8_t slot, const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes) {
        return writeBasementCompanion(state, afterLoad, slot, path, bytes);
    });

    const Result<QsxTransition> boot = state.session.qsxRuntime->boot();
    if (!boot) {
        std::fprintf(stderr, "WARNING: %s\n", boot.error().c_str());
        state.session.qsxRuntime.reset();
        return false;
    }
    if (boot->videos.empty()) {
        std::fprintf(stderr, "WARNING: SCRIPT.QSX boot emitted no VIDEOREF commands\n");
        state.session.qsxRuntime.reset();
        return false;
    }
    state.mainMenu = true;
    applyQsxTransition(state, *boot, true, nullptr);
    return true;
}

}  // namespace tavrin
