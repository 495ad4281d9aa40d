#include "tools/megatexture/mtx_file.h"

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>

#include <zlib.h>

#include "megatexture_test_support.h"
#include "support/archive_fixtures.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/stone_tiles.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::MegatextureTest;
using testing::putU32;
using testing::putU64;
using testing::StreamCapture;
using testing::TempDir;

class MtxFile : public MegatextureTest {};

Bytes randomTile(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::uint8_t& byte : rgba) byte = static_cast<std::uint8_t>(random());
    return rgba;
}

void writeTile(const std::filesystem::path& path, const Bytes& rgba, int width, int height) {
    writePng(path.string(), rgba, width, height, true);
}

Bytes zlibBytes(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(size);
    return out;
}

// An MTX file built by hand: the head, the table, then the records in order.
struct MtxImage {
    std::uint32_t version = 2;
    std::uint32_t width = 2;
    std::uint32_t height = 2;
    std::vector<Bytes> records;  // each a zlib stream, written after its size

    Bytes build() const {
        Bytes bytes(mtxHeaderSize + 8 * records.size(), 0);
        std::memcpy(bytes.data(), "MTX1", 4);
        putU32(bytes, 4, version);
        putU32(bytes, 8, width);
        putU32(bytes, 12, height);
        putU32(bytes, 16, static_cast<std::uint32_t>(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            putU64(bytes, mtxHeaderSize + 8 * i, bytes.size());
            Bytes size(4);
            putU32(size, 0, static_cast<std::uint32_t>(records[i].size()));
            bytes.insert(bytes.end(), size.begin(), size.end());
            bytes.insert(bytes.end(), records[i].begin(), records[i].end());
        }
        return bytes;
    }
};

struct HeaderRead {
    bool ok = false;
    std::string err;
    MtxReader reader;
};

HeaderRead readHeaderOf(const std::filesystem::path& path) {
    HeaderRead result;
    std::ifstream in(path, std::ios::binary);
    StreamCapture capture;
    result.ok = readMtxHeader(in, path.string(), result.reader);
    result.err = capture.err();
    return result;
}

TEST_F(MtxFile, HeadIsSixtySevenBytesWithTheSeedUnaligned) {
    MtxHeader header;
    std::memcpy(header.magic.data(), "MTX1", 4);
    header.version = 2;
    header.tileWidth = 1024;
    header.tileHeight = 512;
    header.tileCount = 0x01020304;
    header.mortarR = header.mortarG = header.mortarB = 76;
    header.seed = 0xA1B2C3D4;
    const auto bytes = encodeMtxHeader(header);
    const Bytes expected = {'M', 'T', 'X', '1', 2, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 4, 3, 2, 1, 76, 76, 76,
                            0xD4, 0xC3, 0xB2, 0xA1};
    ASSERT_EQ(bytes.size(), 67u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + 27, bytes.end(), [](std::uint8_t b) { return b == 0; }));
    const MtxHeader back = decodeMtxHeader(bytes);
    EXPECT_EQ(back.seed, header.seed);
    EXPECT_EQ(back.tileCount, header.tileCount);
    EXPECT_EQ(back.tileHeight, 512u);
}

