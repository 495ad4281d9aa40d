#include "tools/assets/asset_tree.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "core/little_endian.h"
#include "core/utf8_path.h"
#include "video/lzss.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr char16_t rootLabel[] = u"ZKW Assets";

std::u16string asciiLabel(std::string_view text) { return widenBytes(text); }

std::size_t addChild(AssetBrowser& browser, std::size_t parent, AssetNodeKind kind, std::u16string label,
                     bool hasChildren, std::int64_t chunk = -1, bool decoded = false, std::uint64_t offset = 0,
                     std::uint64_t length = 0) {
    AssetTreeNode node;
    node.kind = kind;
    node.resourceIndex = browser.treeNodes[parent].resourceIndex;
    node.chunkIndex = chunk;
    node.rangeOffset = offset;
    node.rangeLength = length;
    node.decoded = decoded;
    node.hasChildren = hasChildren;
    node.label = std::move(label);
    node.parent = parent;
    browser.treeNodes.push_back(std::move(node));
    return browser.treeNodes.size() - 1;
}

const VdxChunk& chunkOf(const AssetBrowser& browser, const AssetTreeNode& node) {
    const std::optional<VdxVideo>& video = browser.browserResource.video;
    if (!video || node.chunkIndex < 0 || static_cast<std::uint64_t>(node.chunkIndex) >= video->chunks.size()) {
        throw std::runtime_error("Cannot read archive resource");
    }
    return video->chunks[static_cast<std::size_t>(node.chunkIndex)];
}

const VdxVideo& videoOf(const AssetBrowser& browser) {
    if (!browser.browserResource.video) throw std::runtime_error("Cannot read archive resource");
    return *browser.browserResource.video;
}

const AssetEntry& entryOf(const AssetBrowser& browser, const AssetTreeNode& node) {
    if (node.resourceIndex >= browser.assetEntries.size()) throw std::runtime_error("Cannot read archive resource");
    return browser.assetEntries[node.resourceIndex];
}

DetailRow row(std::string name, std::string type, std::string data) {
    return DetailRow{std::move(name), std::move(type), std::move(data)};
}

std::string rgbText(const std::uint8_t* rgb) {
    return fmt::format("#{:02X}{:02X}{:02X} ({}, {}, {})", rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2]);
}

void bitmapRows(std::span<const std::uint8_t> payload, bool paletteTable, std::vector<DetailRow>& rows) {
    if (payload.size() <= 5) return;
    const std::uint16_t tilesX = readU16Le(payload.data());
    const std::uint16_t tilesY = readU16Le(payload.data() + 2);
    const std::uint16_t depth = readU16Le(payload.data() + 4);
    rows.push_back(uintDetailRow("Horizontal tiles [+0x00]", tilesX, 2));
    rows.push_back(uintDetailRow("Vertical tiles [+0x02]", tilesY, 2));
    rows.push_back(uintDetailRow("Width (pixels)", 4u * tilesX, 4));
    rows.push_back(uintDetailRow("Height (pixels)", 4u * tilesY, 4));
    rows.push_back(uintDetailRow("Colour depth [+0x04]", depth, 2));
    if (!paletteTable || depth > 8) return;
    const std::size_t entries = std::size_t{1} << depth;
    for (std::size_t i = 0; i < entries && payload.size() >= 3 * i + 9; ++i) {
        rows.push_back(row(fmt::format("{:03} [+0x{:04X}]", i, 6 + 3 * i), "RGB8", rgbText(payload.data() + 6 + 3 * i)));
    }
}

