#pragma once
// What the script editor shows, worked out without any window: the script
// files of the data folder, where each control goes, the texts of the loop
// and scene lists and of the status line, and which video a loop previews.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/script/qsx_analyser.h"
#include "tools/script/rl_name_table.h"

namespace tavrin {

// The ".qsx" files (any case) directly in `folder`, sorted by lower-cased
// file name, and the row to select: the last one named "script.qsx" in any
// case, else 0. A folder that cannot be listed gives what was read of it.
struct QsxFileList {
    std::vector<std::filesystem::path> files;
    std::size_t selected = 0;
};
QsxFileList listQsxFiles(const std::filesystem::path& folder);

// The name index of the data folder; when it cannot be built (index files
// whose names differ by case alone) an empty index and the reason, which the
// editor shows instead of failing.
struct QsxNameIndexLoad {
    RlNameIndex names;
    std::optional<std::string> error;
};
QsxNameIndexLoad loadQsxNameIndex(const std::filesystem::path& folder);

struct QsxControlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const QsxControlRect&, const QsxControlRect&) = default;
};

// Control places for a client area of `width` x `height` pixels. The two
// combo boxes' heights are their drop-down heights.
struct QsxEditorLayout {
    QsxControlRect scriptList, reload, decompile, assemble, loopList, sceneList, textPane, preview;
    QsxControlRect previous, play, stop, next, statusBar;
};
QsxEditorLayout qsxEditorLayout(int width, int height);

// "ref 0x{:04X}" or the name index's text when the name is empty.
std::string qsxVideoLabel(const std::optional<std::uint16_t>& videoRef, const std::string& videoName,
                          const RlNameIndex& names);

// "{:03}  0x{:04X}  {} hotspot{}  {}", numbered from 1.
std::string qsxInputLoopItem(std::size_t index, const QsxInputLoop& loop, const RlNameIndex& names);

inline constexpr char qsxNoCandidateItem[] = "No statically resolvable scene candidate";

// The scene list of one loop and the row chosen in it: the last candidate
// that shows the loop's own video, else the first. A loop without candidates
// lists the single placeholder item.
struct QsxSceneList {
    std::vector<std::string> items;
    std::size_t selected = 0;
};
QsxSceneList qsxSceneCandidates(const QsxInputLoop& loop, const RlNameIndex& names);

// The video a loop previews: the chosen candidate's, or the loop's own when
// the choice is not one of its candidates.
struct QsxPreviewSource {
    std::optional<std::uint16_t> videoRef;
    std::string videoName;
};
QsxPreviewSource qsxPreviewSource(const QsxInputLoop& loop, std::size_t candidate);

// Status line texts.
std::string qsxNoFilesStatus(const std::filesystem::path& folder);
std::string qsxNoLoopsStatus(const std::filesystem::path& script, std::size_t instructions);
std::string qsxPreviewFramesStatus(const std::filesystem::path& script, std::size_t loop, std::size_t hotspots,
                                   std::size_t frames);
std::string qsxPreviewNoVideoStatus(const std::filesystem::path& script, std::size_t loop, std::size_t hotspots);

// The preview's caption and a hotspot's label.
std::string qsxPreviewCaption(const std::string& videoName, std::size_t frame, std::size_t frames, bool hasVideo);
std::string qsxHotspotLabel(const QsxHotspot& hotspot);

}  // namespace tavrin
