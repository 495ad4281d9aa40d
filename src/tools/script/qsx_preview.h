#pragma once
// The script editor's preview without its window: the decoded script, the
// video shown for the chosen input loop and scene, the frame on screen, and
// the transport that steps and plays it. What it does to the window, the
// timer and the sound goes through QsxPreviewHost.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/script/qsx_analyser.h"
#include "tools/script/rl_name_table.h"
#include "video/vdx.h"

namespace tavrin {

class QsxPreviewHost {
public:
    virtual ~QsxPreviewHost() = default;
    virtual void startTimer() = 0;
    virtual void killTimer() = 0;
    virtual void playPcmCopy(std::span<const std::uint8_t> samples) = 0;
    virtual void pausePcm() = 0;
    virtual void resumePcm() = 0;
    virtual void stopPcm() = 0;
    virtual void setPlayButtonText(std::string_view text) = 0;
    virtual void repaint(bool erase) = 0;
};

struct QsxPreviewState {
    RlNameIndex names;
    std::optional<QsxAnalysis> analysis;
    std::optional<VdxVideo> video;
    std::size_t selectedLoop = 0;
    std::size_t selectedCandidate = 0;
    std::size_t frame = 0;
    bool playing = false;

    std::size_t frameCount() const { return video ? video->rgbFrames.size() : 0; }
};

// Stops the timer and the sound; with `resetFrame` also goes back to frame 0.
void stopPreviewPlayback(QsxPreviewState& state, QsxPreviewHost& host, bool resetFrame);

// Decodes the video of the selected loop and scene and shows its last frame.
// Returns the status line to show (nothing when there is no loop to show).
std::optional<std::string> loadScenePreview(QsxPreviewState& state, QsxPreviewHost& host);

// The transport buttons and the timer. Each needs a video with frames, apart
// from Stop; the tick returns false when it was not the preview's to take.
void previewPrevious(QsxPreviewState& state, QsxPreviewHost& host);
void previewNext(QsxPreviewState& state, QsxPreviewHost& host);
void previewPlayPause(QsxPreviewState& state, QsxPreviewHost& host);
bool previewTick(QsxPreviewState& state, QsxPreviewHost& host);

}  // namespace tavrin
