// The main window under Windows: its class and 2:1 client area, the pump and
// the close sequence, errors inside the window procedure, full screen, the
// sound clip's pause and stop at the window's seams and the engine's whole run
// with its log lines.

#include <windows.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_device.h"
#include "audio/audio_event.h"
#include "audio/music_state.h"
#include "audio/pcm_player.h"
#include "core/asset_root.h"
#include "core/config.h"
#include "core/log.h"
#include "engine/engine_instance.h"
#include "engine/win32/engine_run_win32.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/renderer_selection.h"
#include "engine/win32/main_window.h"
#include "support/archive_fixtures.h"
#include "support/cursor_archive_writer.h"
#include "support/fake_audio_device.h"
#include "support/qsx_script_builder.h"
#include "support/vdx_writer.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

// A back end that only records what the engine asks of it. Resizes are kept
// apart: the window gets size messages before the back end is initialised.
struct RecordingBackend {
    static inline std::vector<std::string> calls;
    static inline std::vector<std::string> resizes;
    static inline PresentTarget initialisedFor;
    static inline bool presentFails = false;
    static void present(const char* what) {
        calls.push_back(what);
        if (presentFails) throw std::runtime_error("device removed");
    }
};

const RendererOperations recordingOperations{
    .initialise =
        [](const PresentTarget& target) {
            RecordingBackend::calls.push_back("initialise");
            RecordingBackend::initialisedFor = target;
        },
    .presentRaycast = [](const PresentTarget&, const RaycastView&) { RecordingBackend::present("raycast"); },
    .presentFrame = [](const PresentTarget&, PresentedFrame) { RecordingBackend::present("frame"); },
    .resize =
        [](const PresentTarget&, std::uint32_t width, std::uint32_t height) {
            RecordingBackend::resizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        },
    .shutdown = [] { RecordingBackend::calls.push_back("shutdown"); },
};
const RendererBackendTable recordingTable{recordingOperations, RendererOperations{}};

// The first views of a game: FH with the first room's still view f_1bc and
// INTRO with the intro view davedi, one-colour frames.
void writeFirstViews(const std::filesystem::path& folder) {
    using namespace tavrin::testing;
    Palette palette{};
    for (int i = 0; i < 256; ++i) palette[i * 3] = static_cast<std::uint8_t>(i);
    const auto clip = [&](int frames) {
        std::vector<ChunkSpec> chunks;
        for (int n = 0; n < frames; ++n) {
            chunks.push_back(bitmapChunk(Picture{640, 320, Bytes(640 * 320, static_cast<std::uint8_t>(n + 1))}, palette));
        }
        return buildVdx(chunks);
    };
    writeHvbPair(folder, "FH", buildHvb({{"f_1bc.vdx", clip(1)}}));
    writeHvbPair(folder, "INTRO", buildHvb({{"davedi.vdx", clip(3)}}));
}

std::vector<std::string> engineLogLines() {
    std::vector<std::string> lines;
    for (const std::string& line : logSnapshot()) {
        const auto tag = line.find("[  ENGINE] ");
        if (tag != std::string::npos) lines.push_back(line.substr(tag + 11));
    }
    return lines;
}

