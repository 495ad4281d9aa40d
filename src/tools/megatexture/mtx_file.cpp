#include "tools/megatexture/mtx_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "core/platform.h"
#include "core/utf8_path.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/stone_tiles.h"
#include "tools/megatexture/zlib_inflate.h"

namespace tavrin {
namespace {

constexpr std::uint32_t writtenVersion = 2;
constexpr std::uint32_t versionOneTileSide = 1024;

void putU32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putU64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

std::uint64_t getU64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

bool readExactly(std::istream& in, void* to, std::size_t count) {
    in.read(static_cast<char*>(to), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

bool isTileFileName(const std::string& name) {
    constexpr std::string_view prefix = "tile_";
    constexpr std::string_view suffix = ".png";
    return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The tile PNGs of the folder, full paths in byte order.
bool listTiles(const std::string& folder, std::vector<std::string>& tiles) {
    std::error_code error;
    std::filesystem::directory_iterator it(pathFromUtf8(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = pathToUtf8(it->path().filename());
        if (isTileFileName(name)) tiles.push_back(pathToUtf8(it->path()));
    }
    if (error) {
        std::cerr << fmt::format("ERROR: Failed to read tiles directory: {}\n", error.message());
        return false;
    }
    std::sort(tiles.begin(), tiles.end());
    return true;
}

// The temporary file of a pack: removed unless it was moved over the target.
struct TemporaryFile {
    std::filesystem::path path;
    bool keep = false;
    ~TemporaryFile() {
        if (keep) return;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

bool writeBytes(std::ostream& out, const void* bytes, std::size_t count) {
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

}  // namespace

std::array<std::uint8_t, mtxHeaderSize> encodeMtxHeader(const MtxHeader& header) {
    std::array<std::uint8_t, mtxHeaderSize> bytes{};
    std::memcpy(bytes.data(), header.magic.data(), 4);
    putU32(bytes.data() + 4, header.version);
    putU32(bytes.data() + 8, header.tileWidth);
    putU32(bytes.data() + 12, header.tileHeight);
    putU32(bytes.data() + 16, header.tileCount);
    bytes[20] = header.mortarR;
    bytes[21] = header.mortarG;
    bytes[22] = header.mortarB;
    putU32(bytes.data() + 23, header.seed);
    std::memcpy(bytes.data() + 27, header.reserved.data(), header.reserved.size());
    return bytes;
}

MtxHeader decodeMtxHeader(std::span<const std::uint8_t, mtxHeaderSize> bytes) {
    MtxHeader header;
    std::memcpy(header.magic.data(), bytes.data(), 4);
    header.version = getU32(bytes.data() + 4);
    header.tileWidth = getU32(bytes.data() + 8);
    header.tileHeight = getU32(bytes.data() + 12);
    header.tileCount = getU32(bytes.data() + 16);
    header.mortarR = bytes[20];
    header.mortarG = bytes[21];
    header.mortarB = bytes[22];
    header.seed = getU32(bytes.data() + 23);
    std::memcpy(header.reserved.data(), bytes.data() + 27, header.reserved.size());
    return header;
}

bool readMtxHeader(std::istream& in, const std::string& path, MtxReader& reader) {
    if (!in) {
        std::cerr << fmt::format("ERROR: Failed to open MTX file: {}\n", path);
        return false;
    }
    std::array<std::uint8_t, mtxHeaderSize> bytes{};
    if (!readExactly(in, bytes.data(), bytes.size()) || std::memcmp(bytes.data(), "MTX1", 4) != 0) {
        std::cerr << "ERROR: Invalid MTX header\n";
        return false;
    }
    reader.header = decodeMtxHeader(bytes);
    if (reader.header.version != 1 && reader.header.version != 2) {
        std::cerr << fmt::format("ERROR: Unsupported MTX version: {}\n", reader.header.version);
        return false;
    }
    reader.tileWidth = reader.header.version == 1 ? versionOneTileSide : reader.header.tileWidth;
    reader.tileHeight = reader.header.version == 1 ? versionOneTileSide : reader.header.tileHeight;
    if (reader.tileWidth == 0 || reader.tileHeight == 0 || reader.tileWidth > mtxMaxTileSide ||
        reader.tileHeight > mtxMaxTileSide) {
        std::cerr << "ERROR: Invalid MTX tile dimensions\n";
        return false;
    }

    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    const std::uint64_t tableEnd = mtxHeaderSize + std::uint64_t{8} * reader.header.tileCount;
    if (end < 0 || static_cast<std::uint64_t>(end) < tableEnd) {
        std::cerr << "ERROR: Invalid MTX offset-table size\n";
        return false;
    }
    reader.fileSize = static_cast<std::uint64_t>(end);

    // The table fits in the file (checked above), so its size is bounded by
    // the file's.
    std::vector<std::uint8_t> table(std::size_t{8} * reader.header.tileCount);
    in.clear();
    in.seekg(static_cast<std::streamoff>(mtxHeaderSize), std::ios::beg);
    if (!in || !readExactly(in, table.data(), table.size())) {
        std::cerr << "ERROR: Failed to read MTX offset table\n";
        return false;
    }
    reader.offsets.resize(reader.header.tileCount);
    for (std::size_t i = 0; i < reader.offsets.size(); ++i) {
        const std::uint64_t offset = getU64(table.data() + i * 8);
        if (offset > reader.fileSize || reader.fileSize - offset < 4) {
            std::cerr << "ERROR: Invalid MTX tile offset\n";
            return false;
        }
        reader.offsets[i] = offset;
    }
    return true;
}

bool readMtxTile(std::istream& in, const MtxReader& reader, std::uint64_t index, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint8_t>& output) {
    return readMtxTileInto(in, reader, index, scratch, output);
}

bool readMtxTileInto(std::istream& in, const MtxReader& reader, std::uint64_t index,
                     std::vector<std::uint8_t>& scratch, std::span<std::uint8_t> output) {
    if (index >= reader.offsets.size()) return false;
    const std::uint64_t offset = reader.offsets[index];
    if (offset > reader.fileSize || reader.fileSize - offset < 4) return false;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    std::uint8_t sizeBytes[4];
    if (!in || !readExactly(in, sizeBytes, 4)) return false;
    const std::uint32_t size = getU32(sizeBytes);
    if (size == 0 || size > reader.fileSize - offset - 4) return false;
    scratch.resize(size);
    if (!readExactly(in, scratch.data(), size)) return false;
    return inflateZlibExact(scratch, output);
}

std::size_t compressMtxTile(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& output) {
    output.clear();
    if (rgba.empty()) return 0;
    if (rgba.size() > std::numeric_limits<uLong>::max() / 2) {
        std::cerr << fmt::format("ERROR: zlib compression failed with code {}\n", Z_BUF_ERROR);
        return 0;
    }
    output.resize(compressBound(static_cast<uLong>(rgba.size())));
    uLongf produced = static_cast<uLongf>(output.size());
    const int status = compress2(output.data(), &produced, rgba.data(), static_cast<uLong>(rgba.size()), 6);
    if (status != Z_OK) {
        std::cerr << fmt::format("ERROR: zlib compression failed with code {}\n", status);
        output.clear();
        return 0;
    }
    output.resize(produced);
    return produced;
}

bool packMtxArchive(const std::string& outputPath, const std::string& tilesFolder, const TileGenParams& params) {
    std::cout << "\n=== Packing MTX Archive ===\n" << fmt::format("Reading tiles from: {}/\n", tilesFolder);

    std::vector<std::string> tiles;
    if (!listTiles(tilesFolder, tiles)) return false;
    if (tiles.empty()) {
        std::cerr << fmt::format("ERROR: No tile PNGs found in {}/\n", tilesFolder);
        return false;
    }
    if (tiles.size() > std::numeric_limits<std::uint32_t>::max()) {
        std::cerr << fmt::format("ERROR: Too many tiles: {}\n", tiles.size());
        return false;
    }
    std::cout << fmt::format("Found {} tiles.\n", tiles.size());

    std::int32_t width = 0;
    std::int32_t height = 0;
    try {
        readPngRgba(tiles.front(), width, height);
    } catch (const std::exception&) {
        std::cerr << "ERROR: Failed to read first tile to determine dimensions.\n";
        return false;
    }
    // The reader refuses tiles above this size; a file it cannot read is not
    // written.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > mtxMaxTileSide ||
        static_cast<std::uint32_t>(height) > mtxMaxTileSide) {
        std::cerr << fmt::format("ERROR: Tile {} has invalid dimensions ({}\u00d7{})\n", 0, width, height);
        return false;
    }

    const TileGenParams p = sanitizeTileParams(params);
    MtxHeader header;
    std::memcpy(header.magic.data(), "MTX1", 4);
    header.version = writtenVersion;
    header.tileWidth = static_cast<std::uint32_t>(width);
    header.tileHeight = static_cast<std::uint32_t>(height);
    header.tileCount = static_cast<std::uint32_t>(tiles.size());
    // The sanitised level is clamped to 0..1 (NaN counts as 0).
    const auto grey = static_cast<std::uint8_t>(p.mortarLevel * 255.0f);
    header.mortarR = header.mortarG = header.mortarB = grey;
    header.seed = params.seed;

    const std::filesystem::path target = pathFromUtf8(outputPath);
    TemporaryFile temporary{std::filesystem::path(target) += ".tmp"};
    std::ofstream out(temporary.path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!out) {
        std::cerr << fmt::format("ERROR: Failed to create MTX file: {}\n", outputPath);
        return false;
    }
    const auto writeFailed = [&] {
        std::cerr << fmt::format("ERROR: Failed to write MTX file: {}\n", outputPath);
        return false;
    };
    const std::array<std::uint8_t, mtxHeaderSize> head = encodeMtxHeader(header);
    std::vector<std::uint8_t> table(tiles.size() * 8, 0);
    if (!writeBytes(out, head.data(), head.size()) || !writeBytes(out, table.data(), table.size())) {
        return writeFailed();
    }

    const std::size_t tileBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::uint64_t position = mtxHeaderSize + table.size();
    std::uint64_t rawTotal = 0;
    std::vector<std::uint8_t> compressed;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        putU64(table.data() + i * 8, position);
        std::vector<std::uint8_t> rgba;
        std::int32_t tileWidth = 0;
        std::int32_t tileHeight = 0;
        try {
            rgba = readPngRgba(tiles[i], tileWidth, tileHeight);
        } catch (const std::exception& failure) {
            std::cerr << fmt::format("ERROR: Failed to load tile {}: {}\n", i, failure.what());
            return false;
        }
        if (tileWidth != width || tileHeight != height || rgba.size() != tileBytes) {
            std::cerr << fmt::format("ERROR: Tile {} has invalid dimensions ({}\u00d7{})\n", i, tileWidth, tileHeight);
            return false;
        }
        const std::size_t size = compressMtxTile(rgba, compressed);
        if (size == 0) {
            std::cerr << fmt::format("ERROR: Failed to compress tile {}\n", i);
            return false;
        }
        std::uint8_t sizeBytes[4];
        putU32(sizeBytes, static_cast<std::uint32_t>(size));
        if (!writeBytes(out, sizeBytes, 4) || !writeBytes(out, compressed.data(), size)) return writeFailed();
        position += 4 + size;
        rawTotal += tileBytes;
        if ((i + 1) % 100 == 0 || i + 1 == tiles.size()) {
            std::cout << fmt::format("  Compressed tile {}/{} ({} bytes)\n", i + 1, tiles.size(), size);
        }
    }

    out.seekp(static_cast<std::streamoff>(mtxHeaderSize), std::ios::beg);
    if (!writeBytes(out, table.data(), table.size())) return writeFailed();
    out.close();
    if (!out) return writeFailed();
    if (const Status moved = replaceFileWriteThrough(temporary.path, target); !moved) {
        std::cerr << fmt::format("ERROR: Failed to replace MTX file: {} (error {})\n", outputPath, moved.error());
        return false;
    }
    temporary.keep = true;

    std::error_code sizeError;
    const std::uint64_t fileSize = std::filesystem::file_size(target, sizeError);
    const double ratio = rawTotal == 0 ? 0.0 : static_cast<double>(fileSize) * 100.0 / static_cast<double>(rawTotal);
    std::cout << "\n=== MTX Archive Complete ===\n"
              << fmt::format("Output: {}\n", outputPath) << fmt::format("Tiles: {}\n", tiles.size())
              << fmt::format("Original size: {} MB (raw RGBA)\n", rawTotal >> 20)
              << fmt::format("Compressed size: {} KB\n", fileSize >> 10)
              << fmt::format("Compression ratio: {:.1f}%\n", ratio);
    return true;
}

bool decodeMtxArchive(const std::string& mtxPath, const std::string& outputFolder) {
    std::cout << "\n=== Decoding MTX Archive ===\n"
              << fmt::format("Input: {}\n", mtxPath) << fmt::format("Output: {}/\n", outputFolder);
    std::ifstream in(pathFromUtf8(mtxPath), std::ios::binary);
    MtxReader reader;
    if (!readMtxHeader(in, mtxPath, reader)) return false;
    const MtxHeader& header = reader.header;
    std::cout << fmt::format("Tiles: {}\n", header.tileCount)
              << fmt::format("Tile size: {}\u00d7{}\n", reader.tileWidth, reader.tileHeight)
              << fmt::format("Mortar RGB: ({}, {}, {})\n", header.mortarR, header.mortarG, header.mortarB)
              << fmt::format("Seed: {}\n\n", header.seed);

    std::error_code error;
    std::filesystem::create_directories(pathFromUtf8(outputFolder), error);
    if (error) {
        std::cerr << fmt::format("ERROR: Failed to create output directory: {}\n", error.message());
        return false;
    }
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> tile;
    try {
        tile.resize(std::size_t{reader.tileWidth} * reader.tileHeight * 4);
    } catch (const std::bad_alloc&) {
        std::cerr << "ERROR: Not enough memory for one MTX tile\n";
        return false;
    }
    for (std::uint64_t i = 0; i < header.tileCount; ++i) {
        if (!readMtxTile(in, reader, i, scratch, tile)) {
            std::cerr << fmt::format("ERROR: Failed to decompress tile {}\n", i);
            return false;
        }
        try {
            writePng(outputFolder + "/" + megatextureTileName(i), tile, static_cast<std::int32_t>(reader.tileWidth),
                     static_cast<std::int32_t>(reader.tileHeight), true);
        } catch (const std::exception& failure) {
            std::cerr << fmt::format("ERROR: Failed to write tile {}: {}\n", i, failure.what());
            return false;
        }
        if ((i + 1) % 100 == 0 || i + 1 == header.tileCount) {
            std::cout << fmt::format("  Decoded tile {}/{}\n", i + 1, header.tileCount);
        }
    }
    std::cout << fmt::format("\nDone! {} tiles written to {}/\n", header.tileCount, outputFolder);
    return true;
}

}  // namespace tavrin
