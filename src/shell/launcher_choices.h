#pragma once
// The launcher's choices: the items of its lists and which one is selected,
// where its window goes, which controls are enabled, and what PLAY writes
// into the configuration. The window layer builds the controls from these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_state.h"

namespace tavrin {

inline constexpr int launcherWidth = 1280;
inline constexpr int launcherHeight = 720;

struct LauncherItem {
    std::string text;
    int data = 0;
    bool selected = false;
};

// "Vulkan" (0) and "DirectX 11" (1); the latter only for `renderer` exactly "DirectX".
std::vector<LauncherItem> launcherRendererItems();
// "Display N - W x H" (" (Primary)"), data N, selected for `display`; the
// first item when none matches.
std::vector<LauncherItem> launcherDisplayItems(const std::vector<MonitorEntry>& monitors);
// 640, 960, 1280, 1600, 1920 and the configured width (clamped to 640..3840)
// when it is none of them, ascending; "S x S/2", data S.
std::vector<LauncherItem> launcherSizeItems();
// "OPL3 FM synthesis" (0), "General MIDI device" (1), "SoundFont / Wavetable" (2).
std::vector<LauncherItem> launcherMusicItems();
// A volume key clamped to 0..100 (default 100).
int launcherVolume(const char* key);

// The window's top-left corner: centred on the `display` monitor (else the
// first primary one), else on the screen of the given size.
struct LauncherPosition {
    int x = 0;
    int y = 0;
};
LauncherPosition launcherPosition(const std::vector<MonitorEntry>& monitors, int screenWidth, int screenHeight);

struct LauncherEnables {
    bool windowSize = true;
    bool music = true;  // music output, music volume and its label
    bool sound = true;  // SFX volume and its label
};
LauncherEnables launcherEnables(bool fullscreen, bool musicEnabled, bool soundEnabled);

// The controls' state when PLAY is pressed (item data, -1 without a selection).
struct LauncherChoices {
    int renderer = -1;
    int display = -1;
    int width = -1;
    int music = -1;
    bool fullscreen = false;
    bool midiEnabled = true;
    int midiVolume = 100;
    bool pcmEnabled = true;
    int pcmVolume = 100;
};

// Writes the choices into appConfig; false (and nothing written) when a list
// has no selection.
bool writeLauncherChoices(const LauncherChoices& choices);

}  // namespace tavrin
