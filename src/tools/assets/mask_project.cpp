#include "tools/assets/mask_project.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/fnv1a.h"
#include "core/json_numbers.h"
#include "core/platform.h"
#include "core/utf8_path.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view formatName = "tavrin.actor-mask";
constexpr std::string_view frameExtension = ".vdxmask";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    in.exceptions(std::ios::badbit);
    if (!in) throw std::ios_base::failure("Cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isFrameFile(const fs::directory_entry& entry) { return entry.path().extension() == frameExtension; }

// Same size and the same bytes; a file that cannot be read differs.
bool sameContent(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size != bytes.size()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> content(bytes.size());
    if (!content.empty() && !in.read(content.data(), static_cast<std::streamsize>(content.size()))) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<std::uint8_t>(content[i]) != bytes[i]) return false;
    }
    return true;
}

}  // namespace

std::string maskSourceKey(std::span<const std::uint8_t> bytes) {
    return fmt::format("{:016x}-{}", fnv1a64(bytes), bytes.size());
}

void openMaskProject(MaskProject& project, std::string_view sourceName, std::span<const std::uint8_t> vdxBytes,
                     std::uint64_t width, std::uint64_t height, std::uint64_t frameCount) {
    project = MaskProject{};
    project.sourceKey = maskSourceKey(vdxBytes);
    project.folder = fs::current_path() / "ActorMasks" / project.sourceKey;
    project.sourceBytes.assign(vdxBytes.begin(), vdxBytes.end());
    project.sourceName = std::string(sourceName);
    project.width = width;
    project.height = height;
    project.frameCount = frameCount;

    const fs::path source = project.folder / "source.vdx";
    if (fs::exists(source)) {
        if (!sameContent(source, project.sourceBytes)) fail("Mask project source mismatch");
    } else if (fs::is_directory(project.folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(project.folder)) {
            if (isFrameFile(entry)) fail("Mask project is missing its source snapshot");
        }
    }
    project.ok = true;
}

std::vector<std::uint8_t> decodeMaskRuns(const json& runs, std::uint64_t planeSize, bool edits) {
    if (!runs.is_array()) fail("Invalid mask runs");
    std::vector<std::uint8_t> plane;
    plane.reserve(planeSize);
    for (const json& run : runs) {
        if (!run.is_array() || run.size() != 2) fail("Invalid mask run");
        const std::optional<std::uint64_t> length = jsonInteger<std::uint64_t>(run[0]);
        const std::optional<std::uint64_t> value = jsonInteger<std::uint64_t>(run[1]);
        if (!length || !value) fail("Invalid mask run");
        const bool valueAllowed = *value == 0 || *value == 255 || (edits && *value == 1);
        if (*length == 0 || *length > planeSize - plane.size() || !valueAllowed) {
            fail("Invalid mask run length or value");
        }
        plane.insert(plane.end(), *length, static_cast<std::uint8_t>(*value));
    }
    if (plane.size() != planeSize) fail("Incomplete mask");
    return plane;
}

json encodeMaskRuns(std::span<const std::uint8_t> plane) {
    json runs = json::array();
    std::size_t at = 0;
    while (at < plane.size()) {
        std::size_t end = at + 1;
        while (end < plane.size() && plane[end] == plane[at]) ++end;
        runs.push_back(json::array({static_cast<std::uint64_t>(end - at), static_cast<std::uint64_t>(plane[at])}));
        at = end;
    }
    return runs;
}

std::filesystem::path maskFrameFileName(const MaskProject& project, std::uint64_t frame) {
    return project.folder / fmt::format("{:05}.vdxmask", frame);
}

