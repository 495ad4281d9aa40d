#pragma once
// The texts of the VDX Info page: number formats, the header, dimension,
// audio and status lines, the chunk rows of its three lists and the order of
// the list sort. Pure functions, so the page's window code only shows them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

// 1234567 -> "1,234,567".
std::string formatThousands(std::uint64_t value);
// Below 1,048,576: "%.2f KB" of value / 1024; otherwise "%.2f MB".
std::string formatByteSize(std::uint64_t value);

// The list a chunk row goes to.
enum class VdxChunkList { Bitmap, DeltaDup, Audio };

struct VdxChunkRow {
    VdxChunkList list = VdxChunkList::Bitmap;
    std::size_t chunkIndex = 0;
    // Item text (the chunk index) and the sub-items in column order.
    std::vector<std::string> columns;
};

// The palette and picture geometry of the first bitmap chunk that has one.
struct VdxGeometry {
    bool set = false;
    int width = 0;
    int height = 0;
    int depth = 0;
    VdxPalette palette{};
};

struct VdxChunkListing {
    std::vector<VdxChunkRow> rows;
    VdxGeometry geometry;
    std::uint64_t audioBytes = 0;
    int bitmapRows = 0;
    int deltaRows = 0;
    int audioRows = 0;
};

// Walks the chunks of a parsed (not decoded) video.
VdxChunkListing listVdxChunks(const VdxVideo& video);

std::string vdxHeaderLine(const VdxVideo& video);
std::string vdxDimensionsLine(const VdxGeometry& geometry);
std::string vdxAudioLine(std::uint64_t audioBytes);
std::string vdxLoadedStatus(std::size_t chunks, bool fromArchive, const VdxChunkListing& listing);

// Sort parameter: the column, plus this when descending.
inline constexpr int chunkSortDescending = 0x1000;
// -1, 0 or 1 for two cell texts of `list` in the column named by
// `sortParameter`. The chunk type of the delta list compares as text; every
// other column, offsets and sizes included, by the number it starts with
// (thousands separators dropped, KB and MB scaled), so 8 sorts before 7,594.
int compareChunkCells(VdxChunkList list, std::string_view a, std::string_view b, int sortParameter);

}  // namespace tavrin
