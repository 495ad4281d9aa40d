#include "engine/presentation_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine_state.h"
#include "engine/screen_planes.h"

namespace tavrin {
namespace {


std::vector<std::uint8_t> fadeLevelScratch;

PresentedFrame blackFrame() {
    static const std::vector<std::uint8_t>* black = new std::vector<std::uint8_t>(presentedFrameBytes, 0);
    return *black;
}

PresentedFrame throughFadeLevel(PresentedFrame view) {
    if (fadeLevel == 255 || view.empty()) return view;
    fadeLevelScratch.resize(view.size());
    const unsigned level = fadeLevel;
    for (std::size_t i = 0; i < view.size(); ++i) {
        fadeLevelScratch[i] = static_cast<std::uint8_t>((view[i] * level + 127) / 255);
    }
    return fadeLevelScratch;
}

PresentedFrame centred(PresentedFrame frame) {
    std::vector<std::uint8_t>& out = engineState.centredFrame;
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
    return throughFadeLevel(out);
}

}  // namespace

PresentedFrame currentPresentationFrame(const VdxVideo* video, std::uint64_t frameNumber) {
    if (!fadeFrame.empty()) return fadeFrame;
    if (blackScreen && !videoPlaying) return blackFrame();
    if (video == nullptr || video->rgbFrames.empty()) return {};
    const std::size_t index =
        static_cast<std::size_t>(std::min<std::uint64_t>(frameNumber, video->rgbFrames.size() - 1));
    const VdxBuffer& buffer = video->rgbFrames[index];
    const PresentedFrame frame = buffer ? PresentedFrame(*buffer) : PresentedFrame();

    if (engineState.screenValid && video == engineState.viewVideo.get() &&
        engineState.screenIndices.size() == screenIndexBytes && !videoPlaying &&
        engineState.screenRgb.size() == screenRgbBytes) {
        return throughFadeLevel(PresentedFrame(engineState.screenRgb).subspan(bandRgbOffset, presentedFrameBytes));
    }
    if (frame.size() == presentedFrameBytes) return throughFadeLevel(frame);
    if (frame.size() == screenRgbBytes) return throughFadeLevel(frame.subspan(bandRgbOffset, presentedFrameBytes));
    return centred(frame);
}

}  // namespace tavrin
