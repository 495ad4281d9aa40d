#include "engine/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dungeon_module.h"
#include "engine/engine_platform.h"
#include "engine/renderer_selection.h"

namespace tavrin {

EngineClockSource engineClockSource = nullptr;

EngineTime engineNow() { return engineClockSource != nullptr ? engineClockSource() : EngineClock::now(); }

std::int64_t frameInterval(double rate) {
    if (!std::isfinite(rate) || !(rate > 0.0)) rate = 24.0;
    const double period = 1000000.0 / rate;
    if (!std::isfinite(period) || period < 1.0) return 1;
    if (period >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(period);
}

std::int64_t displayPeriod(int refreshRate) { return 1000000 / std::max(1, refreshRate); }

namespace {

std::int64_t microsBetween(EngineTime from, EngineTime to) {
    return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

// Whole milliseconds left of a period, truncated, never negative, and small
// enough for the wait call (whose largest value means "forever").
std::uint32_t remainingMilliseconds(std::int64_t periodMicros, std::int64_t elapsedMicros) {
    std::int64_t remaining = 0;
    if (elapsedMicros < 0) {
        // The last present lies ahead of the clock: wait the whole period at most.
        remaining = periodMicros;
    } else {
        remaining = periodMicros - elapsedMicros;  // both non-negative: no overflow
    }
    const std::int64_t ms = std::max<std::int64_t>(0, remaining / 1000);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, 0xFFFFFFFE));
}

}  // namespace

PresentDecision decidePresent(const EngineState& state, bool force, bool quitting, bool ghostVisible,
                              EngineTime now, std::int64_t displayPeriodMicros) {
    using Kind = PresentDecision::Kind;
    if (quitting) return {Kind::skip, 0};
    const std::int64_t clipPeriod = frameInterval(state.animationRate);
    const std::int64_t elapsed = microsBetween(state.lastPresent, now);

    if (!force && state.raycast.active && !state.redraw && !ghostVisible) {
        return {Kind::wait, static_cast<std::uint32_t>(std::max<std::int64_t>(1, displayPeriodMicros / 1000))};
    }
    if (!force && elapsed < displayPeriodMicros) {
        return {Kind::wait, remainingMilliseconds(displayPeriodMicros, elapsed)};
    }
    const std::int64_t period = state.viewAnimation.active ? clipPeriod : displayPeriodMicros;
    if (!force && elapsed < period && !state.redraw) {
        std::uint32_t wait = remainingMilliseconds(period, elapsed);
        if (state.viewAnimation.active) {
            // Wake no later than the animation's next frame is due: a wait
            // measured from a present that came late would carry that delay
            // into every later frame, and the picture would drift behind the
            // clip's clock (and its speech) for as long as the clip runs.
            const std::int64_t untilDue = microsBetween(now, state.viewAnimation.start) + clipPeriod;
            wait = std::min(wait, remainingMilliseconds(untilDue, 0));
        }
        return {Kind::wait, wait};
    }
    EngineTime slot = now;
    if (!force && !state.viewAnimation.active && elapsed - displayPeriodMicros < displayPeriodMicros / 2) {
        // Late by less than half a period: keep to the display's beat. Later
        // than that (a slow render, an idle view that changed again) the beat
        // starts afresh, so presents never bunch up to catch up.
        slot = state.lastPresent + std::chrono::microseconds(displayPeriodMicros);
    }
    return {Kind::draw, 0, slot};
}

void recordPresent(EngineState& state, EngineTime slot, EngineTime t0, EngineTime t1) {
    if (state.fpsWindowStart == EngineTime{}) state.fpsWindowStart = t0;
    state.renderedFrames += 1;
    state.renderSeconds += std::chrono::duration<double>(t1 - t0).count();
    if (std::chrono::duration<double>(t1 - state.fpsWindowStart).count() >= 0.5) {
        if (state.renderSeconds > 0.0) state.measuredFps = state.renderedFrames / state.renderSeconds;
        state.renderedFrames = 0;
        state.renderSeconds = 0.0;
        state.fpsWindowStart = t1;
    }
    state.lastPresent = slot;
    state.redraw = false;
}

void presentFrame(EngineState& state, bool force) {
    const int refresh = engineRefreshRate(state);
    const bool ghostVisible = state.dungeon.module != nullptr && state.dungeon.module->ghostVisible();
    const EngineTime now = engineNow();
    const PresentDecision decision =
        decidePresent(state, force, state.window.quitRequested, ghostVisible, now, displayPeriod(refresh));
    switch (decision.kind) {
        case PresentDecision::Kind::skip:
            return;
        case PresentDecision::Kind::wait:
            engineWaitForInput(state, decision.waitMilliseconds);
            return;
        case PresentDecision::Kind::draw:
            break;
    }
    // Without a ready back end nothing is drawn and the pending redraw stays
    // pending for the back end that becomes ready; the caller's loop still
    // turns at the display's pace instead of spinning.
    if (!state.window.rendererReady) {
        if (!force) {
            engineWaitForInput(state, static_cast<std::uint32_t>(std::max<std::int64_t>(1, displayPeriod(refresh) / 1000)));
        }
        return;
    }
    const EngineTime t0 = now;
    renderActiveView(state);
    const EngineTime t1 = engineNow();
    recordPresent(state, decision.slot, t0, t1);
}

}  // namespace tavrin
