// The engine's run on Windows: timer period, priorities, the main window and
// the paced presentation behind the portable run order.

#include "engine/win32/engine_run_win32.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "audio/pcm_player.h"
#include "core/config.h"
#include "core/win32/wide_text.h"
#include "engine/engine_instance.h"
#include "engine/engine_platform.h"
#include "engine/engine_run.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/scene_mix.h"
#include "engine/script_boot.h"
#include "engine/view_machine.h"
#include "engine/win32/main_window.h"
#include "render/renderer_backend.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

class WindowsEngineHost final : public EngineHost {
public:
    WindowsEngineHost(EngineState& state, const std::string& configFileName) : state_(state), window_(state) {
        window_.configFileName = configFileName;
    }

    void raiseTimerAndPriorities() override {
        timeBeginPeriod(1);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
        SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    }
    void restoreTimerAndPriorities() override {
        timeEndPeriod(1);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }
    void createMainWindow() override { tavrin::createMainWindow(window_); }
    void destroyMainWindow() override { tavrin::destroyMainWindow(window_); }
    bool bootScript() override { return bootQsxScript(state_); }
    bool loadCursors() override {
        if (!initCursors("ROB.HVB", presentScale)) return false;
        window_.cursorScale = presentScale;
        refreshHoverCursor(window_);
        return true;
    }
    void destroyCursors() override { tavrin::destroyCursors(); }
    bool pumpMessages() override { return tavrin::pumpMessages(window_); }
    void presentFrame(bool force) override { tavrin::presentFrame(state_, force); }
    void updateSceneMix() override { tavrin::updateSceneMix(state_); }
    void updateFrame() override { tavrin::updateFrame(state_); }
    void saveConfiguration() override { saveConfig(window_.configFileName); }
    void shutdownAudio() override { tavrin::shutdownAudio(); }

private:
    EngineState& state_;
    // The main window's own record, for the whole run.
    MainWindow window_;
};

// The seams below reach the window's record through the window itself: they
// do nothing while there is no window.
MainWindow* runWindow(const EngineState& state) { return mainWindowRecord(mainWindowHandle(state)); }

void installEnginePlatform(EnginePlatform& platform) {
    platform.pumpMessages = [](EngineState& state) { return tavrin::pumpMessages(state); };
    platform.postQuitMessage = [](int exitCode) { PostQuitMessage(exitCode); };
    platform.sleepMilliseconds = [](std::uint32_t milliseconds) { Sleep(milliseconds); };
    platform.waitForInput = waitForInputOrTimeout;
    platform.refreshRate = [](const EngineState& state) {
        MainWindow* window = runWindow(state);
        return window != nullptr ? monitorRefreshRate(*window) : 60;
    };
    platform.showErrorBox = [](const std::string& text) {
        MessageBoxW(nullptr, widen(text).c_str(), L"Error", MB_OK | MB_ICONERROR);
    };
    platform.setGameCursor = [](EngineState& state) {
        if (MainWindow* window = runWindow(state)) applyClientCursor(*window);
    };
    platform.reapplyWindowSize = [](EngineState& state) {
        if (MainWindow* window = runWindow(state)) tavrin::reapplyWindowSize(*window);
    };
    platform.refreshHoverCursor = [](EngineState& state) {
        if (MainWindow* window = runWindow(state)) tavrin::refreshHoverCursor(*window);
    };
}

}  // namespace

void runEngine(const std::string& configFileName) {
    EngineState& state = engineState;
    installEnginePlatform(state.platform);
    WindowsEngineHost host(state, configFileName);
    runEngineWith(state, host);
}

}  // namespace tavrin
