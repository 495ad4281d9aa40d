#include "shell/launcher_choices.h"

#include <algorithm>

#include "core/config.h"
#include "engine/window_geometry.h"

namespace tavrin {

std::vector<LauncherItem> launcherRendererItems() {
    const bool directX = configString("renderer", "Vulkan") == "DirectX";
    return {{"Vulkan", 0, !directX}, {"DirectX 11", 1, directX}};
}

std::vector<LauncherItem> launcherDisplayItems(const std::vector<MonitorEntry>& monitors) {
    const std::int64_t display = configInt("display", 1);
    std::vector<LauncherItem> items;
    bool any = false;
    for (const MonitorEntry& monitor : monitors) {
        LauncherItem item;
        item.text = "Display " + std::to_string(monitor.number) + " - " +
                    std::to_string(monitor.right - monitor.left) + " x " +
                    std::to_string(monitor.bottom - monitor.top);
        if (monitor.primary) item.text += " (Primary)";
        item.data = monitor.number;
        item.selected = monitor.number == display;
        any = any || item.selected;
        items.push_back(std::move(item));
    }
    if (!any && !items.empty()) items.front().selected = true;
    return items;
}

std::vector<LauncherItem> launcherSizeItems() {
    const int width = static_cast<int>(std::clamp<std::int64_t>(configInt("width", 640), 640, 3840));
    std::vector<int> sizes = {640, 960, 1280, 1600, 1920};
    if (std::find(sizes.begin(), sizes.end(), width) == sizes.end()) {
        sizes.insert(std::upper_bound(sizes.begin(), sizes.end(), width), width);
    }
    std::vector<LauncherItem> items;
    for (int size : sizes) {
        items.push_back({std::to_string(size) + " x " + std::to_string(size / 2), size, size == width});
    }
    return items;
}

std::vector<LauncherItem> launcherMusicItems() {
    const std::string mode = configString("midiMode", "opl3");
    return {{"OPL3 FM synthesis", 0, mode != "general" && mode != "wavetable"},
            {"General MIDI device", 1, mode == "general"},
            {"SoundFont / Wavetable", 2, mode == "wavetable"}};
}

int launcherVolume(const char* key) {
    return static_cast<int>(std::clamp<std::int64_t>(configInt(key, 100), 0, 100));
}

LauncherPosition launcherPosition(const std::vector<MonitorEntry>& monitors, int screenWidth, int screenHeight) {
    const std::optional<MonitorEntry> target = chooseMonitor(monitors, configInt("display", 1));
    if (!target) return {(screenWidth - launcherWidth) / 2, (screenHeight - launcherHeight) / 2};
    return {target->left + (target->right - target->left - launcherWidth) / 2,
            target->top + (target->bottom - target->top - launcherHeight) / 2};
}

LauncherEnables launcherEnables(bool fullscreen, bool musicEnabled, bool soundEnabled) {
    return {!fullscreen, musicEnabled, soundEnabled};
}

bool writeLauncherChoices(const LauncherChoices& c) {
    if (c.renderer < 0 || c.display < 0 || c.width < 0 || c.music < 0) return false;
    appConfig["renderer"] = c.renderer != 0 ? "DirectX" : "Vulkan";
    appConfig["display"] = c.display;
    appConfig["width"] = c.width;
    appConfig["fullscreen"] = c.fullscreen;
    appConfig["midiEnabled"] = c.midiEnabled;
    appConfig["midiMode"] = c.music == 1 ? "general" : c.music == 2 ? "wavetable" : "opl3";
    appConfig["midiVolume"] = c.midiVolume;
    appConfig["pcmEnabled"] = c.pcmEnabled;
    appConfig["pcmVolume"] = c.pcmVolume;
    return true;
}

}  // namespace tavrin
