// The configuration store on any config.json: loading never throws for bad
// text, leaves the file as it was, keeps an exact copy as config.json.bad
// exactly when it warns (never for white space alone), always ends with every
// default key, every typed reader answers, every number the program reads
// from the file is read by the program's own readers within their ranges,
// and a save followed by a load gives back the same object.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/music_playback_state.h"
#include "audio/pcm_format.h"
#include "core/config.h"
#include "core/unreadable_config.h"
#include "dungeon/mouse_look.h"
#include "dungeon/raycast_settings.h"
#include "engine/window_geometry.h"
#include "shell/config_dialog_model.h"
#include "shell/launcher_choices.h"
#include "tools/megatexture/mtx_loader.h"

namespace {

// A private folder for the file under test, removed when the fuzzer exits.
struct WorkFolder {
    std::filesystem::path path;
    WorkFolder() {
        // Memory-backed when there is such a folder: every save syncs its folder.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        path = base / ("tavrin-fuzz-config-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool within(float value, float low, float high) { return value >= low && value <= high; }

// Every reader of the program's numbers, on the loaded configuration.
void readEveryNumber() {
    using namespace tavrin;
    for (auto it = appConfig.begin(); it != appConfig.end(); ++it) {
        const float single = configFloat(it.key(), 0.5f);
        if (!std::isfinite(single)) std::abort();
    }

    reloadRaycastSettings();
    if (!within(raycastSettings.visualScale, raycastScaleRange[0], raycastScaleRange[1])) std::abort();
    if (!within(raycastSettings.falloffMul, raycastFalloffRange[0], raycastFalloffRange[1])) std::abort();
    if (!std::isfinite(raycastSettings.fovMul)) std::abort();
    if (raycastSettings.supersample < 1 || raycastSettings.supersample > 8) std::abort();
    const float turn = mouseLookRadiansPerCount();
    if (!within(turn, 0.00004f, 0.011f)) std::abort();  // sensitivity 1 to 200
    const std::int32_t resident = mtxResidentHeight(4096);
    if (resident < 128 || resident > 1024) std::abort();

    const PcmFormat pcm = pcmFormatFromConfig();
    if (pcm.sampleRate == 0 || (pcm.channels != 1 && pcm.channels != 2)) std::abort();
    readMusicSettings();

    // The window on two monitors, the second left of and above the first.
    const std::vector<MonitorEntry> monitors = {{1, 0, 0, 1920, 1080, true}, {2, -1280, -200, 0, 824, false}};
    const int width = validClientWidth(configInt("width", 640));
    if (width < minimumClientWidth || width > maximumClientWidth || width % 2 != 0) std::abort();
    const std::optional<MonitorEntry> monitor = chooseMonitor(monitors, configInt("display", 1));
    if (!monitor) std::abort();
    const std::int64_t x = configInt("x", 100);
    const std::int64_t y = configInt("y", 100);
    const WindowPosition windowed = reachableStartPosition(*monitor, x, y, width);
    if (windowed.x + width < monitor->left + 100 || windowed.x > monitor->right - 100 || windowed.y < monitor->top ||
        windowed.y > monitor->bottom - 100) {
        std::abort();
    }
    const WindowPosition full = clampedStartPosition(*monitor, x, y);
    if (full.x < monitor->left || full.y < monitor->top) std::abort();

    launcherDisplayItems(monitors);
    for (const LauncherItem& item : launcherSizeItems()) {
        if (item.data < 640 || item.data > 3840) std::abort();
    }
    for (const char* key : {"midiVolume", "pcmVolume"}) {
        const int volume = launcherVolume(key);
        if (volume < 0 || volume > 100) std::abort();
    }
    launcherPosition(monitors, 1920, 1080);
    const ConfigDialogShown shown = configDialogShown();
    if (shown.midiVolume < 0 || shown.midiVolume > 100 || shown.pcmVolume < 0 || shown.pcmVolume > 100) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = workFolder() / "config.json";
    const auto copy = workFolder() / "config.json.bad";
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    std::filesystem::remove(copy);
    tavrin::appConfig = nullptr;
    const std::optional<std::string> warning = tavrin::loadConfig(path.string());
    if (readBytes(path) != input) std::abort();
    if (warning.has_value()) {
        if (tavrin::isJsonWhiteSpace(input) || readBytes(copy) != input) std::abort();
        if (!warning->starts_with("Cannot read configuration file ")) std::abort();
    } else if (std::filesystem::exists(copy)) {
        std::abort();
    }

    const nlohmann::json defaults = nlohmann::json::parse(tavrin::defaultConfigText);
    if (!tavrin::appConfig.is_object()) std::abort();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!tavrin::appConfig.contains(it.key())) std::abort();
        tavrin::configBool(it.key(), false);
        tavrin::configInt(it.key(), 7);
        tavrin::configNumber(it.key(), 0.5);
        tavrin::configString(it.key(), "fallback");
    }
    readEveryNumber();
    const std::string renderer = tavrin::configString("renderer", "");
    if (renderer != "Vulkan" && renderer != "DirectX") std::abort();
    if (tavrin::appConfig.contains("renderMode") || tavrin::appConfig.contains("devMode")) std::abort();

    const nlohmann::json loaded = tavrin::appConfig;
    tavrin::saveConfig(path.string());
    tavrin::appConfig = nullptr;
    if (tavrin::loadConfig(path.string()).has_value()) std::abort();
    if (tavrin::appConfig != loaded) std::abort();
    return 0;
}