void deltaRows(std::span<const std::uint8_t> payload, bool paletteTable, std::vector<DetailRow>& rows) {
    if (payload.size() <= 1) return;
    const std::uint64_t n = readU16Le(payload.data());
    rows.push_back(uintDetailRow("Local palette size [+0x00]", n, 2));
    rows.push_back(uintDetailRow("Image opcodes offset", n + 2, 4));
    // The bit field and the colours exist only in an update large enough to
    // hold the field; they are never read past the update (nor the payload).
    if (n == 0 || payload.size() < n + 2 || n <= 31) return;
    rows.push_back(row("Palette bit field [+0x02]", "BINARY", hexBytes(payload.subspan(2, 32))));
    if (!paletteTable) return;
    std::uint64_t offset = 34;
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned bits = readU16Le(payload.data() + 2 + 2 * (k / 16));
        if ((bits & (0x8000u >> (k % 16))) == 0) continue;
        if (n + 2 < offset + 3) throw std::runtime_error("Truncated palette update");
        rows.push_back(row(fmt::format("{:03} [+0x{:04X}]", k, offset), "RGB8", rgbText(payload.data() + offset)));
        offset += 3;
    }
}

}  // namespace

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(' ');
        out += fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

DetailRow uintDetailRow(std::string_view name, std::uint64_t value, int widthBytes) {
    return DetailRow{std::string(name), fmt::format("UINT{}", 8 * widthBytes),
                     fmt::format("0x{:0{}X} ({})", value, 2 * widthBytes, value)};
}

std::vector<std::size_t> buildAssetTreeNodes(AssetBrowser& browser, std::u16string_view filterFieldText) {
    browser.clearViews();
    browser.filterText = toLowerAscii(filterFieldText.substr(0, 255));
    AssetTreeNode root;
    root.kind = AssetNodeKind::Folder;
    root.populated = true;
    root.hasChildren = true;
    root.label = rootLabel;
    browser.treeNodes.push_back(std::move(root));

    std::map<std::string, std::uint64_t> firstPassing;
    for (std::uint64_t i = 0; i < browser.assetEntries.size(); ++i) {
        const AssetEntry& entry = browser.assetEntries[i];
        if (matchesAssetFilter(browser, entry)) firstPassing.emplace(entry.archive, i);
    }
    std::vector<std::size_t> archives;
    for (const auto& [archive, index] : firstPassing) {
        AssetTreeNode node;
        node.kind = AssetNodeKind::Archive;
        node.resourceIndex = index;
        node.hasChildren = true;
        node.label = widenBytes(archive + ".RL / " + archive + ".HVB");
        node.parent = 0;
        browser.treeNodes.push_back(std::move(node));
        archives.push_back(browser.treeNodes.size() - 1);
    }
    return archives;
}

