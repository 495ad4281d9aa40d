// The engine's run on Windows: timer period, priorities, the main window and
// the paced presentation behind the portable run order.

#include "engine/win32/engine_run_win32.h"

#include <windows.h>
#include <mmsystem.h>

#include "audio/music_mix.h"
#include "audio/music_state.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"
#include "core/config.h"
#include "core/win32/wide_text.h"
#include "engine/engine_audio.h"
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
    explicit WindowsEngineHost(EngineState& state) : state_(state) {}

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
    bool bootScript() override { return bootQsxScript(state_); }
    bool loadCursors() override {
        if (!initCursors("ROB.HVB", presentScale)) return false;
        cursorScale = presentScale;
        refreshHoverCursor();
        return true;
    }
    void destroyCursors() override { tavrin::destroyCursors(); }
    bool pumpMessages() override { return tavrin::pumpMessages(); }
    void presentFrame(bool force) override { tavrin::presentFrame(state_, force); }
    void updateSceneMix() override { tavrin::updateSceneMix(state_); }
    void updateFrame() override { tavrin::updateFrame(state_); }
    void saveConfiguration() override { saveConfig(engineConfigFileName); }
    void shutdownAudio() override { tavrin::shutdownAudio(); }

private:
    EngineState& state_;
};

void installEnginePlatform(EnginePlatform& platform) {
    platform.pumpMessages = [](EngineState&) { return tavrin::pumpMessages(); };
    platform.postQuitMessage = [](int exitCode) { PostQuitMessage(exitCode); };
    platform.sleepMilliseconds = [](std::uint32_t milliseconds) { Sleep(milliseconds); };
    platform.waitForInput = waitForInputOrTimeout;
    platform.refreshRate = monitorRefreshRate;
    platform.showErrorBox = [](const std::string& text) {
        MessageBoxW(nullptr, widen(text).c_str(), L"Error", MB_OK | MB_ICONERROR);
    };
    platform.setGameCursor = [](EngineState&) { applyClientCursor(); };
    platform.reapplyWindowSize = [](EngineState&) { tavrin::reapplyWindowSize(); };
    platform.refreshHoverCursor = [](EngineState&) { tavrin::refreshHoverCursor(); };
}

// The players of this build.
void installEngineAudio() {
    engineAudio.playPcm = [](EngineClip clip) { playPcm(std::move(clip)); };
    engineAudio.stopPcm = [] { stopPcm(); };
    engineAudio.pcmPlaying = [] { return isPcmPlaying(); };
    engineAudio.playCdTrack = [](const std::filesystem::path& path) { return playRedbookTrack(path); };
    engineAudio.stopCdTrack = [] { stopRedbookTrack(); };
    engineAudio.cdTrackPlaying = [] { return isRedbookPlaying(); };
    engineAudio.setSceneMix = [](bool gameplay) { setSceneMix(gameplay); };
    engineAudio.playXmi = [](const std::string& name, bool transient, bool loop) { playXmi(name, transient, loop); };
    engineAudio.prepareXmi = [](const std::string& name, bool transient, bool loop, bool gated) {
        prepareXmi(name, transient, loop, gated);
    };
    engineAudio.releaseMusicStartGate = [] { releaseMusicStartGate(); };
    engineAudio.isPreparedMusicStarted = [] { return isPreparedMusicStarted(); };
    engineAudio.waitForPreparedMusic = [] { waitForPreparedMusic(); };
    engineAudio.startPreparedMusic = [] { startPreparedMusic(); };
    engineAudio.stopMusicTrack = [] { stopMusicTrack(); };
    engineAudio.musicPlaying = [] { return musicState.musicPlaying.load(); };
    engineAudio.midiMode = [] { return musicState.midiMode; };
}

}  // namespace

void runEngine() {
    EngineState& state = engineState;
    installEnginePlatform(state.platform);
    installEngineAudio();
    WindowsEngineHost host(state);
    runEngineWith(state, host);
}

}  // namespace tavrin
