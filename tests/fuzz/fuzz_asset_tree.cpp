// The asset browser's tree and details over one resource of any bytes: every
// node is expanded and shown, as a user clicking through the whole tree would.
// Failures must be the clear messages the browser shows, never a crash or a
// read outside the resource.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assets/asset_browser.h"
#include "tools/assets/asset_tree.h"
#include "video/lzss.h"
#include "video/vdx.h"

namespace {

using namespace tavrin;

// Nodes visited per input: a large payload splits into many 4 KB pieces,
// and the first few hundred reach every kind of node.
constexpr std::size_t nodeBudget = 600;

// Keeps expanded payloads small enough for many runs a second.
bool withinFuzzBudget(const std::uint8_t* data, std::size_t size) {
    const VdxVideo video = parseVdxFromSpan("fuzz.vdx", std::span<const std::uint8_t>(data, size));
    std::vector<std::uint8_t> expanded;
    for (const VdxChunk& chunk : video.chunks) {
        if (!chunk.isCompressed()) continue;
        const Status status = decompressLzssInto(chunk.payload, chunk.lengthMask, chunk.lengthBits, 1 << 22, expanded);
        if (!status.ok() && status.error() == "LZSS output exceeds safety limit") return false;
    }
    return true;
}

const std::filesystem::path& archivePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavrin-fuzz-asset-tree-" + std::to_string(getpid()) + ".hvb");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the entry's name, so both VDX and other resources are reached.
    const bool asVdx = (data[0] & 1) == 0;
    ++data;
    --size;
    if (asVdx && !withinFuzzBudget(data, size)) return 0;
    {
        std::ofstream out(archivePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    AssetBrowser browser;
    browser.assetEntries.push_back(
        AssetEntry{asVdx ? "FUZZ.VDX" : "FUZZ.BIN", "FUZZ", archivePath(), RlEntry{"FUZZ", 0, size}});
    buildAssetTreeNodes(browser, u"");
    for (std::size_t index = 0; index < browser.treeNodes.size() && index < nodeBudget; ++index) {
        try {
            expandAssetTreeNode(browser, index);
        } catch (const std::runtime_error&) {
            if (browser.treeNodes[index].populated) std::abort();  // a refused expansion stays unexpanded
        }
        std::vector<DetailRow> rows;
        try {
            showAssetDetails(browser, index, rows);
        } catch (const std::runtime_error&) {
        }
        (void)assetNodePath(browser, index);
    }
    return 0;
}
