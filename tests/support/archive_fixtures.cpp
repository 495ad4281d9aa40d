#include "support/archive_fixtures.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavrin::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view label) {
    static std::atomic<unsigned> counter{0};
    path_ = fs::temp_directory_path() / (std::string(label) + "-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeFileBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("fixture write failed: " + path.string());
}

void writeFileText(const fs::path& path, std::string_view text) {
    writeFileBytes(path, Bytes(text.begin(), text.end()));
}

Bytes readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
void putU32(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

Bytes encodeRlRecord(const RlEntry& entry) {
    Bytes out(rlNameSize, 0);
    for (std::size_t i = 0; i < entry.name.size() && i < rlNameSize; ++i) {
        out[i] = static_cast<std::uint8_t>(entry.name[i]);
    }
    putU32(out, entry.offset);
    putU32(out, entry.length);
    return out;
}

Bytes encodeRlIndex(const std::vector<RlEntry>& entries) {
    Bytes out;
    for (const RlEntry& entry : entries) {
        const Bytes record = encodeRlRecord(entry);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

void writeRlIndex(const fs::path& path, const std::vector<RlEntry>& entries) {
    writeFileBytes(path, encodeRlIndex(entries));
}

HvbArchive buildHvb(const std::vector<HvbMember>& members) {
    HvbArchive archive;
    for (const HvbMember& member : members) {
        archive.index.push_back(RlEntry{member.name, archive.hvb.size(), member.bytes.size()});
        archive.hvb.insert(archive.hvb.end(), member.bytes.begin(), member.bytes.end());
    }
    return archive;
}

fs::path writeHvbPair(const fs::path& folder, std::string_view stem, const HvbArchive& archive) {
    const fs::path rl = folder / (std::string(stem) + ".RL");
    writeRlIndex(rl, archive.index);
    writeFileBytes(folder / (std::string(stem) + ".HVB"), archive.hvb);
    return rl;
}

}  // namespace tavrin::testing
