#pragma once
// The MTX file: generated stone tiles packed into one file. Little-endian, a
// 67-byte head ("MTX1", version, tile width and height, tile count, mortar
// grey as R, G, B, seed, 40 reserved bytes), a table of one 64-bit absolute
// offset per tile, and per tile a record of a 32-bit size and that many bytes
// of a zlib stream that inflates to the tile's RGBA rows. Progress goes to
// standard output, every "ERROR: " line to standard error.

#include <array>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "tools/megatexture/stone_texture.h"

namespace tavrin {

inline constexpr std::size_t mtxHeaderSize = 67;
// The largest tile width or height a reader accepts.
inline constexpr std::uint32_t mtxMaxTileSide = 16384;

struct MtxHeader {
    std::array<char, 4> magic{};
    std::uint32_t version = 0;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint32_t tileCount = 0;
    std::uint8_t mortarR = 0;
    std::uint8_t mortarG = 0;
    std::uint8_t mortarB = 0;
    std::uint32_t seed = 0;
    std::array<std::uint8_t, 40> reserved{};
};

std::array<std::uint8_t, mtxHeaderSize> encodeMtxHeader(const MtxHeader& header);
MtxHeader decodeMtxHeader(std::span<const std::uint8_t, mtxHeaderSize> bytes);

// One open file.
struct MtxReader {
    MtxHeader header;
    // 1024 x 1024 for version 1, else the header's.
    std::uint32_t tileWidth = 0;
    std::uint32_t tileHeight = 0;
    std::uint64_t fileSize = 0;
    std::vector<std::uint64_t> offsets;
};

// Reads and checks the head and the offset table of a stream opened for raw
// bytes; prints the reason and gives false when anything is wrong.
bool readMtxHeader(std::istream& in, const std::string& path, MtxReader& reader);

// Reads and inflates tile index into output, which must already hold tile
// width x tile height x 4 bytes; scratch holds the compressed bytes. Silent;
// false on any failure.
bool readMtxTile(std::istream& in, const MtxReader& reader, std::uint64_t index, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint8_t>& output);
// The same into any bytes, such as a tile's slot in the cache.
bool readMtxTileInto(std::istream& in, const MtxReader& reader, std::uint64_t index,
                     std::vector<std::uint8_t>& scratch, std::span<std::uint8_t> output);

// zlib at level 6; the compressed size, 0 for empty input or a failure.
std::size_t compressMtxTile(std::span<const std::uint8_t> rgba, std::vector<std::uint8_t>& output);

// Packs every "tile_*.png" of the folder (not its subfolders), in byte order
// of their paths, into one file. The file is written beside the target under
// "<name>.tmp" and moved over it only when complete, so a failed pack leaves
// the previous file as it was.
bool packMtxArchive(const std::string& outputPath, const std::string& tilesFolder, const TileGenParams& params);

// Writes every tile of the file as "tile_NNNNN.png" into the folder.
bool decodeMtxArchive(const std::string& mtxPath, const std::string& outputFolder);

}  // namespace tavrin
