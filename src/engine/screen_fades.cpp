#include "engine/screen_fades.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/presentation_frame.h"

namespace tavrin {

FadeFactors fadeFactors(bool fadeIn, unsigned level) {
    const unsigned l = std::min(level, 16u);
    if (fadeIn) return FadeFactors{std::min(64 * l, 256u), std::min(32 * l, 256u), 16 * l};
    const unsigned greenBlue = 256 - std::min(32 * l, 256u);
    return FadeFactors{256 - 16 * l, greenBlue, greenBlue};
}

void fadePixels(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination, bool fadeIn,
                unsigned level) {
    const FadeFactors factors = fadeFactors(fadeIn, level);
    const unsigned channel[3] = {factors.red, factors.green, factors.blue};
    const std::size_t n = std::min(source.size(), destination.size());
    const std::size_t whole = n - n % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        destination[i] = static_cast<std::uint8_t>((source[i] * channel[0]) >> 8);
        destination[i + 1] = static_cast<std::uint8_t>((source[i + 1] * channel[1]) >> 8);
        destination[i + 2] = static_cast<std::uint8_t>((source[i + 2] * channel[2]) >> 8);
    }
    for (std::size_t i = whole; i < n; ++i) {
        destination[i] = static_cast<std::uint8_t>((source[i] * channel[i % 3]) >> 8);
    }
}

void fadeScreen(EngineState& state, bool fadeIn) {
    // What the band shows now: the video a playback shows, else the view.
    const VdxVideo* video = state.screen.playingVideo != nullptr ? state.screen.playingVideo : state.viewVideo.get();
    const PresentedFrame shown = currentPresentationFrame(state, video, state.viewFrame);
    const std::vector<std::uint8_t> source(shown.begin(), shown.end());

    struct Restore {
        ScreenState& screen;
        ~Restore() {
            screen.fadeFrame.clear();
            screen.fadeInProgress = false;
        }
    } restore{state.screen};
    state.screen.fadeInProgress = true;
    state.screen.fadeFrame.resize(source.size());

    const EngineTime start = engineNow();
    int lastStep = -1;
    while (!state.window.quitRequested) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(engineNow() - start).count();
        const int step = static_cast<int>(std::min<long long>(std::max<long long>(elapsed, 0) / 66, 16));
        if (step != lastStep) {
            fadePixels(source, state.screen.fadeFrame, fadeIn, static_cast<unsigned>(step));
            state.redraw = true;
            presentFrame(state, true);
            lastStep = step;
        }
        if (step == 16) break;
        if (!enginePumpMessages(state)) break;
        engineSleep(state, 2);
    }
}

void fadeIn(EngineState& state) { fadeScreen(state, true); }

void fadeToBasement(EngineState& state) {
    // A failing present must not leave the picture dimmed.
    struct Restore {
        ScreenState& screen;
        bool done = false;
        ~Restore() {
            if (!done) screen.fadeLevel = 255;
        }
    } restore{state.screen};
    for (int i = 1; i <= 18 && !state.window.quitRequested; ++i) {
        state.screen.fadeLevel = static_cast<std::uint8_t>((18 - i) * 255 / 18);
        state.redraw = true;
        presentFrame(state, true);
        if (!enginePumpMessages(state)) break;
        engineSleep(state, 16);
    }
    state.screen.fadeLevel = 255;
    restore.done = true;
    state.screen.blackScreen = true;
    state.redraw = true;
    presentFrame(state, true);
}

}  // namespace tavrin