TEST_F(MtxFile, MalformedHeadsAreRefusedWithTheirReason) {
    const Bytes tile = zlibBytes(Bytes(16, 7));
    MtxImage good;
    good.records = {tile};
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        std::string err;
    };
    const auto edit = [&](std::function<void(Bytes&)> change) {
        return [&good, change] {
            Bytes bytes = good.build();
            change(bytes);
            return bytes;
        };
    };
    const Case cases[] = {
        {"short head", [] { return Bytes{'M', 'T', 'X', '1', 2, 0}; }, "ERROR: Invalid MTX header\n"},
        {"wrong magic", edit([](Bytes& b) { b[3] = '2'; }), "ERROR: Invalid MTX header\n"},
        {"version 3", edit([](Bytes& b) { putU32(b, 4, 3); }), "ERROR: Unsupported MTX version: 3\n"},
        {"version 0", edit([](Bytes& b) { putU32(b, 4, 0); }), "ERROR: Unsupported MTX version: 0\n"},
        {"width 0", edit([](Bytes& b) { putU32(b, 8, 0); }), "ERROR: Invalid MTX tile dimensions\n"},
        {"height 0", edit([](Bytes& b) { putU32(b, 12, 0); }), "ERROR: Invalid MTX tile dimensions\n"},
        {"width 16385", edit([](Bytes& b) { putU32(b, 8, 16385); }), "ERROR: Invalid MTX tile dimensions\n"},
        {"height 16385", edit([](Bytes& b) { putU32(b, 12, 16385); }), "ERROR: Invalid MTX tile dimensions\n"},
        {"table longer than the file", edit([](Bytes& b) { putU32(b, 16, 100); }),
         "ERROR: Invalid MTX offset-table size\n"},
        {"table of 2^32 - 1 entries", edit([](Bytes& b) { putU32(b, 16, 0xFFFFFFFF); }),
         "ERROR: Invalid MTX offset-table size\n"},
        {"offset past the end", edit([](Bytes& b) { putU64(b, 67, b.size() + 1); }), "ERROR: Invalid MTX tile offset\n"},
        {"no room for the size field", edit([](Bytes& b) { putU64(b, 67, b.size() - 3); }),
         "ERROR: Invalid MTX tile offset\n"},
        {"offset near 2^64", edit([](Bytes& b) { putU64(b, 67, ~std::uint64_t{0}); }),
         "ERROR: Invalid MTX tile offset\n"},
    };
    TempDir dir("mtx");
    for (const Case& c : cases) {
        testing::writeFileBytes(dir / "bad.mtx", c.make());
        const HeaderRead read = readHeaderOf(dir / "bad.mtx");
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_EQ(read.err, c.err) << c.what;
    }
    const HeaderRead missing = readHeaderOf(dir / "missing.mtx");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.err, "ERROR: Failed to open MTX file: " + (dir / "missing.mtx").string() + "\n");
}

TEST_F(MtxFile, SizesAtTheLimitsAreAccepted) {
    TempDir dir("mtx");
    struct Case {
        const char* what;
        std::uint32_t version;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t effectiveWidth;
        std::uint32_t effectiveHeight;
    };
    const Case cases[] = {
        {"version 1 with 0 fields is 1024 x 1024", 1, 0, 0, 1024, 1024},
        {"version 1 ignores what the fields hold", 1, 99999, 3, 1024, 1024},
        {"width 16384", 2, 16384, 1, 16384, 1},
        {"height 16384", 2, 1, 16384, 1, 16384},
    };
    for (const Case& c : cases) {
        MtxImage image;
        image.version = c.version;
        image.width = c.width;
        image.height = c.height;
        image.records = {zlibBytes(Bytes(4, 1)), zlibBytes(Bytes(4, 2))};
        const Bytes bytes = image.build();
        testing::writeFileBytes(dir / "ok.mtx", bytes);
        const HeaderRead read = readHeaderOf(dir / "ok.mtx");
        ASSERT_TRUE(read.ok) << c.what << ": " << read.err;
        EXPECT_EQ(read.err, "") << c.what;
        EXPECT_EQ(read.reader.tileWidth, c.effectiveWidth) << c.what;
        EXPECT_EQ(read.reader.tileHeight, c.effectiveHeight) << c.what;
        EXPECT_EQ(read.reader.fileSize, bytes.size()) << c.what;
        ASSERT_EQ(read.reader.offsets.size(), 2u) << c.what;
        EXPECT_EQ(read.reader.offsets[0], 67u + 16u) << c.what;
    }
}

