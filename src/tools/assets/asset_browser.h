#pragma once
// The asset browser's model: the entries of every RL/HVB pair in one folder,
// the filter over them, the tree's nodes and the one resource it holds read.
// The tools window shows it; everything here runs on its thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rl_index.h"
#include "video/vdx.h"

namespace tavrin {

// One listed archive entry.
struct AssetEntry {
    std::string name;                   // the index's entry name, trailing spaces trimmed
    std::string archive;                // the RL file's stem as spelled on disk
    std::filesystem::path archivePath;  // the paired HVB file
    RlEntry entry;
};

enum class AssetNodeKind : std::int32_t {
    Folder = 0,
    Archive = 1,
    Resource = 2,
    VdxHeader = 3,
    ChunkList = 4,
    Chunk = 5,
    DecodedPayload = 6,
    PaletteTable = 7,
    ByteRange = 8,
};

inline constexpr std::uint64_t noResource = ~std::uint64_t{0};
inline constexpr std::size_t noParentNode = ~std::size_t{0};

// The record behind one tree item. Nodes are referred to by their index in
// AssetBrowser::treeNodes: the list grows while a parent is expanded, so a
// reference into it would not survive.
struct AssetTreeNode {
    AssetNodeKind kind = AssetNodeKind::Folder;
    std::uint64_t resourceIndex = noResource;
    std::int64_t chunkIndex = -1;
    std::uint64_t rangeOffset = 0;
    std::uint64_t rangeLength = 0;
    bool decoded = false;
    bool populated = false;
    bool hasChildren = false;
    std::u16string label;
    std::size_t parent = noParentNode;
};

// The last resource read, with the last chunk payload it expanded.
struct BrowserResource {
    std::optional<std::uint64_t> index;
    std::vector<std::uint8_t> raw;
    std::optional<VdxVideo> video;
    std::optional<std::int64_t> decodedChunk;
    std::vector<std::uint8_t> decoded;

    void reset();
};

struct AssetBrowser {
    std::vector<AssetEntry> assetEntries;
    std::filesystem::path assetFolder;
    std::u16string filterText;  // lower-cased
    std::vector<AssetTreeNode> treeNodes;
    BrowserResource browserResource;

    // Forgets the tree and the resource cache (the entries stay).
    void clearViews();
};

// A copy with A-Z lower-cased and every other byte unchanged.
std::string toLowerAscii(std::string_view text);
// The same per UTF-16 unit.
std::u16string toLowerAscii(std::u16string_view text);
// Each byte as one unit.
std::u16string widenBytes(std::string_view text);

// RL files in order of their lower-cased file names.
bool rlPathLess(const std::filesystem::path& a, const std::filesystem::path& b);
// Entries by lower-cased name, then lower-cased archive.
bool assetEntryLess(const AssetEntry& a, const AssetEntry& b);

// The first regular file, in listing order, in `file`'s folder whose
// lower-cased stem and extension equal those of `file` with `extension`.
// Throws the file system's error when the folder cannot be listed.
std::optional<std::filesystem::path> findSiblingWithExtension(const std::filesystem::path& file,
                                                              std::string_view extension);

// Every entry of every RL/HVB pair directly in `folder` that lies inside its
// archive, in RL file order then index order (not yet sorted by name).
// Throws "The selected asset folder does not exist.", "No matching RL/HVB
// archive pairs were found." or the file system's error.
std::vector<AssetEntry> listAssetEntries(const std::filesystem::path& folder);

// Scans `folder`: lists its entries, makes it the program's data root,
// records it and sorts the entries. On failure the entries are empty and the
// message is returned; until the listing has succeeded the data root and
// `assetFolder`'s previous text elsewhere stay as they were.
std::optional<std::string> scanAssetFolder(AssetBrowser& browser, const std::filesystem::path& folder);

// Whether "name archive", lower-cased, contains the browser's filter.
bool matchesAssetFilter(const AssetBrowser& browser, const AssetEntry& entry);

// Whether the entry's name ends in ".vdx" in any case (false past the list).
bool isVdxResource(const AssetBrowser& browser, std::uint64_t index);

}  // namespace tavrin
