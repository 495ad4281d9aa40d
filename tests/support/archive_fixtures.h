#pragma once
// Fixture writers for the game's archive files: RL indexes and HVB archives,
// plus a scratch folder that removes itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/rl_index.h"

namespace tavrin::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view label = "tavrin");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

private:
    std::filesystem::path path_;
};

void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes);
void writeFileText(const std::filesystem::path& path, std::string_view text);
Bytes readFileBytes(const std::filesystem::path& path);

// One 20-byte record: the name cut to 12 bytes and padded with NULs (a name of
// exactly 12 bytes has no NUL), offset and length as u32 little-endian
// (truncated to 32 bits).
Bytes encodeRlRecord(const RlEntry& entry);
Bytes encodeRlIndex(const std::vector<RlEntry>& entries);
void writeRlIndex(const std::filesystem::path& path, const std::vector<RlEntry>& entries);

// An archive member: its index name and its bytes.
struct HvbMember {
    std::string name;
    Bytes bytes;
};

// An archive with its index: members stored back to back in order.
struct HvbArchive {
    std::vector<RlEntry> index;
    Bytes hvb;
};

HvbArchive buildHvb(const std::vector<HvbMember>& members);

// Writes STEM.RL and STEM.HVB into `folder`; returns the RL path.
std::filesystem::path writeHvbPair(const std::filesystem::path& folder, std::string_view stem,
                                   const HvbArchive& archive);

}  // namespace tavrin::testing