TEST_F(MtxFile, TileRecordsInflateOnlyToTheirExactSize) {
    const Bytes raw = randomTile(2, 2, 5);
    struct Case {
        const char* what;
        std::function<void(Bytes&, std::size_t record)> change;
        std::size_t outputBytes;
        bool ok;
    };
    const Case cases[] = {
        {"a good record", [](Bytes&, std::size_t) {}, 16, true},
        {"size 0", [](Bytes& b, std::size_t r) { putU32(b, r, 0); }, 16, false},
        {"size past the end of the file", [](Bytes& b, std::size_t r) { putU32(b, r, static_cast<std::uint32_t>(b.size())); }, 16, false},
        {"a broken stream", [](Bytes& b, std::size_t r) { b[r + 4] ^= 0xFF; }, 16, false},
        {"inflates to fewer bytes than a tile", [](Bytes&, std::size_t) {}, 20, false},
        {"inflates to more bytes than a tile", [](Bytes&, std::size_t) {}, 12, false},
    };
    TempDir dir("mtx");
    for (const Case& c : cases) {
        MtxImage image;
        image.records = {zlibBytes(raw)};
        Bytes bytes = image.build();
        c.change(bytes, 67 + 8);
        testing::writeFileBytes(dir / "t.mtx", bytes);
        std::ifstream in(dir / "t.mtx", std::ios::binary);
        MtxReader reader;
        {
            StreamCapture quiet;
            ASSERT_TRUE(readMtxHeader(in, "t.mtx", reader)) << c.what;
        }
        std::vector<std::uint8_t> scratch;
        std::vector<std::uint8_t> out(c.outputBytes);
        StreamCapture capture;
        EXPECT_EQ(readMtxTile(in, reader, 0, scratch, out), c.ok) << c.what;
        EXPECT_EQ(capture.out() + capture.err(), "") << "silent: " << c.what;
        if (c.ok) {
            EXPECT_EQ(out, raw) << c.what;
        }
        std::vector<std::uint8_t> unused(16);
        EXPECT_FALSE(readMtxTile(in, reader, 1, scratch, unused)) << "index past the table: " << c.what;
    }
}

TEST_F(MtxFile, CompressionIsZlibAtLevelSix) {
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_EQ(compressMtxTile({}, out), 0u);
    EXPECT_TRUE(out.empty());
    const Bytes raw = randomTile(64, 64, 9);
    const std::size_t size = compressMtxTile(raw, out);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(out.size(), size);
    EXPECT_EQ(out, zlibBytes(raw));
    Bytes back(raw.size());
    uLongf produced = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &produced, out.data(), static_cast<uLong>(out.size())), Z_OK);
    EXPECT_EQ(back, raw);
}

TEST_F(MtxFile, TilesArePackedInByteOrderOfTheirPaths) {
    TempDir dir("mtx");
    const std::filesystem::path tiles = dir / "tiles";
    std::filesystem::create_directories(tiles / "tile_sub.png");
    const Bytes a = randomTile(4, 2, 1);
    const Bytes ten = randomTile(4, 2, 2);
    writeTile(tiles / "tile_a.png", a, 4, 2);
    writeTile(tiles / "tile_10.png", ten, 4, 2);
    // Not tiles: the names are case-sensitive, and folders do not count.
    writeTile(tiles / "Tile_1.png", randomTile(4, 2, 3), 4, 2);
    writeTile(tiles / "tile_1.PNG", randomTile(4, 2, 4), 4, 2);
    writeTile(tiles / "tile_sub.png" / "tile_00000.png", randomTile(4, 2, 5), 4, 2);

    TileGenParams params;
    params.seed = 777;
    params.mortarLevel = 0.3f;
    StreamCapture capture;
    ASSERT_TRUE(packMtxArchive((dir / "out.mtx").string(), tiles.string(), params)) << capture.err();
    EXPECT_EQ(capture.err(), "");
    const std::string printed = capture.out();
    EXPECT_EQ(printed.rfind("\n=== Packing MTX Archive ===\nReading tiles from: " + tiles.string() + "/\nFound 2 tiles.\n", 0),
              0u)
        << printed;
    EXPECT_NE(printed.find("  Compressed tile 2/2 ("), std::string::npos) << printed;
    EXPECT_NE(printed.find("\n=== MTX Archive Complete ===\nOutput: " + (dir / "out.mtx").string() +
                           "\nTiles: 2\nOriginal size: 0 MB (raw RGBA)\nCompressed size: 0 KB\nCompression ratio: "),
              std::string::npos)
        << printed;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mtx.tmp"));

    const HeaderRead read = readHeaderOf(dir / "out.mtx");
    ASSERT_TRUE(read.ok) << read.err;
    EXPECT_EQ(read.reader.header.version, 2u);
    EXPECT_EQ(read.reader.header.tileCount, 2u);
    EXPECT_EQ(read.reader.tileWidth, 4u);
    EXPECT_EQ(read.reader.tileHeight, 2u);
    EXPECT_EQ(read.reader.header.seed, 777u);
    // truncate(0.3 * 255) = 76.
    EXPECT_EQ(read.reader.header.mortarR, 76);
    EXPECT_EQ(read.reader.header.mortarG, 76);
    EXPECT_EQ(read.reader.header.mortarB, 76);
    EXPECT_EQ(read.reader.offsets[0], 67u + 16u) << "records follow the table in tile order";
    EXPECT_GT(read.reader.offsets[1], read.reader.offsets[0]);

    std::ifstream in(dir / "out.mtx", std::ios::binary);
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> tile(32);
    ASSERT_TRUE(readMtxTile(in, read.reader, 0, scratch, tile));
    EXPECT_EQ(tile, ten) << "tile_10.png sorts before tile_a.png";
    ASSERT_TRUE(readMtxTile(in, read.reader, 1, scratch, tile));
    EXPECT_EQ(tile, a);
}

