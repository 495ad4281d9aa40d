#pragma once
// A state of its own for every engine test, with a fake clock and a
// recording back-end table.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_players.h"
#include "audio/music_mix.h"
#include "audio/pcm_player.h"
#include "core/config.h"
#include "engine/dungeon_module.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/renderer_selection.h"
#include "engine/view_machine.h"

namespace tavrin::testing {

// A clock that moves only when told to.
struct FakeClock {
    static inline EngineTime now = EngineTime{} + std::chrono::hours(1);
    static EngineTime read() { return now; }
    static void advance(std::chrono::microseconds step) { now += step; }
};

// Every back-end operation called, as "<operation> <backend>", and what the
// last calls received.
struct RecordingBackend {
    static inline std::vector<std::string> calls;
    static inline bool failInitialise[2] = {false, false};
    static inline std::chrono::microseconds renderCost{0};
    static inline PresentTarget lastTarget;
    static inline PresentedFrame lastFrame;
    // Called with every 2-D frame presented (before it is recorded).
    static inline std::function<void(PresentedFrame)> onFrame;
    static inline RaycastView lastRaycastView;

    template <int backend>
    static void initialise(const PresentTarget& target) {
        calls.push_back("initialise " + std::to_string(backend));
        lastTarget = target;
        if (failInitialise[backend]) throw std::runtime_error("device lost on " + std::to_string(backend));
    }
    template <int backend>
    static void presentRaycast(const PresentTarget& target, const RaycastView& view) {
        present("raycast", backend, target);
        lastRaycastView = view;
    }
    template <int backend>
    static void presentFrame(const PresentTarget& target, PresentedFrame frame) {
        present("frame", backend, target);
        if (onFrame) onFrame(frame);
        lastFrame = frame;
    }
    template <int backend>
    static void resize(const PresentTarget& target, std::uint32_t width, std::uint32_t height) {
        calls.push_back("resize " + std::to_string(backend) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
        lastTarget = target;
    }
    template <int backend>
    static void shutdown() {
        calls.push_back("shutdown " + std::to_string(backend));
    }
    static void present(const char* what, int backend, const PresentTarget& target) {
        calls.push_back(std::string(what) + " " + std::to_string(backend));
        lastTarget = target;
        FakeClock::advance(renderCost);
    }

    template <int backend>
    static constexpr RendererOperations operations() {
        return RendererOperations{initialise<backend>, presentRaycast<backend>, presentFrame<backend>,
                                  resize<backend>, shutdown<backend>};
    }
    static const RendererBackendTable table;

    static void reset() {
        calls.clear();
        failInitialise[0] = failInitialise[1] = false;
        renderCost = std::chrono::microseconds(0);
        lastTarget = PresentTarget{};
        lastFrame = {};
        onFrame = nullptr;
        lastRaycastView = RaycastView{};
    }
};

inline const RendererBackendTable RecordingBackend::table{operations<0>(), operations<1>()};

// Each test runs on a state of its own, fresh from construction; what lives
// outside the engine (the clock, the recording back end, the configuration,
// the audio mix and the seams the engine still reaches as process-wide
// records) is put back around it.
// A dungeon module that writes down what the engine asks of it, in order,
// through `note` (its own list when none is given), and hands out `frame` as
// its view. The presentation's calls (view, leave view), made on every
// presented frame, are written down only when asked for.
struct RecordingDungeon : DungeonModule {
    std::vector<std::string> calls;
    void (*note)(const std::string& call) = nullptr;
    bool recordPresentation = false;
    RaycastView frame;
    bool ghost = false;

    void record(const std::string& call) {
        if (note != nullptr) {
            note(call);
        } else {
            calls.push_back(call);
        }
    }
    void enter(EngineState&) override { record("enter"); }
    void step(EngineState&) override { record("step"); }
    RaycastView view(EngineState&) override {
        if (recordPresentation) record("view");
        return frame;
    }
    void input(EngineState&, const DungeonInput& event) override {
        switch (event.kind) {
            case DungeonInput::Kind::keyDown:
                record("key down " + std::to_string(event.key) + (event.repeat ? " repeat" : ""));
                break;
            case DungeonInput::Kind::keyUp:
                record("key up " + std::to_string(event.key));
                break;
            case DungeonInput::Kind::releaseKeys:
                record("clear keys");
                break;
            case DungeonInput::Kind::pointerMoved:
                record("pointer " + std::to_string(event.x) + "," + std::to_string(event.y));
                break;
            case DungeonInput::Kind::mouseMotion:
                record("look " + std::to_string(event.dx) + "," + std::to_string(event.dy));
                break;
        }
    }
    void park(EngineState&) override { record("park"); }
    void resume(EngineState&) override { record("resume"); }
    void showCursor(bool shown) override { record(shown ? "show cursor" : "hide cursor"); }
    void scriptVideo(EngineState&, const QsxVideoCommand& command) override {
        record("video " + std::to_string(command.reference));
    }
    bool ghostVisible() const override { return ghost; }
    void leaveView() override {
        if (recordPresentation) record("leave view");
    }
    void shutdown() override { record("shutdown"); }
};

// Players of a machine without sound, which every engine test starts with:
// nothing plays, a prepared song counts as started and no MIDI mode is
// selected.
struct SilentPlayers final : AudioPlayers {
    void playPcm(PcmClip) override {}
    void stopPcm() override {}
    bool pcmPlaying() override { return false; }
    bool playCdTrack(const std::filesystem::path&) override { return false; }
    void stopCdTrack() override {}
    bool cdTrackPlaying() override { return false; }
    void setSceneMix(bool) override {}
    void playXmi(const std::string&, bool, bool) override {}
    void prepareXmi(const std::string&, bool, bool, bool) override {}
    void releaseMusicStartGate() override {}
    bool isPreparedMusicStarted() override { return true; }
    void waitForPreparedMusic() override {}
    void startPreparedMusic() override {}
    void stopMusicTrack() override {}
    bool musicPlaying() override { return false; }
    std::string midiMode() override { return {}; }
};

class EngineTest : public ::testing::Test {
protected:
    EngineState state;
    SilentPlayers silentPlayers;

    void SetUp() override {
        resetProcess();
        installAudioPlayers(&silentPlayers);
        state = EngineState{};
        state.window.rendererTable = &RecordingBackend::table;
    }
    void TearDown() override { resetProcess(); }

    static void resetProcess() {
        installAudioPlayers(nullptr);
        presentScale = 1.0f;
        engineClockSource = &FakeClock::read;
        RecordingBackend::reset();
        appConfig = nlohmann::json::parse(defaultConfigText);
        pcmPlayer.pcmPaused = false;
        musicMix.sceneGameplay = false;
        musicMix.sceneLevel = 1.0f;
    }
};

}  // namespace tavrin::testing
