#pragma once
// The engine-wide state record and the engine unit's process-wide flags. All
// of it belongs to the main thread; audio workers touch only their own atomics.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/raycast_view.h"
#include "script/qsx_runtime.h"
#include "video/vdx.h"

namespace tavrin {

using EngineClock = std::chrono::steady_clock;
using EngineTime = EngineClock::time_point;

// The animation clock of a view or clip.
struct ViewAnimation {
    bool active = false;
    EngineTime start{};            // when the frame now shown started
    std::uint64_t frameCount = 0;  // frames of the animated video
};

void resetAnimation(ViewAnimation& animation);

// One desktop monitor. Numbers start at 1 and restart with every rebuild of
// the list, in enumeration order.
struct MonitorEntry {
    int number = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool primary = false;
};

// The dungeon view's block inside the engine state.
struct RaycastState {
    bool active = false;
    bool mapOverlayVisible = false;
    float mapOverlayZoom = 4.0f;
    // Fog of war: basementCellCount entries in the grid's row order, 1 = seen.
    std::vector<std::uint8_t> exploredMap;
    // Both only grow; the back ends re-upload the grid or the explored layer
    // when the matching counter changed.
    std::uint64_t mapRevision = 0;
    std::uint64_t exploredRevision = 0;
    RaycastPlayer player;
    float walkSpeed = 0.2f;  // cells per 1/60 s
    float runSpeed = 0.4f;   // cells per 1/60 s while Shift is held
    const BasementGrid* map = nullptr;  // null until the dungeon is first entered
};

struct EngineState {
    bool running = false;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;  // half the width in a window; the monitor's own shape in full screen
    std::vector<MonitorEntry> monitors;
    std::int32_t windowX = 0;  // window position relative to its monitor
    std::int32_t windowY = 0;
    std::string room = "FH";
    std::string appliedRoom;
    std::string requestedView = "f_1bc;static";
    std::string appliedView;
    // The current view's decoded video: the engine's current video.
    std::unique_ptr<VdxVideo> viewVideo;
    std::uint64_t viewFrame = 0;
    ViewAnimation viewAnimation;
    std::vector<std::uint8_t> backgroundRgb;
    std::vector<std::uint8_t> backgroundIndices;
    std::array<std::uint8_t, 768> palette{};
    std::vector<std::uint8_t> screenIndices;
    std::vector<std::uint8_t> screenRgb;
    std::vector<std::uint8_t> centredFrame;
    bool screenValid = false;
    std::vector<std::string> viewQueue;
    std::uint64_t viewQueueIndex = 0;
    std::function<void()> parkedHook;
    bool mainMenu = false;
    std::string typedPhrase;
    bool busyCursor = false;
    // Pacing: copied as one block by the console's PLAY.
    EngineTime lastPresent{};
    EngineTime fpsWindowStart{};
    bool redraw = true;
    double animationRate = 24.0;
    double measuredFps = 0.0;
    double renderSeconds = 0.0;
    std::uint32_t renderedFrames = 0;
    RaycastState raycast;
};

extern EngineState engineState;

// No game pointer over a busy screen, the dungeon view or a playing video.
bool gamePointerHidden(const EngineState& state);

// Engine unit flags and small records (main thread only).
struct BasementPosition {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

// The script runtime: present after a successful boot.
extern std::optional<QsxRuntime> qsxRuntime;
extern std::map<std::string, std::function<void()>> viewHooks;
extern std::string desiredBackgroundSong;
extern std::string currentBackgroundSong;
extern bool gameMenuOpen;
extern bool raycasterParked;
extern bool deathClipActive;
extern bool fadeInProgress;
extern std::int32_t transitionDepth;
extern bool previousVideoWasTransition;
extern bool paletteMergeOnce;
extern std::optional<BasementPosition> savedBasementPosition;
extern bool videoPlaying;
extern bool blackScreen;
extern std::uint8_t fadeLevel;
extern std::vector<std::uint8_t> fadeFrame;
extern bool cdPreludePlayed;
extern std::uint8_t activeCdSelection;

// The video modal playback shows in place of the view video, without owning
// it (its caller or the playback does); null outside playback.
extern const VdxVideo* playingVideo;

// A space key-down reached the game window (console closed, not a repeat)
// since the last clear: modal playback clears it at its start and skips on it.
extern bool spaceKeyLatched;

// The closing flag: once set it stays set, and presentation, the main loop,
// every modal loop and the workers stop on it.
extern bool quitRequested;
// The window menu or a shell dialog is in use.
extern bool menuMode;

}  // namespace tavrin