class MainWindowTest : public ::testing::Test {
protected:
    std::filesystem::path folder;
    // The window's own record, made here as the engine's run makes its own.
    MainWindow main{engineState};

    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / "tavrin-wintest-engine";
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
        main.configFileName = (folder / "config.json").string();
        appConfig = nlohmann::json::parse(defaultConfigText);
        engineState = EngineState{};
        engineState.session.qsxRuntime.reset();
        engineState.window.quitRequested = false;
        engineState.window.menuMode = false;
        engineState.window.pause = PauseBookkeeping{};
        pcmPlayer.pcmStopRequested = false;
        pcmPlayer.redbookStopRequested = false;
        engineState.window.rendererTable = &recordingTable;
        engineState.window.rendererBackend = RendererBackend::Vulkan;
        engineState.window.rendererReady = false;
        RecordingBackend::calls.clear();
        RecordingBackend::resizes.clear();
        RecordingBackend::initialisedFor = PresentTarget{};
        RecordingBackend::presentFails = false;
        engineState.platform.waitForInput = waitForInputOrTimeout;
        engineState.platform.refreshRate = [](const EngineState& state) {
            MainWindow* window = mainWindowRecord(mainWindowHandle(state));
            return window != nullptr ? monitorRefreshRate(*window) : 60;
        };
        clearLog();
    }

    void TearDown() override {
        destroyMainWindow(main);
        drainQueue();
        shutdownAudio();
        installAudioDevice(nullptr);
        pcmPlayer.pcmPaused = false;
        engineState.window.rendererTable = &rendererBackends;
        engineState.window.quitRequested = false;
    }

    static void drainQueue() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) DispatchMessageW(&msg);
        }
    }

    // Pumps until the pump reports the end or the time (a limit for a busy
    // machine) is up.
    bool pumpUntilQuit(int milliseconds = 30000) {
        const DWORD end = GetTickCount() + milliseconds;
        while (GetTickCount() < end) {
            if (!pumpMessages(main)) return true;
            Sleep(5);
        }
        return false;
    }

    void pumpFor(int milliseconds) {
        const DWORD end = GetTickCount() + milliseconds;
        while (GetTickCount() < end && pumpMessages(main)) Sleep(5);
    }

    // Pumps until DONE holds, at most 30 s; returns whether it held.
    template <typename Done>
    bool pumpUntil(Done done) {
        const DWORD end = GetTickCount() + 30000;
        while (!done()) {
            if (GetTickCount() > end || !pumpMessages(main)) return done();
            Sleep(5);
        }
        return true;
    }

    SIZE clientSize() {
        RECT r{};
        GetClientRect(main.handle, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
};

TEST_F(MainWindowTest, OpensAWindowOfTheGameClassWithATwoToOneClientArea) {
    appConfig["width"] = 641;
    createMainWindow(main);
    ASSERT_NE(main.handle, nullptr);
    EXPECT_EQ(FindWindowW(mainWindowClassName, nullptr), main.handle);
    const SIZE size = clientSize();
    EXPECT_EQ(size.cx, 642);
    EXPECT_EQ(size.cy, 321);
    EXPECT_EQ(appConfig["width"], 642);
    wchar_t title[64] = {};
    GetWindowTextW(main.handle, title, 64);
    EXPECT_EQ(std::wstring(title), L"tavrin 1.0.20261120.6");
    EXPECT_TRUE(engineState.window.rendererReady);
    EXPECT_EQ(RecordingBackend::calls.front(), "initialise");
    // The back end was given the window and its client area.
    EXPECT_EQ(RecordingBackend::initialisedFor.window, main.handle);
    EXPECT_EQ(RecordingBackend::initialisedFor.clientWidth, 642);
    EXPECT_EQ(RecordingBackend::initialisedFor.clientHeight, 321);
    EXPECT_EQ(engineState.window.rendererWindow, main.handle);
    EXPECT_GT(engineState.monitors.size(), 0u);
    EXPECT_EQ(engineState.monitors.front().number, 1);
}

TEST_F(MainWindowTest, TheWindowKeepsItsStateInTheRecordItWasMadeWith) {
    createMainWindow(main);
    ASSERT_NE(main.handle, nullptr);
    EXPECT_EQ(mainWindowRecord(main.handle), &main) << "the record is the window's user data";
    EXPECT_EQ(mainWindowHandle(engineState), main.handle);
    EXPECT_EQ(mainWindowRecord(GetDesktopWindow()), nullptr) << "another class has no record";
    EXPECT_EQ(mainWindowRecord(nullptr), nullptr);
    toggleFullscreen(main);
    EXPECT_TRUE(main.savedNormalRect.has_value());
    destroyMainWindow(main);
    EXPECT_EQ(main.handle, nullptr);
    EXPECT_EQ(mainWindowHandle(engineState), nullptr);
    EXPECT_FALSE(main.savedNormalRect.has_value()) << "the next window starts afresh";
    EXPECT_FALSE(main.rawMouseRegistered);
    EXPECT_FLOAT_EQ(main.cursorScale, -1.0f);
}

TEST_F(MainWindowTest, AnErrorInAWindowTheMainWindowOwnsSurfacesAtItsPump) {
    createMainWindow(main);
    const HWND owned = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, main.handle, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owned, nullptr);
    keepWindowProcError(owned, std::make_exception_ptr(std::runtime_error("first")));
    keepWindowProcError(owned, std::make_exception_ptr(std::runtime_error("second")));
    EXPECT_TRUE(main.procError) << "kept in the owner's record";
    try {
        pumpMessages(main);
        ADD_FAILURE() << "the pump raised nothing";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first") << "the first error is the one raised";
    }
    EXPECT_FALSE(main.procError);
    EXPECT_NO_THROW(rethrowWindowProcError(owned));
    DestroyWindow(owned);

    // Without a main window nothing could raise it later: it is logged.
    keepWindowProcError(nullptr, std::make_exception_ptr(std::runtime_error("orphan")));
    const auto lines = engineLogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a window procedure failed: orphan"), lines.end());
}

