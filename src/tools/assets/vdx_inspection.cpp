#include "tools/assets/vdx_inspection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "core/utf8_path.h"
#include "tools/assets/masked_frame.h"
#include "tools/assets/png_file.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The checkerboard that stands for transparency in the preview.
constexpr std::uint8_t checkerDark = 192;
constexpr std::uint8_t checkerLight = 240;

void resetFrames(VdxInspection& page) {
    page.paintVideo = VdxVideo{};
    page.frameChunks.clear();
    page.currentFrame = 0;
}

std::vector<std::uint8_t> maskSupport(const VdxInspection& page, std::uint64_t frame,
                                      std::span<const std::uint8_t> edits) {
    const std::vector<std::uint8_t> rgba = composeMaskedFrame(page.paintVideo, frame, frameChunk(page, frame), true,
                                                              maskBackgroundTransparent, edits);
    std::vector<std::uint8_t> alpha(rgba.size() / 4);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[4 * i + 3];
    return alpha;
}

}  // namespace

std::optional<std::string> prepareMaskPainting(VdxInspection& page, std::string_view name) {
    page.frameChunks.clear();
    page.displayRgb.clear();
    page.maskEdits.clear();
    page.project = MaskProject{};
    page.dirtyMaskFrames.clear();
    page.autosaveErrorShown = false;
    page.strokeActive = false;
    page.currentFrame = 0;

    try {
        page.paintVideo = parseVdxInArchive(name, page.inspectedVideo.data, nullptr);
        decodeVdxFrames(page.paintVideo);
        for (std::size_t index = 0; index < page.inspectedVideo.chunks.size(); ++index) {
            const std::uint8_t type = page.inspectedVideo.chunks[index].type;
            if (type == vdxChunkBitmap || type == vdxChunkDelta ||
                (type == vdxChunkRepeat && !page.frameChunks.empty())) {
                page.frameChunks.push_back(index);
            }
        }
        if (page.frameChunks.size() != page.paintVideo.rgbFrames.size()) {
            throw std::runtime_error("VDX frame/chunk count mismatch");
        }
    } catch (...) {
        // A video that did not prepare leaves no frames behind: stepping,
        // playing or exporting must not reach into a stale frame map.
        resetFrames(page);
        throw;
    }
    page.currentFrame = 0;

    try {
        openMaskProject(page.project, name, page.inspectedVideo.data, static_cast<std::uint64_t>(page.paintVideo.width),
                        static_cast<std::uint64_t>(page.paintVideo.height), page.frameCount());
        loadMaskFrames(page.project, page.maskEdits);
    } catch (const std::exception& error) {
        page.project.ok = false;
        return std::string(error.what());
    }
    return std::nullopt;
}

const VdxChunk& frameChunk(const VdxInspection& page, std::uint64_t frame) {
    if (frame >= page.frameChunks.size()) throw std::out_of_range("Frame has no chunk");
    const std::uint64_t index = page.frameChunks[frame];
    if (index >= page.inspectedVideo.chunks.size()) throw std::out_of_range("Frame chunk is outside the video");
    return page.inspectedVideo.chunks[index];
}

std::span<const std::uint8_t> maskEditsForFrame(const VdxInspection& page, std::uint64_t frame) {
    const auto found = page.maskEdits.find(frame);
    if (found == page.maskEdits.end()) return {};
    return found->second;
}

bool composeDisplayFrame(VdxInspection& page) {
    const std::uint64_t frame = page.currentFrame;
    if (frame >= page.frameCount()) return false;
    const VdxBuffer& picture = page.paintVideo.rgbFrames[frame];
    if (!picture || picture->empty()) return false;
    const std::vector<std::uint8_t> rgba =
        composeMaskedFrame(page.paintVideo, frame, frameChunk(page, frame), page.alphaMode, page.backgroundMode,
                           maskEditsForFrame(page, frame));
    const int width = page.paintVideo.width;
    const int height = page.paintVideo.height;
    const std::size_t pixels = rgba.size() / 4;
    std::vector<std::uint8_t> display(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        if (rgba[4 * i + 3] != 0) {
            std::copy_n(&rgba[4 * i], 3, &display[3 * i]);
        } else {
            const std::size_t x = width > 0 ? i % static_cast<std::size_t>(width) : 0;
            const std::size_t y = width > 0 ? i / static_cast<std::size_t>(width) : 0;
            const std::uint8_t grey = (x / 8 + y / 8) % 2 == 1 ? checkerDark : checkerLight;
            std::fill_n(&display[3 * i], 3, grey);
        }
    }
    page.displayRgb = std::move(display);
    page.displayWidth = width;
    page.displayHeight = height;
    return true;
}

