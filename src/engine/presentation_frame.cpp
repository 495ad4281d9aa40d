#include "engine/presentation_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/screen_planes.h"

namespace tavrin {
namespace {

PresentedFrame blackFrame() {
    static const std::vector<std::uint8_t>* black = new std::vector<std::uint8_t>(presentedFrameBytes, 0);
    return *black;
}

PresentedFrame throughFadeLevel(EngineState& state, PresentedFrame view) {
    ScreenState& screen = state.screen;
    if (screen.fadeLevel == 255 || view.empty()) return view;
    screen.fadeLevelScratch.resize(view.size());
    const unsigned level = screen.fadeLevel;
    for (std::size_t i = 0; i < view.size(); ++i) {
        screen.fadeLevelScratch[i] = static_cast<std::uint8_t>((view[i] * level + 127) / 255);
    }
    return screen.fadeLevelScratch;
}

PresentedFrame centred(EngineState& state, PresentedFrame frame) {
    std::vector<std::uint8_t>& out = state.centredFrame;
    out.assign(presentedFrameBytes, 0);
    if (frame.size() % presentedFrameRowBytes == 0) {
        const std::size_t rows = frame.size() / presentedFrameRowBytes;
        const std::size_t n = std::min<std::size_t>(rows, presentedFrameHeight);
        if (n > 0) {
            const std::size_t sourceRow = (rows - n) / 2;
            const std::size_t targetRow = (presentedFrameHeight - n) / 2;
            std::memcpy(out.data() + targetRow * presentedFrameRowBytes,
                        frame.data() + sourceRow * presentedFrameRowBytes, n * presentedFrameRowBytes);
        }
    }
    return throughFadeLevel(state, out);
}

}  // namespace

PresentedFrame currentPresentationFrame(EngineState& state, const VdxVideo* video, std::uint64_t frameNumber) {
    const ScreenState& screen = state.screen;
    if (!screen.fadeFrame.empty()) return screen.fadeFrame;
    if (screen.blackScreen && !screen.videoPlaying) return blackFrame();
    if (video == nullptr || video->rgbFrames.empty()) return {};
    const std::size_t index =
        static_cast<std::size_t>(std::min<std::uint64_t>(frameNumber, video->rgbFrames.size() - 1));
    const VdxBuffer& buffer = video->rgbFrames[index];
    const PresentedFrame frame = buffer ? PresentedFrame(*buffer) : PresentedFrame();

    if (state.screenValid && video == state.viewVideo.get() && state.screenIndices.size() == screenIndexBytes &&
        !screen.videoPlaying && state.screenRgb.size() == screenRgbBytes) {
        return throughFadeLevel(state, PresentedFrame(state.screenRgb).subspan(bandRgbOffset, presentedFrameBytes));
    }
    if (frame.size() == presentedFrameBytes) return throughFadeLevel(state, frame);
    if (frame.size() == screenRgbBytes) {
        return throughFadeLevel(state, frame.subspan(bandRgbOffset, presentedFrameBytes));
    }
    return centred(state, frame);
}

}  // namespace tavrin
