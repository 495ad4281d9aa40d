#include "tools/assets/vdx_info_text.h"

#include <fmt/format.h>

#include <cstdlib>

#include "core/little_endian.h"
#include "video/lzss.h"
#include "video/vdx_bitmap.h"

namespace tavrin {
namespace {

constexpr double audioRate = 22050.0;

// The number a cell starts with, scaled by its unit; 0 when it has none.
double cellValue(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != ',') digits.push_back(c);
    }
    char* end = nullptr;
    double value = std::strtod(digits.c_str(), &end);
    if (end == digits.c_str()) value = 0;
    if (text.find("MB") != std::string_view::npos) {
        value *= 1048576.0;
    } else if (text.find("KB") != std::string_view::npos) {
        value *= 1024.0;
    }
    return value;
}

}  // namespace

std::string formatThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

std::string formatByteSize(std::uint64_t value) {
    if (value < 1048576) return fmt::format("{:.2f} KB", static_cast<double>(value) / 1024.0);
    return fmt::format("{:.2f} MB", static_cast<double>(value) / 1048576.0);
}

VdxChunkListing listVdxChunks(const VdxVideo& video) {
    VdxChunkListing listing;
    std::uint64_t offset = vdxHeaderSize;
    for (std::size_t index = 0; index < video.chunks.size(); ++index) {
        const VdxChunk& chunk = video.chunks[index];
        const std::string number = std::to_string(index);
        const std::string lzss = isCompressed(chunk) ? "\xE2\x9C\x93" : "";
        switch (chunk.type) {
            case vdxChunkBitmap: {
                listing.rows.push_back({VdxChunkList::Bitmap, index,
                                        {number, formatThousands(offset), formatByteSize(chunk.dataSize), lzss}});
                ++listing.bitmapRows;
                if (listing.geometry.set || chunk.payload.empty()) break;
                std::vector<std::uint8_t> expanded;
                std::span<const std::uint8_t> payload = chunk.payload;
                if (isCompressed(chunk)) {
                    auto result =
                        decompressLzss(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit);
                    if (result) expanded = std::move(result.value());
                    payload = expanded;
                }
                VdxPalette palette{};
                if (loadVdxPalette(payload, palette, {})) {
                    listing.geometry.set = true;
                    listing.geometry.width = 4 * readU16Le(payload.data());
                    listing.geometry.height = 4 * readU16Le(payload.data() + 2);
                    listing.geometry.depth = readU16Le(payload.data() + 4);
                    listing.geometry.palette = palette;
                }
                break;
            }
            case vdxChunkDelta:
            case vdxChunkRepeat:
                listing.rows.push_back({VdxChunkList::DeltaDup, index,
                                        {number, fmt::format("0x{:02X}", chunk.type), formatByteSize(chunk.dataSize),
                                         lzss}});
                ++listing.deltaRows;
                break;
            case vdxChunkAudio:
                listing.rows.push_back({VdxChunkList::Audio, index,
                                        {number, formatThousands(offset), formatByteSize(chunk.dataSize),
                                         fmt::format("{:.2f}s", chunk.dataSize / audioRate)}});
                listing.audioBytes += chunk.dataSize;
                ++listing.audioRows;
                break;
            default:
                break;
        }
        offset += static_cast<std::uint64_t>(chunk.dataSize) + vdxChunkHeaderSize;
    }
    return listing;
}

std::string vdxHeaderLine(const VdxVideo& video) {
    return fmt::format("Identifier: 0x{:04X}   Unknown: {{0x{:02X}, 0x{:02X}, 0x{:02X}, 0x{:02X}}}   FPS: {}",
                       video.identifier, video.headerExtra[0], video.headerExtra[1], video.headerExtra[2],
                       video.headerExtra[3], video.fps);
}

std::string vdxDimensionsLine(const VdxGeometry& geometry) {
    return fmt::format("Dimensions: {} x {}   Color Depth: {}-bit", geometry.width, geometry.height, geometry.depth);
}

std::string vdxAudioLine(std::uint64_t audioBytes) {
    return fmt::format("22,050 Hz / 8-bit / Mono   Total: {:.2f}s", audioBytes / audioRate);
}

std::string vdxLoadedStatus(std::size_t chunks, bool fromArchive, const VdxChunkListing& listing) {
    return fmt::format("Loaded {} chunks{}: {} bitmap, {} delta/dup, {} audio", chunks,
                       fromArchive ? " from archive" : "", listing.bitmapRows, listing.deltaRows, listing.audioRows);
}

int compareChunkCells(VdxChunkList list, std::string_view a, std::string_view b, int sortParameter) {
    const bool descending = (sortParameter & chunkSortDescending) != 0;
    const int column = sortParameter & ~chunkSortDescending;
    int result = 0;
    if (list == VdxChunkList::DeltaDup && column == 1) {
        result = a < b ? -1 : (b < a ? 1 : 0);
    } else {
        const double left = cellValue(a);
        const double right = cellValue(b);
        result = left < right ? -1 : (right < left ? 1 : 0);
    }
    return descending ? -result : result;
}

}  // namespace tavrin