TEST_F(MtxFile, MortarGreyIsTheClampedLevel) {
    TempDir dir("mtx");
    writeTile(dir / "tile_00000.png", randomTile(2, 2, 1), 2, 2);
    struct Case {
        float level;
        std::uint8_t grey;
    };
    for (const Case c : {Case{-1.0f, 0}, Case{0.5f, 127}, Case{1.0f, 255}, Case{9.0f, 255}}) {
        TileGenParams params;
        params.mortarLevel = c.level;
        StreamCapture quiet;
        ASSERT_TRUE(packMtxArchive((dir / "g.mtx").string(), dir.path().string(), params));
        const Bytes bytes = testing::readFileBytes(dir / "g.mtx");
        EXPECT_EQ(bytes[20], c.grey) << c.level;
        EXPECT_EQ(bytes[22], c.grey) << c.level;
    }
}

TEST_F(MtxFile, PackFailuresSayWhyAndLeaveThePreviousFile) {
    TempDir dir("mtx");
    const std::filesystem::path target = dir / "keep.mtx";
    const Bytes previous = {'o', 'l', 'd'};

    struct Case {
        const char* what;
        std::function<std::filesystem::path()> makeTiles;
        std::string err;
    };
    int folders = 0;
    const auto folder = [&] {
        const std::filesystem::path path = dir / ("tiles" + std::to_string(folders++));
        std::filesystem::create_directories(path);
        return path;
    };
    const Case cases[] = {
        {"no folder", [&] { return dir / "absent"; }, "ERROR: Failed to read tiles directory: "},
        {"no tiles", [&] { return folder(); }, "ERROR: No tile PNGs found in "},
        {"first tile unreadable",
         [&] {
             const auto path = folder();
             testing::writeFileText(path / "tile_00000.png", "not a png");
             return path;
         },
         "ERROR: Failed to read first tile to determine dimensions.\n"},
        {"a later tile unreadable",
         [&] {
             const auto path = folder();
             writeTile(path / "tile_00000.png", randomTile(2, 2, 1), 2, 2);
             testing::writeFileText(path / "tile_00001.png", "not a png");
             return path;
         },
         "ERROR: Failed to load tile 1: "},
        {"a tile of another size",
         [&] {
             const auto path = folder();
             writeTile(path / "tile_00000.png", randomTile(2, 2, 1), 2, 2);
             writeTile(path / "tile_00001.png", randomTile(2, 3, 1), 2, 3);
             return path;
         },
         "ERROR: Tile 1 has invalid dimensions (2\u00d73)\n"},
        {"a tile wider than the reader takes",
         [&] {
             const auto path = folder();
             writeTile(path / "tile_00000.png", Bytes(16385 * 4, 0), 16385, 1);
             return path;
         },
         "ERROR: Tile 0 has invalid dimensions (16385\u00d71)\n"},
    };
    for (const Case& c : cases) {
        testing::writeFileBytes(target, previous);
        const std::filesystem::path tiles = c.makeTiles();
        StreamCapture capture;
        EXPECT_FALSE(packMtxArchive(target.string(), tiles.string(), {})) << c.what;
        EXPECT_EQ(capture.err().substr(0, c.err.size()), c.err) << c.what;
        EXPECT_EQ(testing::readFileBytes(target), previous) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "keep.mtx.tmp")) << c.what;
    }
}