void loadBrowserResource(AssetBrowser& browser, std::uint64_t index) {
    BrowserResource& cache = browser.browserResource;
    if (cache.index == index) return;
    cache.reset();
    if (index >= browser.assetEntries.size()) throw std::runtime_error("Cannot read archive resource");
    const AssetEntry& entry = browser.assetEntries[index];
    std::ifstream in(entry.archivePath, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(entry.archivePath, ec);
    // The archive may have changed since the scan: never size the buffer past it.
    if (!in || ec || entry.entry.offset > size || entry.entry.length > size - entry.entry.offset) {
        throw std::runtime_error("Cannot read archive resource");
    }
    cache.raw.resize(static_cast<std::size_t>(entry.entry.length));
    in.seekg(static_cast<std::streamoff>(entry.entry.offset));
    if (!in || !in.read(reinterpret_cast<char*>(cache.raw.data()), static_cast<std::streamsize>(cache.raw.size()))) {
        cache.raw.clear();
        throw std::runtime_error("Cannot read archive resource");
    }
    if (isVdxResource(browser, index)) cache.video = parseVdxFromSpan(entry.name, cache.raw);
    cache.index = index;
}

std::span<const std::uint8_t> resourcePayload(AssetBrowser& browser, const AssetTreeNode& node) {
    loadBrowserResource(browser, node.resourceIndex);
    BrowserResource& cache = browser.browserResource;
    if (node.chunkIndex < 0) return cache.raw;
    const VdxChunk& chunk = chunkOf(browser, node);
    if (!node.decoded || !chunk.isCompressed()) return chunk.payload;
    if (cache.decodedChunk != node.chunkIndex) {
        cache.decodedChunk.reset();
        cache.decoded.clear();
        Result<std::vector<std::uint8_t>> expanded =
            decompressLzss(chunk.payload, chunk.lengthMask, chunk.lengthBits, browserLzssLimit);
        if (!expanded) throw std::runtime_error(expanded.error());
        cache.decoded = std::move(expanded.value());
        cache.decodedChunk = node.chunkIndex;
    }
    return cache.decoded;
}

std::vector<std::size_t> expandAssetTreeNode(AssetBrowser& browser, std::size_t index) {
    std::vector<std::size_t> added;
    if (index >= browser.treeNodes.size() || browser.treeNodes[index].populated) return added;
    // A copy: adding children may move the list.
    const AssetTreeNode node = browser.treeNodes[index];
    switch (node.kind) {
        case AssetNodeKind::Archive: {
            const std::string& archive = entryOf(browser, node).archive;
            for (std::uint64_t i = 0; i < browser.assetEntries.size(); ++i) {
                const AssetEntry& entry = browser.assetEntries[i];
                if (entry.archive != archive || !matchesAssetFilter(browser, entry)) continue;
                const std::size_t child =
                    addChild(browser, index, AssetNodeKind::Resource, widenBytes(entry.name), true);
                browser.treeNodes[child].resourceIndex = i;
                added.push_back(child);
            }
            break;
        }
        case AssetNodeKind::Resource: {
            loadBrowserResource(browser, node.resourceIndex);
            if (browser.browserResource.video) {
                added.push_back(addChild(browser, index, AssetNodeKind::VdxHeader, u"Header", false));
                added.push_back(addChild(browser, index, AssetNodeKind::ChunkList, u"Chunks", true));
            }
            added.push_back(addChild(browser, index, AssetNodeKind::ByteRange, u"Raw resource bytes", true, -1, false,
                                     0, browser.browserResource.raw.size()));
            break;
        }
        case AssetNodeKind::ChunkList: {
            loadBrowserResource(browser, node.resourceIndex);
            if (!browser.browserResource.video) break;
            const std::size_t count = browser.browserResource.video->chunks.size();
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t type = browser.browserResource.video->chunks[i].type;
                added.push_back(addChild(browser, index, AssetNodeKind::Chunk,
                                         asciiLabel(fmt::format("{:05} - 0x{:02X}", i, type)), true,
                                         static_cast<std::int64_t>(i)));
            }
            break;
        }
        case AssetNodeKind::Chunk: {
            loadBrowserResource(browser, node.resourceIndex);
            const std::uint64_t stored = chunkOf(browser, node).payload.size();
            added.push_back(addChild(browser, index, AssetNodeKind::ByteRange, u"Stored payload", true,
                                     node.chunkIndex, false, 0, stored));
            added.push_back(addChild(browser, index, AssetNodeKind::DecodedPayload, u"Decoded payload", true,
                                     node.chunkIndex, true));
            break;
        }
        case AssetNodeKind::DecodedPayload: {
            loadBrowserResource(browser, node.resourceIndex);
            const std::span<const std::uint8_t> payload = resourcePayload(browser, node);
            const std::uint8_t type = chunkOf(browser, node).type;
            if (type == vdxChunkBitmap && payload.size() > 5) {
                added.push_back(addChild(browser, index, AssetNodeKind::PaletteTable, u"Palette", false,
                                         node.chunkIndex, true));
            } else if (type == vdxChunkDelta && payload.size() > 1 && readU16Le(payload.data()) != 0) {
                added.push_back(addChild(browser, index, AssetNodeKind::PaletteTable, u"Local palette updates",
                                         false, node.chunkIndex, true));
            }
            added.push_back(addChild(browser, index, AssetNodeKind::ByteRange, u"Bytes", true, node.chunkIndex, true,
                                     0, payload.size()));
            break;
        }
        case AssetNodeKind::ByteRange: {
            if (node.rangeLength <= byteRangePiece) break;
            const std::uint64_t end = node.rangeOffset + node.rangeLength;
            for (std::uint64_t start = node.rangeOffset; start < end; start += byteRangePiece) {
                const std::uint64_t length = std::min(byteRangePiece, end - start);
                added.push_back(addChild(browser, index, AssetNodeKind::ByteRange,
                                         asciiLabel(fmt::format("0x{:08X} - 0x{:08X}", start, start + length - 1)),
                                         false, node.chunkIndex, node.decoded, start, length));
            }
            break;
        }
        default:
            break;
    }
    browser.treeNodes[index].populated = true;
    return added;
}

