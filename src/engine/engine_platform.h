#pragma once
// The engine's calls of its platform seams (EngineState::platform), each with
// the stand-in used while the seam is empty: without a pump the quit flag
// answers, without a quit message the quit flag is set, without a sleep the
// thread sleeps, without a refresh rate the display runs at 60 Hz; the others
// do nothing.

#include <cstdint>
#include <string>

#include "engine/engine_state.h"

namespace tavrin {

bool enginePumpMessages(EngineState& state);
void enginePostQuitMessage(EngineState& state, int exitCode);
void engineSleep(const EngineState& state, std::uint32_t milliseconds);
void engineWaitForInput(const EngineState& state, std::uint32_t milliseconds);
int engineRefreshRate(const EngineState& state);
void engineErrorBox(const EngineState& state, const std::string& text);
void engineSetCursor(EngineState& state);
void engineReapplyWindowSize(EngineState& state);
void engineRefreshHoverCursor(EngineState& state);

}  // namespace tavrin
