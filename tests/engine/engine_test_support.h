#pragma once
// Puts the engine's process-wide state back to its start values around a test
// and offers a fake clock and a recording back-end table.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/pause_bookkeeping.h"
#include "engine/renderer_selection.h"

namespace tavrin::testing {

// A clock that moves only when told to.
struct FakeClock {
    static inline EngineTime now = EngineTime{} + std::chrono::hours(1);
    static EngineTime read() { return now; }
    static void advance(std::chrono::microseconds step) { now += step; }
};

// Every back-end operation called, as "<operation> <backend>".
struct RecordingBackend {
    static inline std::vector<std::string> calls;
    static inline bool failInitialise[2] = {false, false};
    static inline std::chrono::microseconds renderCost{0};

    static void initialise(int backend) {
        calls.push_back("initialise " + std::to_string(backend));
        if (failInitialise[backend]) throw std::runtime_error("device lost on " + std::to_string(backend));
    }
    static void present(const char* what, int backend) {
        calls.push_back(std::string(what) + " " + std::to_string(backend));
        FakeClock::advance(renderCost);
    }

    static const RendererBackendTable table;
};

inline const RendererBackendTable RecordingBackend::table = {{
    {[] { RecordingBackend::initialise(0); }, [] { RecordingBackend::initialise(1); }},
    {[] { RecordingBackend::present("raycast", 0); }, [] { RecordingBackend::present("raycast", 1); }},
    {[] { RecordingBackend::present("frame", 0); }, [] { RecordingBackend::present("frame", 1); }},
    {[] { RecordingBackend::calls.push_back("shutdown 0"); }, [] { RecordingBackend::calls.push_back("shutdown 1"); }},
}};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { resetEngine(); }
    void TearDown() override { resetEngine(); }

    static void resetEngine() {
        engineState = EngineState{};
        quitRequested = false;
        menuMode = false;
        presentScale = 1.0f;
        pauseState = PauseBookkeeping{};
        engineClockSource = &FakeClock::read;
        presentWait = nullptr;
        refreshRateSource = nullptr;
        engineRendererTable = &RecordingBackend::table;
        rendererBackend = RendererBackend::Vulkan;
        rendererReady = false;
        RecordingBackend::calls.clear();
        RecordingBackend::failInitialise[0] = RecordingBackend::failInitialise[1] = false;
        RecordingBackend::renderCost = std::chrono::microseconds(0);
        appConfig = nlohmann::json::parse(defaultConfigText);
    }
};

}  // namespace tavrin::testing
