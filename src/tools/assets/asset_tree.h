#pragma once
// The asset browser's tree below the archives and its details rows: what each
// node expands into, the Name / Type / Data rows it shows, and the bytes it
// refers to. Failures are thrown with their message; rows appended before a
// failure stay.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/assets/asset_browser.h"

namespace tavrin {

inline constexpr std::uint64_t byteRangePiece = 4096;
inline constexpr std::uint64_t browserLzssLimit = 0x10000000;

struct DetailRow {
    std::string name;
    std::string type;
    std::string data;

    bool operator==(const DetailRow&) const = default;
};

// Empties the tree and the cache, sets the filter from the field's text and
// adds the root "ZKW Assets" (node 0) and one node per archive with an entry
// that passes the filter, in order of archive name. Returns the archive
// nodes' indexes.
std::vector<std::size_t> buildAssetTreeNodes(AssetBrowser& browser, std::u16string_view filterFieldText);

// Adds the children of node `index` (once) and returns their indexes.
std::vector<std::size_t> expandAssetTreeNode(AssetBrowser& browser, std::size_t index);

// Reads resource `index` of the entries into the cache unless it is there.
// Throws "Cannot read archive resource".
void loadBrowserResource(AssetBrowser& browser, std::uint64_t index);

// The bytes a node refers to: the resource, a chunk's stored payload, or its
// expanded payload (cached per chunk).
std::span<const std::uint8_t> resourcePayload(AssetBrowser& browser, const AssetTreeNode& node);

// The rows of node `index`, appended to `rows`.
void showAssetDetails(AssetBrowser& browser, std::size_t index, std::vector<DetailRow>& rows);

// The node's labels from the root down, joined by '\'.
std::u16string assetNodePath(const AssetBrowser& browser, std::size_t index);

// Whether "Open in VDX Info..." applies to the node.
bool opensInVdxInfo(const AssetBrowser& browser, std::size_t index);

// Each byte as two upper-case hex digits, separated by single spaces.
std::string hexBytes(std::span<const std::uint8_t> bytes);
// "UINT{bits}" and "0x{hex, 2 x width digits} ({decimal})".
DetailRow uintDetailRow(std::string_view name, std::uint64_t value, int widthBytes);

}  // namespace tavrin
