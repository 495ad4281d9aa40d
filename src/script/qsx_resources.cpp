// Resource references: a 16-bit value whose bits 10-15 pick one of 21 archives
// and whose bits 0-9 are the position of the entry's record in that archive's
// RL index. Videos and songs are referenced alike.

#include <array>
#include <fstream>
#include <string>

#include "core/log.h"
#include "core/rl_index.h"
#include "script/qsx_archives.h"
#include "script/qsx_files.h"
#include "script/qsx_runtime.h"

namespace tavrin {

namespace {

constexpr std::array<std::string_view, 21> archiveNames = {
    "AT", "B",  "CH", "D", "DR", "FH", "GA",    "HDISK", "HTBD", "INTRO", "JHEK",
    "K",  "LA", "LI", "MB", "MC", "MU", "N", "P", "XMI", "GAMWAV",
};

constexpr std::size_t maxEntriesPerArchive = 1024;

// The archive's index file in the data folder. The same case-tolerant lookup
// as for named videos and child scripts: the game's files arrive in whatever
// case the copy from the CD gave them.
std::optional<std::filesystem::path> findRlIndex(const std::filesystem::path& dataDirectory, std::string_view archive) {
    return findQsxDataFile(dataDirectory, std::string(archive) + ".RL");
}

}  // namespace

std::span<const std::string_view> qsxArchiveNames() { return archiveNames; }

std::optional<ResourceName> QsxRuntime::resolveResource(std::uint16_t reference) const {
    const std::size_t archiveIndex = (reference >> 10) & 0x3F;
    const std::size_t entryIndex = reference & 0x3FF;
    if (archiveIndex >= archiveNames.size()) return std::nullopt;
    const auto path = findRlIndex(dataDirectory_, archiveNames[archiveIndex]);
    if (!path) return std::nullopt;

    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    ResourceName name;
    name.archive = archiveNames[archiveIndex];
    if (!in.seekg(static_cast<std::streamoff>(entryIndex * rlRecordSize))) return std::nullopt;
    if (!in.read(name.entry.data(), static_cast<std::streamsize>(rlNameSize))) return std::nullopt;
    name.entry[rlNameSize] = '\0';
    logFormatted("RESOURCE", "resolve ref=0x{:04X} archive={} index={} -> {}", reference, name.archive, entryIndex,
                 resourceEntryName(name));
    return name;
}

Result<std::uint16_t> resolveNamedVideo(const QsxRuntime& runtime, std::string_view name) {
    const std::string wanted = asciiLower(name);
    const std::string scriptStem = qsxLowerStem(runtime.scriptPath());
    std::optional<std::uint16_t> preferred;
    std::size_t candidates = 0;
    std::uint16_t firstCandidate = 0;
    for (std::size_t a = 0; a < archiveNames.size(); ++a) {
        const auto path = findRlIndex(runtime.dataDirectory(), archiveNames[a]);
        if (!path) continue;
        const auto index = readRlIndex(*path, false);
        if (!index.ok()) continue;
        const bool home = asciiLower(archiveNames[a]) == scriptStem;
        const auto& entries = index.value();
        for (std::size_t j = 0; j < entries.size() && j < maxEntriesPerArchive; ++j) {
            const std::string& entryName = entries[j].name;
            if (entryName.empty()) continue;
            if (asciiLower(entryName.substr(0, entryName.find('.'))) != wanted) continue;
            const auto reference = static_cast<std::uint16_t>(a << 10 | j);
            if (candidates++ == 0) firstCandidate = reference;
            if (home) preferred = reference;
        }
    }
    if (preferred) return *preferred;
    if (candidates == 1) return firstCandidate;
    if (candidates == 0) return makeError("Cannot resolve named QSX video '" + std::string(name) + "'");
    return makeError("Ambiguous named QSX video '" + std::string(name) + "'");
}

}  // namespace tavrin
