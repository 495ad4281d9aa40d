#include "engine/engine_run.h"

#include <cstdio>
#include <exception>
#include <string>

#include "audio/audio_players.h"
#include "audio/music_mix.h"
#include "audio/music_state.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
#include "engine/engine_state.h"

namespace tavrin {
namespace {

std::function<void()> updaterAcknowledgement;

// Runs one shutdown step; a failure is reported at once and kept so that the
// caller can raise it once everything else has been released.
template <class Step>
void runShutdownStep(Step&& step, std::exception_ptr& firstFailure) {
    try {
        step();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERROR: %s\n", error.what());
        appendLog("ENGINE", std::string("shutdown: ") + error.what());
        if (!firstFailure) firstFailure = std::current_exception();
    } catch (...) {
        std::fprintf(stderr, "ERROR: Unknown error during engine shutdown\n");
        if (!firstFailure) firstFailure = std::current_exception();
    }
}

void startAndRun(EngineState& state, EngineHost& host, bool& timerRaised) {
    host.raiseTimerAndPriorities();
    timerRaised = true;

    host.createMainWindow();
    appendLog("ENGINE", "window and renderer initialized");
    // Music reads its settings and starts its engine; the scene mix then
    // follows the view the engine starts in.
    initMusic();
    setSceneMix(state.raycast.active);
    appendLog("ENGINE", "music subsystem initialized");

    if (!state.raycast.active && !state.window.quitRequested) {
        if (!host.bootScript()) {
            // No script: the fixed intro view with its song.
            audioPlayers().playXmi("gu61", false, false);
            state.mainMenu = true;
            state.requestedView = "INTRO:davedi";
        }
    }

    if (state.window.quitRequested) return;
    host.updateFrame();
    host.presentFrame(true);
    if (!host.loadCursors()) {
        std::fprintf(stderr, "WARNING: Failed to initialize cursors, using system defaults\n");
    }
    state.appliedRoom = state.room;
    state.running = true;
    if (updaterAcknowledgement) updaterAcknowledgement();
    while (host.pumpMessages()) {
        host.updateSceneMix();
        host.updateFrame();
        host.presentFrame(false);
    }
}

}  // namespace

void setUpdaterAcknowledgementHook(std::function<void()> hook) { updaterAcknowledgement = std::move(hook); }

void runEngineWith(EngineState& state, EngineHost& host) {
    appendLog("ENGINE", "engine initialization begin");

    std::exception_ptr runFailure;
    bool timerRaised = false;
    try {
        startAndRun(state, host, timerRaised);
    } catch (...) {
        runFailure = std::current_exception();
    }

    std::exception_ptr shutdownFailure;
    runShutdownStep([&] { host.saveConfiguration(); }, shutdownFailure);
    // A ghost loader still running is waited for while the archive caches it
    // reads exist; static destruction would be too late.
    runShutdownStep(
        [&] {
            if (state.dungeon.module != nullptr) state.dungeon.module->shutdown();
        },
        shutdownFailure);
    runShutdownStep([] { shutdownMusic(); }, shutdownFailure);
    runShutdownStep([&] { host.shutdownAudio(); }, shutdownFailure);
    runShutdownStep([&] { host.destroyCursors(); }, shutdownFailure);
    runShutdownStep([&] { host.destroyMainWindow(); }, shutdownFailure);
    appendLog("ENGINE", "engine shutdown complete");
    if (timerRaised) runShutdownStep([&] { host.restoreTimerAndPriorities(); }, shutdownFailure);

    if (runFailure) std::rethrow_exception(runFailure);
    if (shutdownFailure) std::rethrow_exception(shutdownFailure);
}

}  // namespace tavrin
