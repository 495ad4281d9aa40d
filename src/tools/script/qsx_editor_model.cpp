#include "tools/script/qsx_editor_model.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/utf8_path.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// File names are compared as bytes once lower-cased; a name that is not
// UTF-8 is compared through its replacement-free native form.
std::string lowerName(const fs::path& path) {
    const std::optional<std::string> name = tryPathToUtf8(path.filename());
    return asciiLower(name ? *name : path.filename().string());
}

std::string fileName(const fs::path& path) { return pathToUtf8(path.filename()); }

}  // namespace

QsxFileList listQsxFiles(const fs::path& folder) {
    QsxFileList list;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (asciiLower(pathToUtf8(it->path().extension())) != ".qsx") continue;
        list.files.push_back(it->path());
    }
    std::stable_sort(list.files.begin(), list.files.end(),
                     [](const fs::path& a, const fs::path& b) { return lowerName(a) < lowerName(b); });
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        if (lowerName(list.files[i]) == "script.qsx") list.selected = i;
    }
    return list;
}

QsxNameIndexLoad loadQsxNameIndex(const fs::path& folder) {
    QsxNameIndexLoad load;
    try {
        load.names = buildRlNameTable(folder);
    } catch (const std::exception& error) {
        load.names.clear();
        load.error = error.what();
    }
    return load;
}

QsxEditorLayout qsxEditorLayout(int width, int height) {
    const int h = std::max(100, height - 74);
    const int a = std::max(400, width - 222);
    const int e = a * 48 / 100;
    const int l = a * 38 / 100;
    QsxEditorLayout layout;
    layout.scriptList = {8, 42, 190, h};
    layout.reload = {8, 8, 58, 25};
    layout.decompile = {70, 8, 118, 25};
    layout.assemble = {a + 82, 12, 120, 25};
    layout.loopList = {206, 8, l, 350};
    layout.sceneList = {l + 210, 8, std::max(120, a - l - 132), 350};
    layout.textPane = {206, 42, e, h};
    layout.preview = {e + 214, 42, a - e - 8, h - 36};
    layout.previous = {e + 214, h + 12, 72, 25};
    layout.play = {e + 214 + 76, h + 12, 72, 25};
    layout.stop = {e + 214 + 152, h + 12, 72, 25};
    layout.next = {e + 214 + 228, h + 12, 72, 25};
    layout.statusBar = {0, height - 24, width, 24};
    return layout;
}

std::string qsxVideoLabel(const std::optional<std::uint16_t>& videoRef, const std::string& videoName,
                          const RlNameIndex& names) {
    if (!videoName.empty()) return videoName;
    if (!videoRef) return {};
    if (const auto found = names.find(*videoRef); found != names.end()) return found->second;
    return fmt::format("ref 0x{:04X}", *videoRef);
}

std::string qsxInputLoopItem(std::size_t index, const QsxInputLoop& loop, const RlNameIndex& names) {
    return fmt::format("{:03}  0x{:04X}  {} hotspot{}  {}", index + 1, loop.address, loop.hotspots.size(),
                       loop.hotspots.size() == 1 ? "" : "s", qsxVideoLabel(loop.videoRef, loop.videoName, names));
}

QsxSceneList qsxSceneCandidates(const QsxInputLoop& loop, const RlNameIndex& names) {
    QsxSceneList list;
    if (loop.candidates.empty()) {
        list.items.push_back(qsxNoCandidateItem);
        return list;
    }
    for (std::size_t i = 0; i < loop.candidates.size(); ++i) {
        const SceneCandidate& c = loop.candidates[i];
        list.items.push_back(fmt::format("Scene {:02}: 0x{:04X} {} {}", i + 1, c.address, c.opcodeName,
                                         qsxVideoLabel(c.videoRef, c.videoName, names)));
        const bool sameRef = c.videoRef && loop.videoRef && *c.videoRef == *loop.videoRef;
        const bool sameName = !c.videoName.empty() && c.videoName == loop.videoName;
        if (sameRef || sameName) list.selected = i;
    }
    return list;
}

QsxPreviewSource qsxPreviewSource(const QsxInputLoop& loop, std::size_t candidate) {
    if (candidate < loop.candidates.size()) {
        const SceneCandidate& c = loop.candidates[candidate];
        return {c.videoRef, c.videoName};
    }
    return {loop.videoRef, loop.videoName};
}

std::string qsxNoFilesStatus(const fs::path& folder) { return "No QSX files found in " + pathToUtf8(folder); }

std::string qsxNoLoopsStatus(const fs::path& script, std::size_t instructions) {
    return fmt::format("{} \u2014 {} instructions \u2014 no input loops", fileName(script), instructions);
}

std::string qsxPreviewFramesStatus(const fs::path& script, std::size_t loop, std::size_t hotspots,
                                   std::size_t frames) {
    return fmt::format("{} \u2014 input loop {} \u2014 {} hotspots \u2014 {} VDX frames", fileName(script), loop + 1,
                       hotspots, frames);
}

std::string qsxPreviewNoVideoStatus(const fs::path& script, std::size_t loop, std::size_t hotspots) {
    return fmt::format("{} \u2014 input loop {} \u2014 {} hotspots \u2014 no resolvable VDX", fileName(script),
                       loop + 1, hotspots);
}

std::string qsxPreviewCaption(const std::string& videoName, std::size_t frame, std::size_t frames, bool hasVideo) {
    if (!hasVideo || frames == 0) return "No VDX frame";
    return fmt::format("{}  \u2014  frame {} / {}", videoName, frame + 1, frames);
}

std::string qsxHotspotLabel(const QsxHotspot& hotspot) {
    return fmt::format("{} -> 0x{:04X}", hotspot.opcodeName, hotspot.target);
}

}  // namespace tavrin
