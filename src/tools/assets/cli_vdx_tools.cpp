// -v and -g: VDX reports and extraction of an archive's videos.

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "core/little_endian.h"
#include "core/rl_index.h"
#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"
#include "tools/assets/output_names.h"
#include "video/hvb_archive.h"
#include "video/lzss.h"
#include "video/vdx.h"

namespace tavrin {
namespace {

constexpr std::uint16_t vdxIdentifier = 0x9267;

std::string tableRow(std::string_view name, std::string_view type, std::string_view value,
                     std::string_view description) {
    return fmt::format("{:<{}}\t{:<{}}\t{:<{}}\t{}", name, 15, type, 16, value, 20, description);
}

}  // namespace

void validateVdxChunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < vdxHeaderSize || bytes[0] != 0x67 || bytes[1] != 0x92) {
        throw std::runtime_error("Invalid or truncated VDX header");
    }
    std::size_t position = vdxHeaderSize;
    while (position < bytes.size()) {
        if (bytes.size() - position < vdxChunkHeaderSize) throw std::runtime_error("Truncated VDX chunk header");
        const std::uint64_t size = readU32Le(bytes.data() + position + 2);
        if (bytes.size() - position - vdxChunkHeaderSize < size) throw std::runtime_error("Truncated VDX chunk payload");
        position += vdxChunkHeaderSize + static_cast<std::size_t>(size);
    }
}

std::vector<std::uint8_t> readVdxFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("Cannot open VDX: " + path);
    const std::streamoff size = in.tellg();
    if (size < 0) throw std::runtime_error("Cannot read VDX size: " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Cannot read VDX: " + path);
    }
    validateVdxChunks(bytes);
    return bytes;
}

void printVdxInfo(const std::string& name, std::span<const std::uint8_t> bytes) {
    validateVdxChunks(bytes);
    const VdxVideo video = parseVdxFromSpan(name, bytes);
    printLine("File: " + name);
    printLine("VDX Header:");
    printLine(fmt::format("  Identifier: 0x{:04X}", video.identifier));
    std::string unknown = "  Unknown: ";
    for (const std::uint8_t byte : video.headerExtra) unknown += fmt::format("{:02X} ", byte);
    printLine(unknown);
    printLine(fmt::format("  Frame rate: {}", video.fps));
    printLine("");
    printLine("0x20 Bitmap");
    printLine("");

    bool found = false;
    std::uint16_t tilesX = 0, tilesY = 0, depth = 0;
    for (const VdxChunk& chunk : video.chunks) {
        if (chunk.type != vdxChunkBitmap) continue;
        std::vector<std::uint8_t> expanded;
        std::span<const std::uint8_t> payload = chunk.payload;
        if (isCompressed(chunk)) {
            Result<std::vector<std::uint8_t>> result =
                decompressLzss(chunk.payload, chunk.lengthMask, chunk.lengthBits, vdxLzssOutputLimit);
            if (!result.ok()) throw std::runtime_error(result.error());
            expanded = std::move(result.value());
            payload = expanded;
        }
        if (payload.size() < 6) throw std::runtime_error("Truncated VDX bitmap header");
        tilesX = readU16Le(payload.data());
        tilesY = readU16Le(payload.data() + 2);
        depth = readU16Le(payload.data() + 4);
        found = true;
        break;
    }
    auto field = [found](std::uint16_t value) {
        return found ? fmt::format("{} (0x{:X})", value, value) : std::string("N/A");
    };
    printLine(fmt::format("{:<{}}\t{:<{}}\t{:<{}}\tDescription", "Name", 15, "Type", 16, "Value", 20));
    printLine(std::string(114, '-'));
    printLine(tableRow("numXTiles", "uint16_t", field(tilesX), "Number of tiles in the horizontal direction."));
    printLine(tableRow("numYTiles", "uint16_t", field(tilesY), "Number of tiles in the vertical direction."));
    printLine(tableRow("colourDepth", "uint16_t", field(depth),
                       "Colour depth in bits. (In the code, only 8 is observed)."));
    printLine(tableRow("palette", "RGBColor[]",
                       found && depth <= 8 ? fmt::format("{} bytes", 3u << depth) : std::string("N/A"),
                       "RGB values required for a palette implied by colourDepth."));
    printLine(tableRow("image", "uint8_t[]", "Variable length", "Sequence of structures describing the image."));
    printLine("");
    printLine("Chunk Information:");
    printLine(fmt::format("{:<{}}| {:<{}}| {:<{}}| {:<{}}| {:<{}}", "Type", 6, "Coding", 8, "Data Size", 10,
                          "Length Mask", 10, "Length Bits", 10));
    printLine(std::string(48, '-'));
    for (const VdxChunk& chunk : video.chunks) {
        printLine(fmt::format("{:<{}}| {:<{}}| {:>{}}| {:<{}}| {:<{}}", fmt::format("0x{:02X}", chunk.type), 6,
                              fmt::format("0x{:02X}", chunk.coding), 8, chunk.dataSize, 10,
                              fmt::format("0x{:02X}", chunk.lengthMask), 10, fmt::format("0x{:02X}", chunk.lengthBits),
                              10));
    }
    printLine("");
    printLine(fmt::format("Number of Chunks: {}", video.chunks.size()));
}

void dumpVdxFile(const std::string& path) { printVdxInfo(path, readVdxFile(path)); }

void dumpHvbVdxInfo(const std::string& hvbPath) {
    const std::string rlPath = pathToUtf8(pathFromUtf8(hvbPath).replace_extension(".RL"));
    const std::vector<VdxVideo> videos = openHvbArchive(rlPath);
    for (const VdxVideo& video : videos) {
        if (video.identifier == vdxIdentifier) {
            printVdxInfo(video.name, video.data);
        } else {
            printLine("Skipping non-VDX resource: " + video.name);
        }
    }
}

void extractHvbVdx(const std::string& rlPath, CreatedFolders& made) {
    const std::vector<VdxVideo> videos = openHvbArchive(rlPath);
    const std::filesystem::path folder = pathFromUtf8(rlPath).replace_extension();
    made.createDirectories(folder);
    // Names come from the index: each must stay a single file inside the
    // folder, and two entries that name the same file both get written.
    OutputNameSet written;
    std::size_t count = 0;
    for (const VdxVideo& video : videos) {
        if (video.identifier != vdxIdentifier) {
            printLine("Skipping non-VDX resource: " + video.name);
            continue;
        }
        validateVdxChunks(video.data);
        if (!isSafeOutputName(video.name)) throw std::runtime_error("Invalid archive resource filename");
        const std::filesystem::path path = folder / pathFromUtf8(written.claim(video.name) + ".vdx");
        writeWholeFile(path, video.data);
        printLine("Wrote: " + pathToUtf8(path));
        ++count;
    }
    printLine(fmt::format("Extracted {} VDX files.", count));
}

}  // namespace tavrin
