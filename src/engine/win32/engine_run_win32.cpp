// The engine's run on Windows: timer period, priorities, the main window and
// the paced presentation behind the portable run order.

#include "engine/win32/engine_run_win32.h"

#include <windows.h>
#include <mmsystem.h>

#include "audio/pcm_player.h"
#include "core/config.h"
#include "engine/engine_run.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/script_boot.h"
#include "engine/win32/main_window.h"
#include "render/renderer_backend.h"
#include "video/win32/game_cursors.h"

namespace tavrin {
namespace {

class WindowsEngineHost final : public EngineHost {
public:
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
    void createMainWindow() override { tavrin::createMainWindow(); }
    void destroyMainWindow() override { tavrin::destroyMainWindow(); }
    bool bootScript() override { return bootQsxScript(); }
    bool loadCursors() override {
        if (!initCursors("ROB.HVB", presentScale)) return false;
        cursorScale = presentScale;
        refreshHoverCursor();
        return true;
    }
    void destroyCursors() override { tavrin::destroyCursors(); }
    bool pumpMessages() override { return tavrin::pumpMessages(); }
    void presentFrame(bool force) override { tavrin::presentFrame(force); }
    void saveConfiguration() override { saveConfig(engineConfigFileName); }
    void shutdownAudio() override { tavrin::shutdownAudio(); }
};

}  // namespace

void runEngine() {
    presentWait = waitForInputOrTimeout;
    refreshRateSource = monitorRefreshRate;
    WindowsEngineHost host;
    runEngineWith(host);
}

}  // namespace tavrin