TEST_F(MainWindowTest, UnusableWidthsOpenAtLeastSixHundredFortyWide) {
    for (const nlohmann::json width : {nlohmann::json(0), nlohmann::json(-50), nlohmann::json("wide")}) {
        appConfig["width"] = width;
        createMainWindow(main);
        EXPECT_EQ(clientSize().cx, 640) << width.dump();
        EXPECT_EQ(clientSize().cy, 320) << width.dump();
        EXPECT_EQ(appConfig["width"], 640);
        destroyMainWindow(main);
        drainQueue();
    }
}

TEST_F(MainWindowTest, ClosingEndsThePumpAndSavesTheConfiguration) {
    createMainWindow(main);
    engineState.running = true;
    PostMessageW(main.handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(pumpUntilQuit());
    EXPECT_TRUE(engineState.window.quitRequested);
    EXPECT_FALSE(IsWindow(main.handle));
    EXPECT_TRUE(std::filesystem::exists(folder / "config.json"));
    EXPECT_FALSE(pumpMessages(main));  // stays over
}

TEST_F(MainWindowTest, QuitTakenByAModalLoopStillEndsThePump) {
    createMainWindow(main);
    engineState.window.quitRequested = true;  // the close sequence ran; someone else took WM_QUIT
    EXPECT_FALSE(pumpMessages(main));
}

TEST_F(MainWindowTest, FailedSaveWhileClosingIsReportedAndTheWindowStillCloses) {
    createMainWindow(main);
    appConfig["name"] = "\xff\xfe";  // no UTF-8: the configuration cannot be written
    PostMessageW(main.handle, WM_CLOSE, 0, 0);
    bool ended = false;
    EXPECT_NO_THROW(ended = pumpUntilQuit());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(engineState.window.quitRequested);
    EXPECT_FALSE(IsWindow(main.handle));
    const auto lines = engineLogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("saving the configuration failed: ", 0) == 0;
    }));
    appConfig.erase("name");
}

TEST_F(MainWindowTest, ErrorInsideTheWindowProcedureSurfacesAfterDispatch) {
    createMainWindow(main);
    pumpFor(100);
    RecordingBackend::presentFails = true;
    InvalidateRect(main.handle, nullptr, FALSE);
    EXPECT_THROW(pumpUntil([] { return false; }), std::runtime_error);
    RecordingBackend::presentFails = false;
    InvalidateRect(main.handle, nullptr, FALSE);
    EXPECT_NO_THROW(pumpFor(100));
    EXPECT_TRUE(IsWindow(main.handle));
}