void showAssetDetails(AssetBrowser& browser, std::size_t index, std::vector<DetailRow>& rows) {
    if (index >= browser.treeNodes.size()) return;
    const AssetTreeNode node = browser.treeNodes[index];
    if (node.kind != AssetNodeKind::Folder && node.kind != AssetNodeKind::Archive) {
        loadBrowserResource(browser, node.resourceIndex);
    }
    switch (node.kind) {
        case AssetNodeKind::Folder:
            rows.push_back(row("Folder", "STRING", pathToUtf8(browser.assetFolder)));
            rows.push_back(uintDetailRow("Resources", browser.assetEntries.size(), 4));
            rows.push_back(row("Navigation", "STRING", "Expand an archive, then a VDX, to inspect its header and chunks."));
            break;
        case AssetNodeKind::Archive: {
            const AssetEntry& entry = entryOf(browser, node);
            rows.push_back(row("HVB file", "STRING", pathToUtf8(entry.archivePath)));
            const std::optional<fs::path> rl = findSiblingWithExtension(entry.archivePath, ".rl");
            rows.push_back(row("RL file", "STRING", rl ? pathToUtf8(*rl) : std::string()));
            rows.push_back(uintDetailRow("HVB size (bytes)", fs::file_size(entry.archivePath), 8));
            const auto count = std::count_if(browser.assetEntries.begin(), browser.assetEntries.end(),
                                             [&](const AssetEntry& other) { return other.archive == entry.archive; });
            rows.push_back(uintDetailRow("Resources", static_cast<std::uint64_t>(count), 4));
            break;
        }
        case AssetNodeKind::Resource: {
            const AssetEntry& entry = entryOf(browser, node);
            rows.push_back(row("Filename", "STRING", entry.name));
            rows.push_back(uintDetailRow("Archive offset", entry.entry.offset, 4));
            rows.push_back(uintDetailRow("Length (bytes)", entry.entry.length, 4));
            if (const std::optional<VdxVideo>& video = browser.browserResource.video) {
                rows.push_back(uintDetailRow("FPS (header)", video->fps, 2));
                rows.push_back(uintDetailRow("Chunks", video->chunks.size(), 4));
            }
            break;
        }
        case AssetNodeKind::VdxHeader: {
            const VdxVideo& video = videoOf(browser);
            rows.push_back(uintDetailRow("Identifier [+0x00]", video.identifier, 2));
            for (int i = 0; i < 4; ++i) {
                rows.push_back(uintDetailRow(fmt::format("Unknown {} [+0x{:02X}]", i, i + 2),
                                             video.headerExtra[static_cast<std::size_t>(i)], 1));
            }
            rows.push_back(uintDetailRow("FPS [+0x06]", video.fps, 2));
            rows.push_back(uintDetailRow("Header size (bytes)", vdxHeaderSize, 4));
            break;
        }
        case AssetNodeKind::ChunkList: {
            const VdxVideo& video = videoOf(browser);
            rows.push_back(uintDetailRow("Total chunks", video.chunks.size(), 4));
            std::map<std::uint8_t, std::uint64_t> byType;
            for (const VdxChunk& chunk : video.chunks) ++byType[chunk.type];
            for (const auto& [type, count] : byType) {
                rows.push_back(uintDetailRow(fmt::format("Type 0x{:02X}", type), count, 4));
            }
            break;
        }
        case AssetNodeKind::Chunk: {
            const VdxChunk& chunk = chunkOf(browser, node);
            const VdxVideo& video = videoOf(browser);
            std::uint64_t vdxOffset = vdxHeaderSize;
            for (std::int64_t i = 0; i < node.chunkIndex; ++i) {
                vdxOffset += video.chunks[static_cast<std::size_t>(i)].dataSize + vdxChunkHeaderSize;
            }
            rows.push_back(uintDetailRow("Index", static_cast<std::uint64_t>(node.chunkIndex), 4));
            rows.push_back(uintDetailRow("VDX offset", vdxOffset, 4));
            rows.push_back(uintDetailRow("HVB offset", entryOf(browser, node).entry.offset + vdxOffset, 8));
            rows.push_back(uintDetailRow("Type [+0x00]", chunk.type, 1));
            rows.push_back(uintDetailRow("Coding [+0x01]", chunk.coding, 1));
            rows.push_back(uintDetailRow("Data size [+0x02]", chunk.dataSize, 4));
            rows.push_back(uintDetailRow("Length mask [+0x06]", chunk.lengthMask, 1));
            rows.push_back(uintDetailRow("Length bits [+0x07]", chunk.lengthBits, 1));
            rows.push_back(row("Compression", "STRING", chunk.isCompressed() ? "LZSS" : "Uncompressed"));
            break;
        }
        case AssetNodeKind::DecodedPayload:
        case AssetNodeKind::PaletteTable: {
            const std::span<const std::uint8_t> payload = resourcePayload(browser, node);
            const std::uint8_t type = chunkOf(browser, node).type;
            const bool paletteTable = node.kind == AssetNodeKind::PaletteTable;
            rows.push_back(uintDetailRow("Decoded length (bytes)", payload.size(), 4));
            if (type == vdxChunkBitmap) {
                bitmapRows(payload, paletteTable, rows);
            } else if (type == vdxChunkDelta) {
                deltaRows(payload, paletteTable, rows);
            } else if (type == vdxChunkAudio) {
                rows.push_back(row("Audio format", "STRING", "PCM unsigned 8-bit mono, 22050 Hz"));
                rows.push_back(row("Duration", "SECONDS", fmt::format("{:.6f}", static_cast<double>(payload.size()) / 22050.0)));
            } else if (type == vdxChunkRepeat) {
                rows.push_back(row("Meaning", "STRING", "Duplicate frame (no image change)"));
            }
            break;
        }
        case AssetNodeKind::ByteRange: {
            const std::span<const std::uint8_t> payload = resourcePayload(browser, node);
            if (payload.size() < node.rangeOffset || payload.size() - node.rangeOffset < node.rangeLength) {
                throw std::runtime_error("Byte range outside payload");
            }
            rows.push_back(row("Offsets", "STRING",
                               node.chunkIndex < 0 ? "Relative to resource start"
                               : node.decoded      ? "Relative to decompressed payload"
                                                   : "Relative to stored payload"));
            rows.push_back(uintDetailRow("Length (bytes)", node.rangeLength, 4));
            if (node.rangeLength > byteRangePiece) {
                rows.push_back(row("Contents", "STRING", "Expand this key to inspect 4 KB ranges."));
                break;
            }
            const std::uint64_t end = node.rangeOffset + node.rangeLength;
            for (std::uint64_t at = node.rangeOffset; at < end; at += 16) {
                const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(16, end - at));
                rows.push_back(row(fmt::format("0x{:08X}", at), "BINARY",
                                   hexBytes(payload.subspan(static_cast<std::size_t>(at), count))));
            }
            break;
        }
    }
}

std::u16string assetNodePath(const AssetBrowser& browser, std::size_t index) {
    std::vector<const std::u16string*> labels;
    for (std::size_t at = index; at < browser.treeNodes.size(); at = browser.treeNodes[at].parent) {
        labels.push_back(&browser.treeNodes[at].label);
    }
    std::u16string path;
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
        if (!path.empty() || it != labels.rbegin()) path += u'\\';
        path += **it;
    }
    return path;
}

bool opensInVdxInfo(const AssetBrowser& browser, std::size_t index) {
    if (index >= browser.treeNodes.size()) return false;
    const AssetTreeNode& node = browser.treeNodes[index];
    return node.kind != AssetNodeKind::Archive && isVdxResource(browser, node.resourceIndex);
}

}  // namespace tavrin
