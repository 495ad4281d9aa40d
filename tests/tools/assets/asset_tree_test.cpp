// The asset browser's tree below the archives: children and detail rows of
// every node kind, the resource cache and the payloads behind the nodes.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/vdx_writer.h"
#include "tools/assets/asset_browser.h"
#include "tools/assets/asset_tree.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

using testing::rampPalette;

// Delta payloads with a local palette update.
Bytes deltaWithUpdate() { return testing::DeltaWriter().palette({{1, {0x10, 0x20, 0x30}}, {17, {0xAA, 0xBB, 0xCC}}}).nextRow().payload(); }
Bytes deltaWithSmallUpdate() {
    Bytes payload = {5, 0, 1, 2, 3, 4, 5, 0x61};  // a 5-byte update: too small for a bit field
    return payload;
}
// A 32-byte bit field naming three entries, no colours after it.
Bytes deltaWithTruncatedUpdate() {
    Bytes payload = {32, 0};
    Bytes field(32, 0);
    field[0] = 0xE0;  // entries 0, 1, 2
    payload.insert(payload.end(), field.begin(), field.end());
    payload.push_back(0x61);
    return payload;
}

// CLIP.VDX: 0 bitmap (depth 2, stored), 1 audio, 2 delta (LZSS), 3 repeat,
// 4 delta with a palette update, 5 delta with a 5-byte update, 6 truncated update.
Bytes clipVdx() {
    testing::Picture picture{8, 4, Bytes(32, 1)};
    picture.at(0, 0) = 2;
    const testing::ChunkSpec bitmap{vdxChunkBitmap, testing::bitmapPayload(picture, rampPalette(), 2)};
    return testing::buildVdx({bitmap, testing::audioChunk(Bytes(2205, 0x90)),
                              testing::deltaChunk(testing::DeltaWriter().nextRow().skip(1).fill(1, 3).payload(), true),
                              testing::repeatChunk(), testing::deltaChunk(deltaWithUpdate()),
                              testing::deltaChunk(deltaWithSmallUpdate()), testing::deltaChunk(deltaWithTruncatedUpdate())},
                             12);
}

struct BrowserTree : ::testing::Test {
    TempDir dir{"tavrin-tree"};
    fs::path savedRoot = getAssetRoot();
    AssetBrowser browser;
    Bytes clip = clipVdx();
    Bytes data = Bytes(4097, 0);
    Bytes page = Bytes(4096, 0);
    fs::path hvbPath;

    void SetUp() override {
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i);
        const testing::HvbArchive archive = testing::buildHvb({{"CLIP.VDX", clip}, {"DATA.BIN", data}, {"PAGE.BIN", page}});
        testing::writeHvbPair(dir.path(), "V", archive);
        hvbPath = dir / "V.HVB";
        ASSERT_EQ(scanAssetFolder(browser, dir.path()), std::nullopt);
        ASSERT_EQ(buildAssetTreeNodes(browser, u"").size(), 1u);
    }
    void TearDown() override { assetRootDir = savedRoot; }

    std::size_t child(std::size_t parent, std::u16string_view label) {
        for (std::size_t index : expandAssetTreeNode(browser, parent)) {
            if (browser.treeNodes[index].label == label) return index;
        }
        for (std::size_t i = 0; i < browser.treeNodes.size(); ++i) {
            if (browser.treeNodes[i].parent == parent && browser.treeNodes[i].label == label) return i;
        }
        ADD_FAILURE() << "no child";
        return 0;
    }
    std::vector<std::u16string> children(std::size_t parent) {
        std::vector<std::u16string> labels;
        for (std::size_t index : expandAssetTreeNode(browser, parent)) labels.push_back(browser.treeNodes[index].label);
        return labels;
    }
    std::vector<DetailRow> details(std::size_t node) {
        std::vector<DetailRow> rows;
        showAssetDetails(browser, node, rows);
        return rows;
    }
    std::size_t resource(std::u16string_view name) { return child(1, name); }
    std::size_t chunk(int index) {
        const std::size_t list = child(resource(u"CLIP.VDX"), u"Chunks");
        for (std::size_t i = 0; i < browser.treeNodes.size(); ++i) {
            if (browser.treeNodes[i].parent == list && browser.treeNodes[i].chunkIndex == index) return i;
        }
        children(list);
        for (std::size_t i = 0; i < browser.treeNodes.size(); ++i) {
            if (browser.treeNodes[i].parent == list && browser.treeNodes[i].chunkIndex == index) return i;
        }
        ADD_FAILURE() << "no chunk " << index;
        return 0;
    }
};