TEST_F(MainWindowTest, ResizingKeepsTheSizeAndStoresTheWidth) {
    createMainWindow(main);
    engineState.running = true;
    RECT outer{0, 0, 1000, 500};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(main.handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    pumpFor(100);
    EXPECT_EQ(engineState.clientWidth, clientSize().cx);
    EXPECT_EQ(appConfig["width"], clientSize().cx);
    EXPECT_FLOAT_EQ(presentScale, clientSize().cx / 640.0f);
    ASSERT_FALSE(RecordingBackend::resizes.empty());
    EXPECT_EQ(RecordingBackend::resizes.back(),
              std::to_string(clientSize().cx) + "x" + std::to_string(clientSize().cy));
}

TEST_F(MainWindowTest, ADirectXStartThatFailsRunsOnVulkanAndSaysWhy) {
    // The real back ends: under Wine, Direct3D 11 makes a device and a swap
    // chain but not the swap chain interface the back end needs.
    engineState.window.rendererTable = &rendererBackends;
    appConfig["renderer"] = "DirectX";
    ::testing::internal::CaptureStderr();
    createMainWindow(main);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(engineState.window.rendererReady);
    EXPECT_EQ(engineState.window.rendererBackend, RendererBackend::Vulkan);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");
    const std::string line = "Failed to start the DirectX renderer: Failed to get SwapChain3; using Vulkan";
    const auto lines = engineLogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
    EXPECT_NE(errors.find("WARNING: " + line + "\n"), std::string::npos) << errors;
    // Vulkan presents on the window the swap chain left.
    engineState.running = true;
    pumpFor(100);
    renderActiveView(engineState);
    destroyMainWindow(main);
    EXPECT_FALSE(engineState.window.rendererReady);
}

TEST_F(MainWindowTest, MinimisingNeverStoresAZeroWidthOrAnOffScreenPosition) {
    appConfig["x"] = 40;
    appConfig["y"] = 30;
    createMainWindow(main);
    engineState.running = true;
    pumpFor(100);
    const auto width = appConfig["width"];
    ShowWindow(main.handle, SW_MINIMIZE);
    pumpFor(200);
    PostMessageW(main.handle, WM_CLOSE, 0, 0);
    ASSERT_TRUE(pumpUntilQuit());
    EXPECT_EQ(appConfig["width"], width);
    EXPECT_GT(appConfig["x"].get<int>(), -10000);
    EXPECT_GT(appConfig["y"].get<int>(), -10000);
}

TEST_F(MainWindowTest, FullScreenWithoutAMonitorListUsesTheWindowsMonitor) {
    createMainWindow(main);
    pumpFor(50);
    engineState.monitors.clear();
    toggleFullscreen(main);
    pumpFor(50);
    EXPECT_EQ(appConfig["fullscreen"], true);
    EXPECT_EQ(GetWindowLongW(main.handle, GWL_STYLE) & WS_CAPTION, 0);
    toggleFullscreen(main);
    pumpFor(50);
    EXPECT_EQ(appConfig["fullscreen"], false);
    EXPECT_NE(GetWindowLongW(main.handle, GWL_STYLE) & WS_CAPTION, 0);
}

TEST_F(MainWindowTest, LeavingFullScreenPutsTheWindowBackWhereItWas) {
    appConfig["x"] = 40;
    appConfig["y"] = 30;
    appConfig["width"] = 800;
    createMainWindow(main);
    pumpFor(50);
    RECT before{};
    GetWindowRect(main.handle, &before);
    toggleFullscreen(main);
    pumpFor(50);
    RECT full{};
    GetWindowRect(main.handle, &full);
    EXPECT_FALSE(EqualRect(&full, &before));
    toggleFullscreen(main);
    pumpFor(50);
    RECT after{};
    GetWindowRect(main.handle, &after);
    EXPECT_TRUE(EqualRect(&after, &before)) << after.left << "," << after.top << " " << after.right - after.left
                                            << "x" << after.bottom - after.top;
    EXPECT_EQ(clientSize().cx, 800);
    EXPECT_EQ(clientSize().cy, 400);
}

TEST_F(MainWindowTest, EveryRunShowsTheOneSharedIconOfTheProgram) {
    // The class stays registered from run to run: a run that loaded an icon
    // of its own would leave one behind each time.
    createMainWindow(main);
    const auto first = reinterpret_cast<HICON>(SendMessageW(main.handle, WM_GETICON, ICON_BIG, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(main.handle, GCLP_HICON)), first);
    destroyMainWindow(main);
    drainQueue();
    createMainWindow(main);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main.handle, WM_GETICON, ICON_BIG, 0)), first);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(main.handle, WM_GETICON, ICON_SMALL, 0)), first);
}

