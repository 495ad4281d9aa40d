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

void fadeScreen(bool fadeIn) {
    // What the band shows now: the video a playback shows, else the view.
    const VdxVideo* video = playingVideo != nullptr ? playingVideo : engineState.viewVideo.get();
    const PresentedFrame shown = currentPresentationFrame(video, engineState.viewFrame);
    const std::vector<std::uint8_t> source(shown.begin(), shown.end());

    struct Restore {
        ~Restore() {
            fadeFrame.clear();
            fadeInProgress = false;
        }
    } restore;
    fadeInProgress = true;
    fadeFrame.resize(source.size());

    const EngineTime start = engineNow();
    int lastStep = -1;
    while (!quitRequested) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(engineNow() - start).count();
        const int step = static_cast<int>(std::min<long long>(std::max<long long>(elapsed, 0) / 66, 16));
        if (step != lastStep) {
            fadePixels(source, fadeFrame, fadeIn, static_cast<unsigned>(step));
            engineState.redraw = true;
            presentFrame(true);
            lastStep = step;
        }
        if (step == 16) break;
        if (!enginePumpMessages()) break;
        engineSleep(2);
    }
}

void fadeIn() { fadeScreen(true); }

void fadeToBasement() {
    // A failing present must not leave the picture dimmed.
    struct Restore {
        bool done = false;
        ~Restore() {
            if (!done) fadeLevel = 255;
        }
    } restore;
    for (int i = 1; i <= 18 && !quitRequested; ++i) {
        fadeLevel = static_cast<std::uint8_t>((18 - i) * 255 / 18);
        engineState.redraw = true;
        presentFrame(true);
        if (!enginePumpMessages()) break;
        engineSleep(16);
    }
    fadeLevel = 255;
    restore.done = true;
    blackScreen = true;
    engineState.redraw = true;
    presentFrame(true);
}

}  // namespace tavrin
