#include "core/rl_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "core/little_endian.h"
#include "core/utf8_path.h"

namespace tavrin {

RlEntry parseRlRecord(const std::uint8_t* record, bool trimTrailingSpaces) {
    RlEntry entry;
    const auto* nameEnd = std::find(record, record + rlNameSize, std::uint8_t{0});
    entry.name.assign(reinterpret_cast<const char*>(record), reinterpret_cast<const char*>(nameEnd));
    if (trimTrailingSpaces) {
        const std::size_t last = entry.name.find_last_not_of(' ');
        entry.name.erase(last == std::string::npos ? 0 : last + 1);
    }
    entry.offset = readU32Le(record + 12);
    entry.length = readU32Le(record + 16);
    return entry;
}

Result<std::vector<RlEntry>> readRlIndex(const std::filesystem::path& path, bool trimTrailingSpaces) {
    const std::string pathText = pathToUtf8(path);
    // A folder opens for reading on some systems; it is no index either way.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return makeError("Failed to open RL file: " + pathText);
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError("Failed to open RL file: " + pathText);

    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (!in || size < 0 || size % static_cast<std::streamoff>(rlRecordSize) != 0) {
        return makeError("RL file size is not divisible by 20 bytes: " + pathText);
    }
    in.seekg(0, std::ios::beg);
    if (!in) return makeError("Failed to read RL file: " + pathText);

    const auto count = static_cast<std::uint64_t>(size) / rlRecordSize;
    std::vector<RlEntry> entries;
    // The size is the file's own, but a reservation is still capped so that a
    // huge or sparse file is only paid for as its records are actually read.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 16)));
    std::array<std::uint8_t, rlRecordSize> record{};
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!in.read(reinterpret_cast<char*>(record.data()), rlRecordSize)) {
            return makeError("Failed to read RL file: " + pathText);
        }
        entries.push_back(parseRlRecord(record.data(), trimTrailingSpaces));
    }
    return entries;
}

}  // namespace tavrin