TEST_F(MainWindowTest, ADpiChangeTakesTheSuggestedCornerAndKeepsTwoToOne) {
    createMainWindow(main);
    engineState.running = true;
    pumpFor(50);
    // The message arrives once the window has its new DPI: here the display's
    // own (the frame at other DPIs is the geometry's native test).
    const UINT dpi = GetDpiForWindow(main.handle);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(main.handle, GWL_STYLE)),
                             GetMenu(main.handle) != nullptr, static_cast<DWORD>(GetWindowLongW(main.handle, GWL_EXSTYLE)),
                             dpi);
    const int frameWidth = frame.right - frame.left;
    RECT suggested{50, 60, 50 + 1001 + frameWidth, 60 + 700};
    const WPARAM dpis = MAKEWPARAM(dpi, dpi);
    EXPECT_EQ(SendMessageW(main.handle, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&suggested)), 0);
    pumpFor(50);
    RECT window{};
    GetWindowRect(main.handle, &window);
    EXPECT_EQ(window.left, 50);
    EXPECT_EQ(window.top, 60);
    EXPECT_EQ(clientSize().cx, 1002);  // even, so that the height is exactly half
    EXPECT_EQ(clientSize().cy, 501);
    EXPECT_EQ(appConfig["width"], 1002);

    // A suggestion that would leave less than 640 keeps 640.
    RECT small{70, 80, 70 + 300, 80 + 200};
    SendMessageW(main.handle, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&small));
    pumpFor(50);
    EXPECT_EQ(clientSize().cx, 640);
    EXPECT_EQ(clientSize().cy, 320);

    // Full screen stays over its monitor.
    toggleFullscreen(main);
    pumpFor(50);
    RECT full{};
    GetWindowRect(main.handle, &full);
    SendMessageW(main.handle, WM_DPICHANGED, dpis, reinterpret_cast<LPARAM>(&suggested));
    pumpFor(50);
    RECT still{};
    GetWindowRect(main.handle, &still);
    EXPECT_TRUE(EqualRect(&full, &still));
}

TEST_F(MainWindowTest, AMenuLoopPausesAndResumesThePicture) {
    createMainWindow(main);
    SendMessageW(main.handle, WM_ENTERMENULOOP, FALSE, 0);
    EXPECT_TRUE(engineState.window.menuMode);
    EXPECT_EQ(engineState.window.pause.bits, static_cast<unsigned>(pauseMenuLoop));
    EXPECT_TRUE(pcmPlayer.pcmPaused) << "the clip holds with the picture";
    SendMessageW(main.handle, WM_EXITMENULOOP, FALSE, 0);
    EXPECT_EQ(engineState.window.pause.bits, 0u);
    EXPECT_FALSE(pcmPlayer.pcmPaused);
    EXPECT_TRUE(engineState.window.menuMode);  // until the 50 ms timer fires
    EXPECT_TRUE(pumpUntil([] { return !engineState.window.menuMode; }));
}

