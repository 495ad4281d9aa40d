#pragma once
// The engine-wide state record: the view, the screen, the pacing and the
// dungeon view's block, and beside them, grouped by concern, what the screen
// shows besides the view, the game session, the main window and the dungeon
// as the engine sees it. All of it belongs to the main thread; audio workers
// touch only their own atomics.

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
#include "render/renderer_backend.h"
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

struct EngineState;
class DungeonModule;

// What the engine asks of the operating system: the message pump, the quit
// message, sleeping and waiting, the error box, the cursor and the window
// size. The window layer fills it in at start-up, tests with stand-ins; while
// a seam is empty the engine does without it (engine_platform.h), so the core
// runs natively.
struct EnginePlatform {
    // Empties the message queue; false once the program is quitting.
    bool (*pumpMessages)(EngineState& state) = nullptr;
    // PostQuitMessage: the main loop ends at its next pump.
    void (*postQuitMessage)(int exitCode) = nullptr;
    void (*sleepMilliseconds)(std::uint32_t milliseconds) = nullptr;
    // The present's wait: until the time is up or input arrives.
    void (*waitForInput)(std::uint32_t milliseconds) = nullptr;
    // The refresh rate of the monitor the window is on, in hertz.
    int (*refreshRate)(const EngineState& state) = nullptr;
    // A message box titled "Error" with the error icon.
    void (*showErrorBox)(const std::string& text) = nullptr;
    // SetCursor with the pointer the client area shows now (the game cursor,
    // or none while a video plays).
    void (*setGameCursor)(EngineState& state) = nullptr;
    // The window-size handling for the current client size.
    void (*reapplyWindowSize)(EngineState& state) = nullptr;
    // The hover cursor for where the pointer is now.
    void (*refreshHoverCursor)(EngineState& state) = nullptr;
};

// A dungeon pose kept aside: position in cells and view angle.
struct BasementPosition {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
};

// What the 640 x 320 band shows besides the view: the video a modal playback
// shows, a fade, a black screen; and what the next decode takes from the last.
struct ScreenState {
    // The video modal playback shows in place of the view video, without
    // owning it (its caller or the playback does); null outside playback.
    const VdxVideo* playingVideo = nullptr;
    // A script video or the CD prelude is being played.
    bool videoPlaying = false;
    bool blackScreen = false;
    // The brightness of the presented picture, 255 = full, and the buffer
    // the dimmed picture is written to.
    std::uint8_t fadeLevel = 255;
    std::vector<std::uint8_t> fadeLevelScratch;
    // The faded picture during a 16-step fade, and that the fade runs.
    std::vector<std::uint8_t> fadeFrame;
    bool fadeInProgress = false;
    bool previousVideoWasTransition = false;
    bool paletteMergeOnce = false;
    // The top band's font, read on the first text (empty when it cannot be
    // read); nothing until then.
    std::optional<std::vector<std::uint8_t>> topBandFont;
};

// The game being played: the script, its menus and sequences, its songs and
// CD-audio.
struct SessionState {
    // Present after a successful boot.
    std::optional<QsxRuntime> qsxRuntime;
    // View hooks by view suffix, run when the view's animation completes.
    std::map<std::string, std::function<void(EngineState&)>> viewHooks;
    std::string desiredBackgroundSong;
    std::string currentBackgroundSong;
    // The background song asked for was heard playing since it was last asked for.
    bool backgroundSongHeard = false;
    bool gameMenuOpen = false;
    std::int32_t transitionDepth = 0;  // applyQsxTransition calls in progress
    bool cdPreludePlayed = false;
    std::uint8_t activeCdSelection = 0;
};

// The pause of the main window: the reasons holding it and when it began.
struct PauseBookkeeping {
    unsigned bits = 0;
    EngineTime start{};
};

// The main window as the engine drives it.
struct WindowState {
    // The closing flag: once set it stays set, and presentation, the main
    // loop, every modal loop and the workers stop on it.
    bool quitRequested = false;
    // The window menu or a shell dialog is in use.
    bool menuMode = false;
    // A space key-down reached the game window (console closed, not a repeat)
    // since the last clear: modal playback clears it at its start and skips on it.
    bool spaceKeyLatched = false;
    PauseBookkeeping pause;
    // The back ends the engine drives: the build's own, or a recording table
    // in tests. A back end without an initialise operation in it is never
    // ready, so nothing is presented through it.
    const RendererBackendTable* rendererTable = &rendererBackends;
    // The active back end (initially Vulkan) and whether it is initialised.
    RendererBackend rendererBackend = RendererBackend::Vulkan;
    bool rendererReady = false;
    // The native handle of the window the back ends draw into (the main
    // window): set by the window layer while the window exists.
    void* rendererWindow = nullptr;
};

// The dungeon view as the engine sees it.
struct DungeonSession {
    // Parked behind the game menu opened over it.
    bool raycasterParked = false;
    // The ghost's death clip plays.
    bool deathClipActive = false;
    // A pose restored from a save's companion, taken by the next entry.
    std::optional<BasementPosition> savedBasementPosition;
    // The dungeon view as registered at start-up (engine/dungeon_module.h);
    // null when the program or a test has none.
    DungeonModule* module = nullptr;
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
    std::function<void(EngineState&)> parkedHook;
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

    ScreenState screen;
    SessionState session;
    WindowState window;
    DungeonSession dungeon;
    EnginePlatform platform;
};

// No game pointer over a busy screen, the dungeon view or a playing video.
bool gamePointerHidden(const EngineState& state);

}  // namespace tavrin