std::vector<DetailRow> rowsNamed(const std::vector<DetailRow>& rows, const std::string& prefix) {
    std::vector<DetailRow> out;
    for (const DetailRow& row : rows) {
        if (row.name.rfind(prefix, 0) == 0) out.push_back(row);
    }
    return out;
}

TEST(DetailText, HexBytesAndNumberRows) {
    EXPECT_EQ(hexBytes({}), "");
    const Bytes one = {0x0A};
    EXPECT_EQ(hexBytes(one), "0A");
    const Bytes three = {0x00, 0xFF, 0x10};
    EXPECT_EQ(hexBytes(three), "00 FF 10");

    struct Case {
        std::uint64_t value;
        int width;
        DetailRow row;
    };
    const std::vector<Case> cases = {
        {15, 2, {"n", "UINT16", "0x000F (15)"}},
        {0, 1, {"n", "UINT8", "0x00 (0)"}},
        {255, 1, {"n", "UINT8", "0xFF (255)"}},
        {0x12345, 4, {"n", "UINT32", "0x00012345 (74565)"}},
        {0xFFFFFFFFFFull, 8, {"n", "UINT64", "0x000000FFFFFFFFFF (1099511627775)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(uintDetailRow("n", c.value, c.width), c.row) << c.value;
}

TEST_F(BrowserTree, RootAndArchiveRows) {
    EXPECT_EQ(details(0), (std::vector<DetailRow>{
                              {"Folder", "STRING", browser.assetFolder.string()},
                              {"Resources", "UINT32", "0x00000003 (3)"},
                              {"Navigation", "STRING", "Expand an archive, then a VDX, to inspect its header and chunks."}}));
    const std::uint64_t size = fs::file_size(hvbPath);
    EXPECT_EQ(details(1), (std::vector<DetailRow>{{"HVB file", "STRING", hvbPath.string()},
                                                  {"RL file", "STRING", (dir / "V.RL").string()},
                                                  uintDetailRow("HVB size (bytes)", size, 8),
                                                  {"Resources", "UINT32", "0x00000003 (3)"}}));
    EXPECT_EQ(browser.treeNodes[1].label, u"V.RL / V.HVB");
    EXPECT_EQ(assetNodePath(browser, 1), u"ZKW Assets\\V.RL / V.HVB");
    EXPECT_FALSE(opensInVdxInfo(browser, 0));
    EXPECT_FALSE(opensInVdxInfo(browser, 1));
    // Details of a node that does not exist add nothing.
    EXPECT_TRUE(details(browser.treeNodes.size()).empty());
}

TEST_F(BrowserTree, AVdxResourceHasHeaderChunksAndRawBytes) {
    EXPECT_EQ(children(1), (std::vector<std::u16string>{u"CLIP.VDX", u"DATA.BIN", u"PAGE.BIN"}));
    const std::size_t clipNode = resource(u"CLIP.VDX");
    EXPECT_EQ(children(clipNode), (std::vector<std::u16string>{u"Header", u"Chunks", u"Raw resource bytes"}));
    EXPECT_TRUE(opensInVdxInfo(browser, clipNode));
    EXPECT_EQ(assetNodePath(browser, clipNode), u"ZKW Assets\\V.RL / V.HVB\\CLIP.VDX");
    const std::size_t raw = child(clipNode, u"Raw resource bytes");
    EXPECT_EQ(browser.treeNodes[raw].rangeLength, clip.size());
    EXPECT_EQ(browser.treeNodes[raw].chunkIndex, -1);
    EXPECT_TRUE(opensInVdxInfo(browser, raw));

    EXPECT_EQ(details(clipNode), (std::vector<DetailRow>{{"Filename", "STRING", "CLIP.VDX"},
                                                         uintDetailRow("Archive offset", 0, 4),
                                                         uintDetailRow("Length (bytes)", clip.size(), 4),
                                                         {"FPS (header)", "UINT16", "0x000C (12)"},
                                                         {"Chunks", "UINT32", "0x00000007 (7)"}}));
    EXPECT_EQ(details(child(clipNode, u"Header")),
              (std::vector<DetailRow>{{"Identifier [+0x00]", "UINT16", "0x9267 (37479)"},
                                      {"Unknown 0 [+0x02]", "UINT8", "0x01 (1)"},
                                      {"Unknown 1 [+0x03]", "UINT8", "0x02 (2)"},
                                      {"Unknown 2 [+0x04]", "UINT8", "0x03 (3)"},
                                      {"Unknown 3 [+0x05]", "UINT8", "0x04 (4)"},
                                      {"FPS [+0x06]", "UINT16", "0x000C (12)"},
                                      {"Header size (bytes)", "UINT32", "0x00000008 (8)"}}));
    const std::size_t list = child(clipNode, u"Chunks");
    EXPECT_EQ(children(list), (std::vector<std::u16string>{u"00000 - 0x20", u"00001 - 0x80", u"00002 - 0x25",
                                                           u"00003 - 0x00", u"00004 - 0x25", u"00005 - 0x25",
                                                           u"00006 - 0x25"}));
    EXPECT_EQ(details(list), (std::vector<DetailRow>{{"Total chunks", "UINT32", "0x00000007 (7)"},
                                                     {"Type 0x00", "UINT32", "0x00000001 (1)"},
                                                     {"Type 0x20", "UINT32", "0x00000001 (1)"},
                                                     {"Type 0x25", "UINT32", "0x00000004 (4)"},
                                                     {"Type 0x80", "UINT32", "0x00000001 (1)"}}));
    // Expanding twice adds nothing more.
    const std::size_t before = browser.treeNodes.size();
    EXPECT_TRUE(expandAssetTreeNode(browser, clipNode).empty());
    EXPECT_EQ(browser.treeNodes.size(), before);
}

TEST_F(BrowserTree, AResourceThatIsNotAVdxShowsOnlyItsBytes) {
    const std::size_t dataNode = resource(u"DATA.BIN");
    EXPECT_EQ(children(dataNode), (std::vector<std::u16string>{u"Raw resource bytes"}));
    EXPECT_FALSE(opensInVdxInfo(browser, dataNode));
    EXPECT_EQ(details(dataNode), (std::vector<DetailRow>{{"Filename", "STRING", "DATA.BIN"},
                                                         uintDetailRow("Archive offset", clip.size(), 4),
                                                         {"Length (bytes)", "UINT32", "0x00001001 (4097)"}}));
}

TEST_F(BrowserTree, ByteRangesOfAPageShowHexRowsAndLongerOnesSplitIntoPages) {
    const std::size_t pageRaw = child(resource(u"PAGE.BIN"), u"Raw resource bytes");
    EXPECT_TRUE(children(pageRaw).empty());
    const std::vector<DetailRow> pageRows = details(pageRaw);
    ASSERT_EQ(pageRows.size(), 2u + 256u);
    EXPECT_EQ(pageRows[0], (DetailRow{"Offsets", "STRING", "Relative to resource start"}));
    EXPECT_EQ(pageRows[1], (DetailRow{"Length (bytes)", "UINT32", "0x00001000 (4096)"}));
    EXPECT_EQ(pageRows[2], (DetailRow{"0x00000000", "BINARY", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"}));
    EXPECT_EQ(pageRows.back(), (DetailRow{"0x00000FF0", "BINARY", "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF"}));

    const std::size_t dataRaw = child(resource(u"DATA.BIN"), u"Raw resource bytes");
    EXPECT_EQ(details(dataRaw), (std::vector<DetailRow>{{"Offsets", "STRING", "Relative to resource start"},
                                                        {"Length (bytes)", "UINT32", "0x00001001 (4097)"},
                                                        {"Contents", "STRING", "Expand this key to inspect 4 KB ranges."}}));
    EXPECT_EQ(children(dataRaw), (std::vector<std::u16string>{u"0x00000000 - 0x00000FFF", u"0x00001000 - 0x00001000"}));
    const std::size_t last = child(dataRaw, u"0x00001000 - 0x00001000");
    EXPECT_EQ(browser.treeNodes[last].rangeOffset, 4096u);
    EXPECT_EQ(browser.treeNodes[last].rangeLength, 1u);
    EXPECT_FALSE(browser.treeNodes[last].hasChildren);
    EXPECT_EQ(rowsNamed(details(last), "0x"),
              (std::vector<DetailRow>{{"0x00001000", "BINARY", hexBytes(Bytes{data[4096]})}}));
}

TEST_F(BrowserTree, ChunkRowsAndTheirPayloads) {
    // Chunk 2 sits after the header, the bitmap chunk and the audio chunk.
    const std::size_t delta = chunk(2);
    const VdxChunk& stored = browser.browserResource.video->chunks[2];
    const std::uint64_t vdxOffset = 8 + (browser.browserResource.video->chunks[0].dataSize + 8) +
                                    (browser.browserResource.video->chunks[1].dataSize + 8);
    EXPECT_EQ(details(delta), (std::vector<DetailRow>{uintDetailRow("Index", 2, 4),
                                                      uintDetailRow("VDX offset", vdxOffset, 4),
                                                      uintDetailRow("HVB offset", vdxOffset, 8),
                                                      {"Type [+0x00]", "UINT8", "0x25 (37)"},
                                                      {"Coding [+0x01]", "UINT8", "0x77 (119)"},
                                                      uintDetailRow("Data size [+0x02]", stored.dataSize, 4),
                                                      {"Length mask [+0x06]", "UINT8", "0x0F (15)"},
                                                      {"Length bits [+0x07]", "UINT8", "0x04 (4)"},
                                                      {"Compression", "STRING", "LZSS"}}));
    EXPECT_EQ(children(delta), (std::vector<std::u16string>{u"Stored payload", u"Decoded payload"}));
    const std::size_t storedNode = child(delta, u"Stored payload");
    EXPECT_EQ(details(storedNode)[0], (DetailRow{"Offsets", "STRING", "Relative to stored payload"}));
    EXPECT_EQ(browser.treeNodes[storedNode].rangeLength, stored.dataSize);

    // The LZSS payload expands to the delta the writer made; no update, so no palette node.
    const Bytes expected = testing::DeltaWriter().nextRow().skip(1).fill(1, 3).payload();
    const std::size_t decoded = child(delta, u"Decoded payload");
    EXPECT_EQ(children(decoded), (std::vector<std::u16string>{u"Bytes"}));
    const std::size_t bytes = child(decoded, u"Bytes");
    EXPECT_EQ(browser.treeNodes[bytes].rangeLength, expected.size());
    const std::span<const std::uint8_t> payload = resourcePayload(browser, browser.treeNodes[bytes]);
    EXPECT_EQ(Bytes(payload.begin(), payload.end()), expected);
    EXPECT_EQ(browser.browserResource.decodedChunk, 2);
    EXPECT_EQ(details(bytes), (std::vector<DetailRow>{{"Offsets", "STRING", "Relative to decompressed payload"},
                                                      uintDetailRow("Length (bytes)", expected.size(), 4),
                                                      {"0x00000000", "BINARY", hexBytes(expected)}}));
    EXPECT_EQ(details(decoded), (std::vector<DetailRow>{uintDetailRow("Decoded length (bytes)", expected.size(), 4),
                                                        uintDetailRow("Local palette size [+0x00]", 0, 2),
                                                        uintDetailRow("Image opcodes offset", 2, 4)}));
}

TEST_F(BrowserTree, TheDecodedPayloadOfAStoredChunkIsItsStoredBytes) {
    const std::size_t bitmap = chunk(0);
    EXPECT_EQ(details(bitmap).back(), (DetailRow{"Compression", "STRING", "Uncompressed"}));
    const std::size_t decoded = child(bitmap, u"Decoded payload");
    EXPECT_EQ(children(decoded), (std::vector<std::u16string>{u"Palette", u"Bytes"}));
    const std::size_t bytes = child(decoded, u"Bytes");
    const std::vector<DetailRow> rows = details(bytes);
    EXPECT_EQ(rows[0], (DetailRow{"Offsets", "STRING", "Relative to decompressed payload"}));
    const VdxChunk& stored = browser.browserResource.video->chunks[0];
    EXPECT_EQ(rows[2], (DetailRow{"0x00000000", "BINARY", hexBytes(stored.payload.first(16))}));
    EXPECT_FALSE(browser.browserResource.decodedChunk.has_value());

    // Bitmap: 2 x 1 tiles, depth 2, four palette entries from the ramp.
    const std::vector<DetailRow> summary = {uintDetailRow("Decoded length (bytes)", stored.dataSize, 4),
                                            {"Horizontal tiles [+0x00]", "UINT16", "0x0002 (2)"},
                                            {"Vertical tiles [+0x02]", "UINT16", "0x0001 (1)"},
                                            {"Width (pixels)", "UINT32", "0x00000008 (8)"},
                                            {"Height (pixels)", "UINT32", "0x00000004 (4)"},
                                            {"Colour depth [+0x04]", "UINT16", "0x0002 (2)"}};
    EXPECT_EQ(details(decoded), summary);
    std::vector<DetailRow> palette = summary;
    palette.push_back({"000 [+0x0006]", "RGB8", "#0055FF (0, 85, 255)"});
    palette.push_back({"001 [+0x0009]", "RGB8", "#0154FE (1, 84, 254)"});
    palette.push_back({"002 [+0x000C]", "RGB8", "#0257FD (2, 87, 253)"});
    palette.push_back({"003 [+0x000F]", "RGB8", "#0356FC (3, 86, 252)"});
    EXPECT_EQ(details(child(decoded, u"Palette")), palette);
}

TEST_F(BrowserTree, AudioAndRepeatChunkRows) {
    const std::size_t audio = child(chunk(1), u"Decoded payload");
    EXPECT_EQ(details(audio), (std::vector<DetailRow>{{"Decoded length (bytes)", "UINT32", "0x0000089D (2205)"},
                                                      {"Audio format", "STRING", "PCM unsigned 8-bit mono, 22050 Hz"},
                                                      {"Duration", "SECONDS", "0.100000"}}));
    const std::size_t repeat = child(chunk(3), u"Decoded payload");
    EXPECT_EQ(details(repeat), (std::vector<DetailRow>{{"Decoded length (bytes)", "UINT32", "0x00000000 (0)"},
                                                       {"Meaning", "STRING", "Duplicate frame (no image change)"}}));
}

TEST_F(BrowserTree, LocalPaletteUpdatesShowTheBitFieldAndTheEntriesItNames) {
    const Bytes payload = deltaWithUpdate();
    const std::size_t decoded = child(chunk(4), u"Decoded payload");
    EXPECT_EQ(children(decoded), (std::vector<std::u16string>{u"Local palette updates", u"Bytes"}));
    const std::string field = "00 40 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::vector<DetailRow> summary = {uintDetailRow("Decoded length (bytes)", payload.size(), 4),
                                            {"Local palette size [+0x00]", "UINT16", "0x0026 (38)"},
                                            {"Image opcodes offset", "UINT32", "0x00000028 (40)"},
                                            {"Palette bit field [+0x02]", "BINARY", field}};
    EXPECT_EQ(details(decoded), summary);
    std::vector<DetailRow> entries = summary;
    entries.push_back({"001 [+0x0022]", "RGB8", "#102030 (16, 32, 48)"});
    entries.push_back({"017 [+0x0025]", "RGB8", "#AABBCC (170, 187, 204)"});
    EXPECT_EQ(details(child(decoded, u"Local palette updates")), entries);
}

TEST_F(BrowserTree, ASmallLocalPaletteHasNoBitFieldAndNoEntries) {
    const std::size_t decoded = child(chunk(5), u"Decoded payload");
    EXPECT_EQ(children(decoded), (std::vector<std::u16string>{u"Local palette updates", u"Bytes"}));
    const std::vector<DetailRow> rows = {uintDetailRow("Decoded length (bytes)", 8, 4),
                                         {"Local palette size [+0x00]", "UINT16", "0x0005 (5)"},
                                         {"Image opcodes offset", "UINT32", "0x00000007 (7)"}};
    EXPECT_EQ(details(decoded), rows);
    EXPECT_EQ(details(child(decoded, u"Local palette updates")), rows);
}

TEST_F(BrowserTree, ATruncatedPaletteUpdateFailsAfterTheRowsBeforeIt) {
    const std::size_t table = child(child(chunk(6), u"Decoded payload"), u"Local palette updates");
    std::vector<DetailRow> rows;
    try {
        showAssetDetails(browser, table, rows);
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Truncated palette update");
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].name, "Palette bit field [+0x02]");
    EXPECT_EQ(rows[3].data.substr(0, 6), "E0 00 ");
}

TEST_F(BrowserTree, ARangeOutsideItsPayloadIsRefused) {
    const std::size_t raw = child(resource(u"PAGE.BIN"), u"Raw resource bytes");
    for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {4097, 0}, {4000, 97}, {1, ~std::uint64_t{0}}}) {
        browser.treeNodes[raw].rangeOffset = offset;
        browser.treeNodes[raw].rangeLength = length;
        std::vector<DetailRow> rows;
        EXPECT_THROW(
            {
                try {
                    showAssetDetails(browser, raw, rows);
                } catch (const std::runtime_error& error) {
                    EXPECT_EQ(std::string(error.what()), "Byte range outside payload");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_TRUE(rows.empty());
    }
}

TEST_F(BrowserTree, ResourceCacheHoldsOneResourceUntilAnotherIsRead) {
    loadBrowserResource(browser, 2);  // PAGE.BIN
    EXPECT_EQ(browser.browserResource.raw, page);
    EXPECT_FALSE(browser.browserResource.video.has_value());
    // Changed on disk: the cached copy stays until another resource is read.
    Bytes changed = testing::readFileBytes(hvbPath);
    changed[clip.size() + data.size()] = 0xEE;
    testing::writeFileBytes(hvbPath, changed);
    loadBrowserResource(browser, 2);
    EXPECT_EQ(browser.browserResource.raw[0], 0x00);
    loadBrowserResource(browser, 0);
    EXPECT_TRUE(browser.browserResource.video.has_value());
    EXPECT_EQ(browser.browserResource.video->chunks.size(), 7u);
    loadBrowserResource(browser, 2);
    EXPECT_EQ(browser.browserResource.raw[0], 0xEE);

    // An archive cut short since the scan cannot be read.
    changed.resize(clip.size() + 10);
    testing::writeFileBytes(hvbPath, changed);
    for (std::uint64_t index : {std::uint64_t{1}, std::uint64_t{7}}) {
        try {
            loadBrowserResource(browser, index);
            ADD_FAILURE() << "no failure for " << index;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot read archive resource");
        }
        EXPECT_FALSE(browser.browserResource.index.has_value());
    }
}

TEST_F(BrowserTree, ABadLzssPayloadRefusesTheExpansion) {
    // A VDX whose only chunk claims LZSS coding but holds no end marker.
    const Bytes broken = [] {
        Bytes vdx = testing::vdxHeader();
        const Bytes chunk = testing::rawChunk(0x20, 0x77, 2, 0x0F, 4, {0xFF, 0x41});
        vdx.insert(vdx.end(), chunk.begin(), chunk.end());
        return vdx;
    }();
    TempDir other{"tavrin-tree-lzss"};
    testing::writeHvbPair(other.path(), "B", testing::buildHvb({{"BAD.VDX", broken}}));
    ASSERT_EQ(scanAssetFolder(browser, other.path()), std::nullopt);
    buildAssetTreeNodes(browser, u"");
    const std::size_t list = child(child(1, u"BAD.VDX"), u"Chunks");
    const std::size_t decoded = child(child(list, u"00000 - 0x20"), u"Decoded payload");
    const std::size_t before = browser.treeNodes.size();
    EXPECT_THROW(expandAssetTreeNode(browser, decoded), std::runtime_error);
    EXPECT_EQ(browser.treeNodes.size(), before);
    EXPECT_FALSE(browser.treeNodes[decoded].populated);
    std::vector<DetailRow> rows;
    EXPECT_THROW(showAssetDetails(browser, decoded, rows), std::runtime_error);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace tavrin
