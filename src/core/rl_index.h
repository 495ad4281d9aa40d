#pragma once
// RL index files: the table of contents of an HVB archive. A file is a run of
// 20-byte records: a 12-byte NUL-padded name, then the entry's offset and
// length in the archive as u32 little-endian.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace tavrin {

inline constexpr std::size_t rlRecordSize = 20;
inline constexpr std::size_t rlNameSize = 12;

struct RlEntry {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    bool operator==(const RlEntry&) const = default;
};

// Reads the whole index. Errors: "Failed to open RL file: ",
// "RL file size is not divisible by 20 bytes: " and "Failed to read RL file: ",
// each followed by the path. With `trimTrailingSpaces`, spaces at the end of a
// name are removed (other white space stays).
Result<std::vector<RlEntry>> readRlIndex(const std::filesystem::path& path, bool trimTrailingSpaces);

// Decodes one 20-byte record (for readers that hold the index in memory).
RlEntry parseRlRecord(const std::uint8_t* record, bool trimTrailingSpaces);

}  // namespace tavrin