TEST_F(MtxFile, AnUnwritableTargetFailsToCreate) {
    TempDir dir("mtx");
    writeTile(dir / "tile_00000.png", randomTile(2, 2, 1), 2, 2);
    const std::string target = (dir / "no" / "such" / "folder.mtx").string();
    StreamCapture capture;
    EXPECT_FALSE(packMtxArchive(target, dir.path().string(), {}));
    EXPECT_EQ(capture.err(), "ERROR: Failed to create MTX file: " + target + "\n");
}

TEST_F(MtxFile, PackThenUnpackGivesTheTilesBack) {
    TempDir dir("mtx");
    std::filesystem::create_directories(dir / "in");
    std::vector<Bytes> originals;
    for (int i = 0; i < 3; ++i) {
        originals.push_back(randomTile(8, 4, static_cast<std::uint32_t>(i + 10)));
        writeTile(dir / "in" / megatextureTileName(static_cast<std::uint64_t>(i)), originals.back(), 8, 4);
    }
    TileGenParams params;
    params.seed = 4242;
    {
        StreamCapture quiet;
        ASSERT_TRUE(packMtxArchive((dir / "a.mtx").string(), (dir / "in").string(), params)) << quiet.err();
    }
    const std::string out = (dir / "out" / "deeper").string();
    StreamCapture capture;
    ASSERT_TRUE(decodeMtxArchive((dir / "a.mtx").string(), out)) << capture.err();
    EXPECT_EQ(capture.err(), "");
    EXPECT_EQ(capture.out(), "\n=== Decoding MTX Archive ===\nInput: " + (dir / "a.mtx").string() + "\nOutput: " + out +
                                 "/\nTiles: 3\nTile size: 8\u00d74\nMortar RGB: (76, 76, 76)\nSeed: 4242\n\n"
                                 "  Decoded tile 3/3\n\nDone! 3 tiles written to " + out + "/\n");
    for (int i = 0; i < 3; ++i) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        const Bytes back = readPngRgba(out + "/" + megatextureTileName(static_cast<std::uint64_t>(i)), width, height);
        EXPECT_EQ(width, 8);
        EXPECT_EQ(height, 4);
        EXPECT_EQ(back, originals[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(MtxFile, UnpackStopsAtTheFirstBrokenTile) {
    TempDir dir("mtx");
    MtxImage image;
    image.records = {zlibBytes(Bytes(16, 1)), Bytes{1, 2, 3}};
    testing::writeFileBytes(dir / "b.mtx", image.build());
    StreamCapture capture;
    EXPECT_FALSE(decodeMtxArchive((dir / "b.mtx").string(), (dir / "out").string()));
    EXPECT_EQ(capture.err(), "ERROR: Failed to decompress tile 1\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "tile_00000.png"));

    StreamCapture second;
    EXPECT_FALSE(decodeMtxArchive((dir / "missing.mtx").string(), (dir / "out").string()));
    EXPECT_EQ(second.err(), "ERROR: Failed to open MTX file: " + (dir / "missing.mtx").string() + "\n");
}

}  // namespace
}  // namespace tavrin
