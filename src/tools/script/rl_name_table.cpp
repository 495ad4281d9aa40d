#include "tools/script/rl_name_table.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/rl_index.h"
#include "core/utf8_path.h"
#include "script/qsx_archives.h"
#include "core/ascii.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// NAME.RL, then NAME.rl, then the one regular file in the folder whose name
// matches NAME.RL without regard to case. Empty when there is none.
fs::path findRlFile(const fs::path& dataFolder, const std::string& archive) {
    std::error_code ec;
    const fs::path upper = dataFolder / pathFromUtf8(archive + ".RL");
    if (fs::exists(upper, ec)) return upper;
    const fs::path lower = dataFolder / pathFromUtf8(archive + ".rl");
    if (fs::exists(lower, ec)) return lower;

    const std::string wanted = archive + ".RL";
    std::vector<fs::path> matches;
    // Throws the file-system error when the folder cannot be listed.
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const auto entryName = tryPathToUtf8(entry.path().filename());
        if (entryName && asciiUpper(*entryName) == wanted) {
            matches.push_back(entry.path());
        }
    }
    if (matches.size() > 1) {
        throw std::runtime_error("Ambiguous RL filename in " + pathToUtf8(dataFolder) + ": " + wanted);
    }
    return matches.empty() ? fs::path() : matches.front();
}

}  // namespace

RlNameIndex buildRlNameTable(const fs::path& dataFolder) {
    // The same archives, in the same order, as the script runtime resolves.
    const std::span<const std::string_view> archives = qsxArchiveNames();
    RlNameIndex table;
    for (std::size_t archive = 0; archive < archives.size(); ++archive) {
        const std::string name(archives[archive]);
        const fs::path rlPath = findRlFile(dataFolder, name);
        if (rlPath.empty()) continue;
        const Result<std::vector<RlEntry>> entries = readRlIndex(rlPath, true);
        if (!entries.ok()) continue;
        // Only the first 1024 entries can be addressed by a reference.
        const std::size_t count = std::min<std::size_t>(entries->size(), 1024);
        for (std::size_t j = 0; j < count; ++j) {
            const auto key = static_cast<std::uint16_t>(archive << 10 | j);
            table[key] = fmt::format("{}[{}]={}", name, j, (*entries)[j].name);
        }
    }
    return table;
}

std::string videoRefText(std::uint16_t reference, const RlNameIndex& names) {
    if (const auto found = names.find(reference); found != names.end()) {
        return fmt::format("0x{:04X} ({})", reference, found->second);
    }
    const unsigned archive = reference >> 10;
    const unsigned entry = reference & 0x3FFu;
    const std::span<const std::string_view> archives = qsxArchiveNames();
    const std::string_view archiveName = archive < archives.size() ? archives[archive] : std::string_view("UNKNOWN");
    return fmt::format("0x{:04X} ({}[{}]=?)", reference, archiveName, entry);
}

}  // namespace tavrin
