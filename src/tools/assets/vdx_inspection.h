#pragma once
// What the VDX Info page holds about the video it shows, and the decisions it
// makes on it: preparing a loaded video for painting (decoding, the frame to
// chunk map, the mask project), the preview picture, stepping and timed
// playback, brush strokes, the mask autosave and the frame export. The window
// code calls these and shows their results; UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/rl_index.h"
#include "tools/assets/mask_project.h"
#include "video/vdx.h"

namespace tavrin {

struct BrushPoint {
    std::int32_t x = -1;
    std::int32_t y = -1;
};

inline constexpr int defaultBrushSize = 8;
inline constexpr int brushSizes[] = {1, 4, 8, 16, 32};

struct VdxInspection {
    VdxVideo inspectedVideo;  // parsed, owns the bytes, never decoded
    VdxVideo paintVideo;      // a decoded view of the same bytes
    std::vector<std::uint64_t> frameChunks;
    std::uint64_t currentFrame = 0;
    bool framePlaying = false;
    std::uint64_t playStartFrame = 0;
    std::uint64_t playStartTick = 0;
    int backgroundMode = 0;
    bool alphaMode = false;
    bool brushEnabled = false;
    int brushSize = defaultBrushSize;
    std::vector<std::uint8_t> displayRgb;
    int displayWidth = 0;
    int displayHeight = 0;

    MaskProject project;
    MaskEditMap maskEdits;
    std::set<std::uint64_t> dirtyMaskFrames;
    bool autosaveErrorShown = false;
    bool strokeActive = false;
    bool strokeRightButton = false;
    bool strokeUndo = false;
    std::uint64_t strokeFrame = 0;
    BrushPoint lastBrushPoint;

    std::uint64_t frameCount() const { return paintVideo.rgbFrames.size(); }
};

// Decodes the inspected video's bytes as `paintVideo`, maps frames to chunks
// and opens the mask project, loading its edits. Throws "VDX frame/chunk
// count mismatch" and the decoder's errors; the page then has no frames (a
// half-prepared video is never left behind to be stepped or exported). A
// project that cannot be opened or read is not fatal: its message is
// returned, with painting disabled for the video.
std::optional<std::string> prepareMaskPainting(VdxInspection& page, std::string_view name);

// The chunk of `inspectedVideo` that produced the frame; throws when the
// frame or its chunk is out of range.
const VdxChunk& frameChunk(const VdxInspection& page, std::uint64_t frame);

// The frame's edits plane, empty when it has none.
std::span<const std::uint8_t> maskEditsForFrame(const VdxInspection& page, std::uint64_t frame);

// Composes `currentFrame` into `displayRgb` (a checkerboard where it is
// transparent). False, nothing changed, when there is no such frame.
bool composeDisplayFrame(VdxInspection& page);
// "Frame {} / {}{}".
std::string frameLabel(const VdxInspection& page);

// The frame shown `elapsedMs` after playback began at `startFrame`.
std::uint64_t playbackFrame(std::uint64_t startFrame, std::uint64_t elapsedMs, double rate);
// The byte of the speech a playback from `frame` starts at, capped at its length.
std::uint64_t playbackAudioStart(std::uint64_t frame, double rate, std::uint64_t pcmBytes);

struct AutosaveOutcome {
    bool ok = true;
    // The status line after the attempt; none when it stays as it is.
    std::optional<std::string> status;
    // The text of the error box, once per run of failures.
    std::optional<std::string> errorBox;
};
AutosaveOutcome autosaveMasks(VdxInspection& page);

// Starts a stroke at a frame point: false when painting is not possible now.
bool beginBrushStroke(VdxInspection& page, bool rightButton, bool shift);
// Stamps the brush from the last point to `point` (in frame pixels).
void paintBrushStroke(VdxInspection& page, BrushPoint point);
// Ends the stroke where the button came up: the way from the last point to
// the release point is stamped too, since the last move before a release can
// be merged away. True when it painted.
bool finishBrushStroke(VdxInspection& page, std::optional<BrushPoint> release);
// Drops the frame's edits and marks it for saving; false when not possible.
bool resetBrushFrame(VdxInspection& page);

// Maps a point of the frame panel's client area into the frame; the panel
// draws the frame scaled to fit and centred.
std::optional<BrushPoint> panelPointToFrame(int clientWidth, int clientHeight, int displayWidth, int displayHeight,
                                            int x, int y);
// The drawn size and origin of the frame in the panel.
struct PanelPlacement {
    int x = 0, y = 0, width = 0, height = 0;
};
PanelPlacement framePanelPlacement(int clientWidth, int clientHeight, int displayWidth, int displayHeight);

// The bytes of one archive entry of the HVB file at `archivePath`; throws
// "Cannot open HVB file." or "Cannot read archive entry." (a short read too).
std::vector<std::uint8_t> readArchiveEntry(const std::filesystem::path& archivePath, const RlEntry& entry);

// Writes one frame: indexed with its palette, or the masked RGBA when Alpha
// Mode is on or the frame has no index plane.
void exportFramePng(const VdxInspection& page, const std::filesystem::path& path, std::uint64_t frame);
// "{:05}.png".
std::string framePngName(std::uint64_t frame);
// The folder a dump of every frame writes into, below `parent`.
std::filesystem::path dumpFolderFor(const VdxInspection& page, const std::filesystem::path& parent);
// Creates the dump folder (refusing one that exists) and writes every frame,
// calling `progress` (frames written, frame count) after each.
std::filesystem::path dumpFramePngs(const VdxInspection& page, const std::filesystem::path& parent,
                                    const std::function<void(std::uint64_t, std::uint64_t)>& progress);

}  // namespace tavrin