std::pair<std::uint64_t, std::vector<std::uint8_t>> parseMaskFrame(const MaskProject& project,
                                                                    std::string_view fileName, std::string_view text,
                                                                    const MaskEditMap& loaded) {
    const json file = json::parse(text);
    const bool matches = file.at("format") == formatName && file.at("version") == 1 &&
                         file.at("source_key") == project.sourceKey && file.at("width") == project.width &&
                         file.at("height") == project.height && file.at("frame_count") == project.frameCount &&
                         jsonInteger<std::uint64_t>(file.at("frame")).has_value();
    if (!matches) fail("Unsupported or mismatched mask project");
    const std::uint64_t frame = *jsonInteger<std::uint64_t>(file.at("frame"));
    if (frame >= project.frameCount || loaded.contains(frame) || fileName != fmt::format("{:05}.vdxmask", frame)) {
        fail("Invalid mask frame number");
    }
    const std::uint64_t planeSize = project.width * project.height;
    const std::vector<std::uint8_t> support = decodeMaskRuns(file.at("support_rle"), planeSize, false);
    std::vector<std::uint8_t> plane = decodeMaskRuns(file.at("edits_rle"), planeSize, true);
    for (std::size_t i = 0; i < plane.size(); ++i) {
        if ((plane[i] == maskEditInclude && support[i] != 255) || (plane[i] == maskEditExclude && support[i] != 0)) {
            fail("Inconsistent mask edits");
        }
    }
    return {frame, std::move(plane)};
}

void loadMaskFrames(const MaskProject& project, MaskEditMap& edits) {
    MaskEditMap loaded;
    if (fs::exists(project.folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(project.folder)) {
            if (!isFrameFile(entry)) continue;
            auto [frame, plane] =
                parseMaskFrame(project, pathToUtf8(entry.path().filename()), readWholeFile(entry.path()), loaded);
            loaded.emplace(frame, std::move(plane));
        }
    }
    edits = std::move(loaded);
}

std::string maskFrameText(const MaskProject& project, std::uint64_t frame, std::uint64_t chunkIndex,
                          std::span<const std::uint8_t> edits, std::span<const std::uint8_t> support) {
    json file = json::object();
    file["chunk"] = chunkIndex;
    file["edits_rle"] = encodeMaskRuns(edits);
    file["format"] = formatName;
    file["frame"] = frame;
    file["frame_count"] = project.frameCount;
    file["height"] = project.height;
    file["mask_kind"] = "binary-actor-support";
    file["review_status"] = "in-progress";
    file["seed"] = "vdx-delta-writes-v1";
    file["source_bytes"] = static_cast<std::uint64_t>(project.sourceBytes.size());
    file["source_key"] = project.sourceKey;
    file["source_name"] = project.sourceName;
    file["support_rle"] = encodeMaskRuns(support);
    file["version"] = 1;
    file["width"] = project.width;
    // Archive entry names are raw bytes and need not be UTF-8. The loader
    // never reads "source_name", so a name that is not valid UTF-8 is written
    // with its invalid bytes replaced rather than making every save fail.
    return file.dump(2, ' ', false, json::error_handler_t::replace);
}

void saveMaskFrame(const MaskProject& project, std::uint64_t frame, std::uint64_t chunkIndex,
                   std::span<const std::uint8_t> edits, std::span<const std::uint8_t> support) {
    if (!project.ok) fail("Mask project storage is unavailable");
    fs::create_directories(project.folder);
    const fs::path source = project.folder / "source.vdx";
    if (!fs::exists(source)) writeFileAtomically(source, project.sourceBytes);
    const std::string text = maskFrameText(project, frame, chunkIndex, edits, support);
    writeFileAtomically(maskFrameFileName(project, frame),
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out;
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
    }
    // The content must be on the disk before the move is: a power loss after
    // a move that overtook the data would leave an empty or torn frame file.
    const auto flushed = flushFileToDisk(temporary);
    if (!flushed) throw std::runtime_error("Cannot write mask project file to disk (system error " + flushed.error() + ")");
    const auto moved = replaceFileWriteThrough(temporary, path);
    if (!moved) throw std::runtime_error("Cannot replace mask project file (Windows error " + moved.error() + ")");
}

}  // namespace tavrin