std::string frameLabel(const VdxInspection& page) {
    return fmt::format("Frame {} / {}{}", page.currentFrame + 1, page.frameCount(),
                       page.maskEdits.contains(page.currentFrame) ? " - edited mask" : "");
}

std::uint64_t playbackFrame(std::uint64_t startFrame, std::uint64_t elapsedMs, double rate) {
    return startFrame + static_cast<std::uint64_t>(static_cast<double>(elapsedMs) * rate / 1000.0);
}

std::uint64_t playbackAudioStart(std::uint64_t frame, double rate, std::uint64_t pcmBytes) {
    const double start = static_cast<double>(frame) * 22050.0 / rate;
    if (!(start < static_cast<double>(pcmBytes))) return pcmBytes;
    return static_cast<std::uint64_t>(start);
}

AutosaveOutcome autosaveMasks(VdxInspection& page) {
    AutosaveOutcome outcome;
    if (page.dirtyMaskFrames.empty()) return outcome;
    try {
        while (!page.dirtyMaskFrames.empty()) {
            const std::uint64_t frame = *page.dirtyMaskFrames.begin();
            std::span<const std::uint8_t> edits = maskEditsForFrame(page, frame);
            std::vector<std::uint8_t> zeros;
            if (edits.empty()) {
                zeros.assign(static_cast<std::size_t>(page.paintVideo.width) *
                                 static_cast<std::size_t>(std::max(page.paintVideo.height, 0)),
                             0);
                edits = zeros;
            }
            if (frame >= page.frameChunks.size()) throw std::out_of_range("Frame has no chunk");
            const std::uint64_t chunkIndex = page.frameChunks[frame];
            const std::vector<std::uint8_t> support = maskSupport(page, frame, edits);
            saveMaskFrame(page.project, frame, chunkIndex, edits, support);
            page.dirtyMaskFrames.erase(frame);
        }
    } catch (const std::exception& error) {
        outcome.ok = false;
        outcome.status =
            "MASK NOT SAVED. Edits remain in memory; fix the save error before changing clips or closing.";
        if (!page.autosaveErrorShown) {
            page.autosaveErrorShown = true;
            outcome.errorBox = error.what();
        }
        return outcome;
    }
    page.autosaveErrorShown = false;
    outcome.status = "Mask autosaved: " + pathToUtf8(page.project.folder);
    return outcome;
}

bool beginBrushStroke(VdxInspection& page, bool rightButton, bool shift) {
    if (!page.brushEnabled || !page.alphaMode || !page.project.ok || page.frameCount() == 0) return false;
    page.strokeActive = true;
    page.strokeRightButton = rightButton;
    page.strokeUndo = rightButton && shift;
    page.strokeFrame = page.currentFrame;
    page.lastBrushPoint = BrushPoint{};
    return true;
}

void paintBrushStroke(VdxInspection& page, BrushPoint point) {
    const int width = page.displayWidth;
    const int height = page.displayHeight;
    std::vector<std::uint8_t>& plane = page.maskEdits[page.currentFrame];
    if (plane.empty()) plane.assign(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), 0);
    const std::uint8_t value = page.strokeUndo ? maskEditNone
                               : page.strokeRightButton ? maskEditExclude
                                                        : maskEditInclude;

    if (page.lastBrushPoint.x < 0) page.lastBrushPoint = point;
    const BrushPoint last = page.lastBrushPoint;
    const std::int64_t dx = static_cast<std::int64_t>(point.x) - last.x;
    const std::int64_t dy = static_cast<std::int64_t>(point.y) - last.y;
    const std::int64_t steps = std::max<std::int64_t>(1, std::max(std::llabs(dx), std::llabs(dy)));
    const int size = page.brushSize;
    const int half = size / 2;
    if (plane.size() == static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0)) {
        for (std::int64_t i = 0; i <= steps; ++i) {
            const std::int64_t cx = last.x + dx * i / steps;
            const std::int64_t cy = last.y + dy * i / steps;
            const std::int64_t left = std::max<std::int64_t>(cx - half, 0);
            const std::int64_t right = std::min<std::int64_t>(cx - half + size, width);
            const std::int64_t top = std::max<std::int64_t>(cy - half, 0);
            const std::int64_t bottom = std::min<std::int64_t>(cy - half + size, height);
            for (std::int64_t y = top; y < bottom; ++y) {
                for (std::int64_t x = left; x < right; ++x) plane[static_cast<std::size_t>(y * width + x)] = value;
            }
        }
    }
    page.lastBrushPoint = point;
    page.dirtyMaskFrames.insert(page.currentFrame);
}

