#include "tools/script/qsx_preview_video.h"

#include <fstream>
#include <string>
#include <system_error>

#include "core/ascii.h"
#include "core/asset_root.h"
#include "core/utf8_path.h"
#include "script/qsx_archives.h"
#include "video/vdx_decode.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::optional<std::vector<RlEntry>> readArchiveIndex(std::string_view archive, fs::path& rlPath) {
    const Result<fs::path> resolved = resolveAssetPath(pathFromUtf8(std::string(archive) + ".RL"));
    if (!resolved.ok()) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*resolved, ec)) return std::nullopt;
    Result<std::vector<RlEntry>> entries = readRlIndex(*resolved, true);
    if (!entries.ok()) return std::nullopt;
    rlPath = *resolved;
    return std::move(entries).value();
}

VdxVideo decodeEntry(const RlEntry& entry, std::vector<std::uint8_t> bytes) {
    VdxVideo video = parseVdxFromVector(entry.name, std::move(bytes));
    decodeVdxFrames(video);
    return video;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readEntryBytes(const fs::path& rlPath, const RlEntry& entry) {
    std::error_code ec;
    fs::path archive = rlPath;
    archive.replace_extension(".HVB");
    if (!fs::exists(archive, ec)) {
        archive.replace_extension(".hvb");
        if (!fs::exists(archive, ec)) return std::nullopt;
    }
    std::ifstream in(archive, std::ios::binary);
    if (!in) return std::nullopt;
    // A damaged index can carry any offset and length: only an entry that
    // lies inside the archive is read, so no length is ever allocated blind.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    const auto archiveSize = static_cast<std::uint64_t>(size);
    if (entry.offset > archiveSize || entry.length > archiveSize - entry.offset) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.length));
    in.seekg(static_cast<std::streamoff>(entry.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != entry.length) return std::nullopt;
    return bytes;
}

std::optional<VdxVideo> decodeVdxByRef(std::uint16_t reference) {
    const std::size_t archive = (reference >> 10) & 0x3F;
    const std::size_t index = reference & 0x3FF;
    const auto archives = qsxArchiveNames();
    if (archive >= archives.size()) return std::nullopt;
    fs::path rlPath;
    const std::optional<std::vector<RlEntry>> entries = readArchiveIndex(archives[archive], rlPath);
    if (!entries || index >= entries->size()) return std::nullopt;
    const RlEntry& entry = (*entries)[index];
    std::optional<std::vector<std::uint8_t>> bytes = readEntryBytes(rlPath, entry);
    if (!bytes) return std::nullopt;
    return decodeEntry(entry, std::move(*bytes));
}

std::optional<VdxVideo> decodeVdxByName(std::string_view name) {
    std::string wanted = asciiLower(name);
    if (!wanted.ends_with(".vdx")) wanted += ".vdx";
    for (const std::string_view archive : qsxArchiveNames()) {
        fs::path rlPath;
        const std::optional<std::vector<RlEntry>> entries = readArchiveIndex(archive, rlPath);
        if (!entries) continue;
        for (const RlEntry& entry : *entries) {
            if (asciiLower(entry.name) != wanted) continue;
            std::optional<std::vector<std::uint8_t>> bytes = readEntryBytes(rlPath, entry);
            if (!bytes) return std::nullopt;
            return decodeEntry(entry, std::move(*bytes));
        }
    }
    return std::nullopt;
}

}  // namespace tavrin