TEST_F(MainWindowTest, AltEnterSwitchesFullScreenWithoutABeep) {
    createMainWindow(main);
    pumpFor(50);
    EXPECT_EQ(SendMessageW(main.handle, WM_SYSKEYDOWN, VK_RETURN, 1 << 29), 0);
    EXPECT_EQ(SendMessageW(main.handle, WM_SYSCHAR, 13, 1 << 29), 0);
    EXPECT_EQ(appConfig["fullscreen"], true);
    SendMessageW(main.handle, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    EXPECT_EQ(appConfig["fullscreen"], false);
    // Held down, the key repeats (bit 30 set): nothing switches.
    EXPECT_EQ(SendMessageW(main.handle, WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | (1 << 30)), 0);
    EXPECT_EQ(appConfig["fullscreen"], false);
}

TEST_F(MainWindowTest, ADragPausesUntilItEndsAndThePictureGoesOn) {
    createMainWindow(main);
    pumpFor(50);
    engineState.lastPresent = EngineClock::now();
    SendMessageW(main.handle, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_EQ(engineState.window.pause.bits, static_cast<unsigned>(pauseSizeMove));
    SendMessageW(main.handle, WM_KILLFOCUS, 0, 0);
    Sleep(300);
    SendMessageW(main.handle, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(engineState.window.pause.bits, static_cast<unsigned>(pauseFocus));
    EXPECT_TRUE(pcmPlayer.pcmPaused) << "the focus still holds the clip";
    SendMessageW(main.handle, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(engineState.window.pause.bits, 0u);
    EXPECT_FALSE(pcmPlayer.pcmPaused);
    EXPECT_LE(engineState.lastPresent, EngineClock::now());
    EXPECT_TRUE(engineState.redraw);
}

// A clip far longer than any test, on a simulated device whose waits sleep
// until the stop event: only a stop signal ends it.
PcmClip longClip() { return std::make_shared<const std::vector<std::uint8_t>>(22050 * 60, std::uint8_t{200}); }

// Waits (really) until the clip no longer plays, at most 30 s (a limit for a
// busy machine: the clip's worker ends at once when stopped).
bool clipEnds() {
    const DWORD end = GetTickCount() + 30000;
    while (isPcmPlaying()) {
        if (GetTickCount() > end) return false;
        Sleep(5);
    }
    return true;
}

TEST_F(MainWindowTest, EveryWayOutOfTheWindowStopsTheClipWithoutWaitingForIt) {
    const struct {
        const char* way;
        void (*leave)(HWND window);
        bool signalledAtOnce;  // by the window procedure, before any pumping
        bool musicStoppedAtOnce;
    } ways[] = {
        {"close", [](HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); }, true, true},
        {"destroy without close", [](HWND window) { DestroyWindow(window); }, true, false},
        {"quit message alone", [](HWND) { PostQuitMessage(0); }, false, false},
    };
    for (const auto& way : ways) {
        SetUp();
        testing::FakeAudioDevice device;
        device.settings.waitsForStop = true;
        installAudioDevice(&device);
        createMainWindow(main);
        playPcmEffect(longClip());
        ASSERT_TRUE(isPcmPlaying()) << way.way;
        // A song sounds: every player is told to stop on the way out.
        clearMusicStop();
        musicState.musicPlaying = true;
        way.leave(main.handle);
        EXPECT_EQ(pcmPlayer.pcmStopRequested.load(), way.signalledAtOnce) << way.way;
        EXPECT_EQ(!musicState.musicPlaying.load(), way.musicStoppedAtOnce) << way.way;
        EXPECT_EQ(musicStopEvent()->wait(0), way.musicStoppedAtOnce) << way.way;
        EXPECT_TRUE(pumpUntilQuit()) << way.way;
        EXPECT_FALSE(musicState.musicPlaying.load()) << way.way;
        EXPECT_TRUE(musicStopEvent()->wait(0)) << way.way;
        clearMusicStop();
        EXPECT_TRUE(clipEnds()) << way.way;
        EXPECT_TRUE(pcmPlayer.pcmStopRequested) << way.way;
        EXPECT_TRUE(pcmPlayer.redbookStopRequested) << way.way;
        EXPECT_TRUE(pcmPlayer.pcmWorker.joinable()) << way.way << ": a signal joins nothing";
        shutdownAudio();
        EXPECT_FALSE(pcmPlayer.pcmWorker.joinable()) << way.way;
        TearDown();
    }
}

VOID CALLBACK closeEngineWindow(HWND, UINT, UINT_PTR timer, DWORD);

// What the cursors looked like while the engine ran: ready, scale before and
// after the window was made twice as wide.
struct CursorsSeen {
    bool ready = false;
    float scale = 0.0f;
    float scaleAfterResize = 0.0f;
};
CursorsSeen cursorsSeen;

VOID CALLBACK resizeThenClose(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND window = FindWindowW(mainWindowClassName, nullptr);
    if (window == nullptr) return;
    KillTimer(nullptr, timer);
    cursorsSeen.ready = cursorsReady;
    // The run's own record, reached through the window as its procedure does.
    const MainWindow* record = mainWindowRecord(window);
    if (record == nullptr) return;
    cursorsSeen.scale = record->cursorScale;
    RECT outer{0, 0, 1280, 640};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, GetMenu(window) != nullptr);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    cursorsSeen.scaleAfterResize = record->cursorScale;
    PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST_F(MainWindowTest, GameCursorsLiveWithTheRunAndFollowTheWindowsScale) {
    const std::filesystem::path previousRoot = getAssetRoot();
    std::filesystem::create_directories(folder / "cursors");
    std::array<CursorImage, 9> images;
    for (int blob = 0; blob < 9; ++blob) images[blob] = tavrin::testing::makeTestCursorImage(blob, 8, 8, 2);
    const std::vector<std::uint8_t> archive =
        tavrin::testing::writeCursorArchive(images, tavrin::testing::makeTestCursorPalettes());
    std::ofstream(folder / "cursors" / "ROB.HVB", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    writeFirstViews(folder / "cursors");
    setAssetRoot(folder / "cursors");
    cursorsSeen = CursorsSeen{};

    const UINT_PTR timer = SetTimer(nullptr, 0, 400, resizeThenClose);
    EXPECT_NO_THROW(runEngine(main.configFileName));
    KillTimer(nullptr, timer);
    setAssetRoot(previousRoot);

    EXPECT_TRUE(cursorsSeen.ready);
    EXPECT_FLOAT_EQ(cursorsSeen.scale, 1.0f);
    EXPECT_FLOAT_EQ(cursorsSeen.scaleAfterResize, 2.0f);
    EXPECT_FALSE(cursorsReady);  // destroyed with the run
}

TEST_F(MainWindowTest, EngineWithoutAScriptRunsTheIntroView) {
    const std::filesystem::path previousRoot = getAssetRoot();
    std::filesystem::create_directories(folder / "intro");
    writeFirstViews(folder / "intro");
    setAssetRoot(folder / "intro");
    const UINT_PTR timer = SetTimer(nullptr, 0, 400, closeEngineWindow);
    EXPECT_NO_THROW(runEngine(main.configFileName));
    KillTimer(nullptr, timer);
    setAssetRoot(previousRoot);
    EXPECT_FALSE(engineState.session.qsxRuntime.has_value());
    EXPECT_TRUE(engineState.mainMenu);
    EXPECT_EQ(engineState.room, "INTRO");
    ASSERT_TRUE(engineState.viewVideo);
    EXPECT_EQ(engineState.viewVideo->name, "davedi");
    EXPECT_EQ(engineLogLines().back(), "engine shutdown complete");
}

VOID CALLBACK closeEngineWindow(HWND, UINT, UINT_PTR timer, DWORD) {
    if (HWND window = FindWindowW(mainWindowClassName, nullptr)) {
        KillTimer(nullptr, timer);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

VOID CALLBACK playThenCloseEngineWindow(HWND, UINT, UINT_PTR timer, DWORD) {
    if (HWND window = FindWindowW(mainWindowClassName, nullptr)) {
        KillTimer(nullptr, timer);
        playPcmEffect(longClip());
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

TEST_F(MainWindowTest, TheRunShutsTheAudioDownOnItsWayOut) {
    testing::FakeAudioDevice device;
    device.settings.waitsForStop = true;
    installAudioDevice(&device);
    const std::filesystem::path previousRoot = getAssetRoot();
    std::filesystem::create_directories(folder / "empty");
    writeFirstViews(folder / "empty");
    setAssetRoot(folder / "empty");
    const UINT_PTR timer = SetTimer(nullptr, 0, 400, playThenCloseEngineWindow);
    EXPECT_NO_THROW(runEngine(main.configFileName));
    KillTimer(nullptr, timer);
    setAssetRoot(previousRoot);
    EXPECT_FALSE(isPcmPlaying());
    EXPECT_FALSE(pcmPlayer.pcmWorker.joinable()) << "the worker was joined";
    EXPECT_EQ(pcmPlayer.pcmStopEvent, nullptr) << "the stop events were closed";
    EXPECT_EQ(pcmPlayer.redbookStopEvent, nullptr);
    EXPECT_EQ(engineLogLines().back(), "engine shutdown complete");
}

TEST_F(MainWindowTest, EngineRunsUntilTheWindowIsClosedAndShutsDown) {
    // A data folder whose script boots to its first input loop.
    const std::filesystem::path previousRoot = getAssetRoot();
    std::filesystem::create_directories(folder / "data");
    test::QsxScriptBuilder script;
    script.videoRef(0x0001).inputLoop().end();
    std::ofstream(folder / "data" / "SCRIPT.QSX", std::ios::binary)
        .write(reinterpret_cast<const char*>(script.bytes().data()), static_cast<std::streamsize>(script.bytes().size()));
    writeFirstViews(folder / "data");
    setAssetRoot(folder / "data");
    engineState.session.qsxRuntime.reset();

    const UINT_PTR timer = SetTimer(nullptr, 0, 400, closeEngineWindow);
    ASSERT_NE(timer, 0u);
    EXPECT_NO_THROW(runEngine(main.configFileName));
    KillTimer(nullptr, timer);
    EXPECT_EQ(FindWindowW(mainWindowClassName, nullptr), nullptr);
    EXPECT_FALSE(engineState.window.rendererReady);
    EXPECT_TRUE(engineState.running);
    // The boot transition's video is not in the data (reported and skipped),
    // so the first room's still view is set up.
    const std::vector<std::string> expected = {"engine initialization begin",
                                               "window and renderer initialized",
                                               "music subsystem initialized",
                                               "apply QSX transition commands=1 videos=1 ended=false",
                                               "view change requested: room=FH '' -> 'f_1bc;static'",
                                               "setup view room=FH view=f_1bc static=true",
                                               "engine shutdown complete"};
    EXPECT_EQ(engineLogLines(), expected);
    EXPECT_TRUE(engineState.session.qsxRuntime.has_value());
    EXPECT_TRUE(engineState.mainMenu);
    EXPECT_EQ(engineState.requestedView, "f_1bc;static");
    engineState.session.qsxRuntime.reset();
    setAssetRoot(previousRoot);
    EXPECT_EQ(RecordingBackend::calls.front(), "initialise");
    EXPECT_EQ(RecordingBackend::calls.back(), "shutdown");
    EXPECT_TRUE(std::filesystem::exists(folder / "config.json"));
    // No quit message is left behind for the next message box.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

}  // namespace
}  // namespace tavrin
