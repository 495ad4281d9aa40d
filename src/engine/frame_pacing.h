#pragma once
// Frame pacing: when `presentFrame` draws, how long it waits otherwise, and
// the render-rate measurement. The clock is a seam, and the wait and the
// display refresh rate are the state's platform seams, so that the arithmetic
// runs against a fake clock in tests.

#include <cstdint>

#include "engine/engine_state.h"

namespace tavrin {

// The frame period for a rate in frames per second, in microseconds. A rate
// that is not a positive finite number counts as 24.
std::int64_t frameInterval(double rate);

// The display period for a refresh rate in hertz, in microseconds.
std::int64_t displayPeriod(int refreshRate);

// The engine's clock. Tests install a fake source; null means the steady clock.
using EngineClockSource = EngineTime (*)();
extern EngineClockSource engineClockSource;
EngineTime engineNow();

struct PresentDecision {
    enum class Kind { skip, wait, draw };
    Kind kind = Kind::skip;
    std::uint32_t waitMilliseconds = 0;  // for Kind::wait
    // For Kind::draw: the time the next period counts from. A present that
    // comes a little after its display period was due counts from when it was
    // due, so that the lateness of each wake does not add up and the rate
    // holds at the display's instead of slipping below it; any other present
    // counts from now.
    EngineTime slot{};
};

// The first half of a present: whether to draw now or how long to wait first.
// displayPeriodMicros is the display period; ghostVisible says the dungeon's
// ghost is on screen (the dungeon view then draws even without a redraw
// request).
PresentDecision decidePresent(const EngineState& state, bool force, bool quitting, bool ghostVisible,
                              EngineTime now, std::int64_t displayPeriodMicros);

// The bookkeeping after a drawing present that started at t0 and ended at t1:
// the render-rate measurement, and the next period counted from slot (the
// decision's).
void recordPresent(EngineState& state, EngineTime slot, EngineTime t0, EngineTime t1);

// The paced present every loop calls; forced presents never wait. It waits
// through the platform's input-aware wait at the monitor's refresh rate
// (without them nothing waits and 60 Hz is used).
void presentFrame(EngineState& state, bool force);

}  // namespace tavrin