bool finishBrushStroke(VdxInspection& page, std::optional<BrushPoint> release) {
    if (!page.strokeActive) return false;
    const bool paints = release && page.alphaMode && page.brushEnabled && page.strokeFrame == page.currentFrame &&
                        (release->x != page.lastBrushPoint.x || release->y != page.lastBrushPoint.y);
    if (paints) paintBrushStroke(page, *release);
    page.strokeActive = false;
    page.lastBrushPoint = BrushPoint{};
    return paints;
}

bool resetBrushFrame(VdxInspection& page) {
    if (!page.project.ok || page.frameCount() == 0) return false;
    page.maskEdits.erase(page.currentFrame);
    page.dirtyMaskFrames.insert(page.currentFrame);
    return true;
}

PanelPlacement framePanelPlacement(int clientWidth, int clientHeight, int displayWidth, int displayHeight) {
    PanelPlacement placement;
    if (displayWidth <= 0 || displayHeight <= 0) return placement;
    const double scale = std::min(static_cast<double>(clientWidth) / displayWidth,
                                  static_cast<double>(clientHeight) / displayHeight);
    placement.width = std::max(1, static_cast<int>(displayWidth * scale));
    placement.height = std::max(1, static_cast<int>(displayHeight * scale));
    placement.x = (clientWidth - placement.width) / 2;
    placement.y = (clientHeight - placement.height) / 2;
    return placement;
}

std::optional<BrushPoint> panelPointToFrame(int clientWidth, int clientHeight, int displayWidth, int displayHeight,
                                            int x, int y) {
    if (displayWidth <= 0 || displayHeight <= 0) return std::nullopt;
    const PanelPlacement placement = framePanelPlacement(clientWidth, clientHeight, displayWidth, displayHeight);
    const int px = x - placement.x;
    const int py = y - placement.y;
    if (px < 0 || px >= placement.width || py < 0 || py >= placement.height) return std::nullopt;
    return BrushPoint{static_cast<std::int32_t>(static_cast<std::int64_t>(px) * displayWidth / placement.width),
                      static_cast<std::int32_t>(static_cast<std::int64_t>(py) * displayHeight / placement.height)};
}

std::vector<std::uint8_t> readArchiveEntry(const std::filesystem::path& archivePath, const RlEntry& entry) {
    std::ifstream in(archivePath, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open HVB file.");
    in.seekg(static_cast<std::streamoff>(entry.offset));
    std::vector<std::uint8_t> bytes;
    // The length comes from the index: a length past the end of the archive
    // is a short read, not an allocation of whatever the index claims.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(archivePath, ec);
    if (!in || ec || entry.offset > size || entry.length > size - entry.offset) {
        throw std::runtime_error("Cannot read archive entry.");
    }
    bytes.resize(static_cast<std::size_t>(entry.length));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Cannot read archive entry.");
    }
    return bytes;
}

void exportFramePng(const VdxInspection& page, const std::filesystem::path& path, std::uint64_t frame) {
    const VdxVideo& video = page.paintVideo;
    if (frame >= page.frameCount()) throw std::out_of_range("Frame is not decoded");
    const std::string name = pathToUtf8(path);
    const bool hasPlane = frame < video.indexFrames.size() && video.indexFrames[frame] &&
                          !video.indexFrames[frame]->empty();
    if (!page.alphaMode && hasPlane) {
        std::vector<RgbTriple> palette(256);
        const VdxPalette& colours = video.framePalettes.at(frame);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
        }
        writePngWithPalette(name, *video.indexFrames[frame], video.width, video.height, false, palette);
        return;
    }
    const std::vector<std::uint8_t> rgba = composeMaskedFrame(video, frame, frameChunk(page, frame), page.alphaMode,
                                                              page.backgroundMode, maskEditsForFrame(page, frame));
    writePng(name, rgba, video.width, video.height, true);
}

std::string framePngName(std::uint64_t frame) { return fmt::format("{:05}.png", frame); }

std::filesystem::path dumpFolderFor(const VdxInspection& page, const std::filesystem::path& parent) {
    return parent / pathFromUtf8(page.paintVideo.name).stem();
}

std::filesystem::path dumpFramePngs(const VdxInspection& page, const std::filesystem::path& parent,
                                    const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    const fs::path folder = dumpFolderFor(page, parent);
    if (!fs::create_directories(folder)) {
        throw std::runtime_error(
            "Output folder already exists. Choose another parent folder or rename the existing output.");
    }
    const std::uint64_t count = page.frameCount();
    for (std::uint64_t frame = 0; frame < count; ++frame) {
        exportFramePng(page, folder / framePngName(frame), frame);
        if (progress) progress(frame + 1, count);
    }
    return folder;
}

}  // namespace tavrin
