#include "tools/megatexture/mtx_loader.h"

#include <cstring>
#include <filesystem>
#include <random>

#include <zlib.h>

#include "megatexture_test_support.h"
#include "support/archive_fixtures.h"
#include "tools/assets/png_file.h"
#include "tools/megatexture/mtx_file.h"
#include "tools/megatexture/stone_tiles.h"

namespace tavrin {
namespace {

using testing::Bytes;
using testing::MegatextureTest;
using testing::putU32;
using testing::putU64;
using testing::StreamCapture;
using testing::TempDir;

class MtxLoad : public MegatextureTest {};

// Colours at random; alpha from a few values, so blocks hold ties.
Bytes tileWithTies(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes rgba(static_cast<std::size_t>(width) * height * 4);
    const std::uint8_t alphas[] = {0, 40, 200, 200, 255};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = static_cast<std::uint8_t>(random());
        rgba[i + 1] = static_cast<std::uint8_t>(random());
        rgba[i + 2] = static_cast<std::uint8_t>(random());
        rgba[i + 3] = alphas[random() % 5];
    }
    return rgba;
}

// Writes the tiles as PNGs and packs them; the MTX path.
std::string packTiles(const TempDir& dir, const std::vector<Bytes>& tiles, int width, int height) {
    const std::filesystem::path folder = dir / "tiles";
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        writePng((folder / megatextureTileName(i)).string(), tiles[i], width, height, true);
    }
    const std::string path = (dir / "mega.mtx").string();
    StreamCapture quiet;
    if (!packMtxArchive(path, folder.string(), {})) throw std::runtime_error("pack failed: " + quiet.err());
    return path;
}

// A file whose table names one record for every tile.
Bytes oneRecordForAll(std::uint32_t width, std::uint32_t height, std::uint32_t count, const Bytes& record) {
    Bytes bytes(mtxHeaderSize + std::size_t{8} * count, 0);
    std::memcpy(bytes.data(), "MTX1", 4);
    putU32(bytes, 4, 2);
    putU32(bytes, 8, width);
    putU32(bytes, 12, height);
    putU32(bytes, 16, count);
    for (std::uint32_t i = 0; i < count; ++i) putU64(bytes, mtxHeaderSize + std::size_t{8} * i, bytes.size());
    Bytes size(4);
    putU32(size, 0, static_cast<std::uint32_t>(record.size()));
    bytes.insert(bytes.end(), size.begin(), size.end());
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

TEST_F(MtxLoad, ResidentHeightComesFromTheSettingWithinLimits) {
    struct Case {
        const char* what;
        nlohmann::json setting;  // null: key absent
        std::uint32_t tileHeight;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"absent", nullptr, 1024, 256},
        {"100 is raised to 128", 100, 1024, 128},
        {"5000 is cut to 1024", 5000, 1024, 1024},
        {"a string is not a number", "512", 1024, 256},
        {"a boolean is not a number", true, 1024, 256},
        {"a fraction is taken as an integer", 300.7, 1024, 300},
        {"negative", -5, 1024, 128},
        {"far out of range", 1e30, 1024, 1024},
        {"512-pixel tiles bound 1024 to 512", 1024, 512, 512},
        {"tiles lower than 128 bound it too", nullptr, 100, 100},
    };
    for (const Case& c : cases) {
        appConfig = nlohmann::json::object();
        if (!c.setting.is_null()) appConfig["raycastMegatextureResidentHeight"] = c.setting;
        EXPECT_EQ(mtxResidentHeight(c.tileHeight), c.expected) << c.what;
    }
}

TEST_F(MtxLoad, ResidentWidthKeepsTheTileShape) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::int32_t residentHeight;
        std::int32_t expected;
    };
    for (const Case c : {Case{1024, 1024, 256, 256}, Case{1000, 300, 128, 427}, Case{5, 2, 1, 3}, Case{3, 1024, 256, 1},
                         Case{1, 1024, 128, 1}, Case{16384, 1, 1, 16384}}) {
        EXPECT_EQ(mtxResidentWidth(c.width, c.height, c.residentHeight), c.expected)
            << c.width << "x" << c.height << " at " << c.residentHeight;
    }
}

TEST_F(MtxLoad, WorkersPerThreadTileAndHalfGigabyteOfBuffers) {
    struct Case {
        unsigned threads;
        std::uint64_t tileBytes;
        std::uint64_t tiles;
        unsigned expected;
    };
    constexpr std::uint64_t mib = 1 << 20;
    for (const Case c : {Case{8, 4 * mib, 64, 8}, Case{8, 4 * mib, 3, 3}, Case{0, 4 * mib, 64, 1},
                         Case{8, 256 * mib, 64, 2}, Case{8, 1024 * mib, 64, 1}, Case{32, 16 * mib, 100, 32},
                         Case{64, 16 * mib, 100, 32}}) {
        EXPECT_EQ(mtxWorkerCount(c.threads, c.tileBytes, c.tiles), c.expected)
            << c.threads << " threads, " << c.tileBytes << " bytes, " << c.tiles << " tiles";
    }
}

TEST_F(MtxLoad, TilesAtResidentHeight256KeepTheMostOpaquePixelOfEachBlock) {
    TempDir dir("mtx-load");
    const std::vector<Bytes> tiles = {tileWithTies(1024, 1024, 1), tileWithTies(1024, 1024, 2)};
    const std::string path = packTiles(dir, tiles, 1024, 1024);

    StreamCapture capture;
    ASSERT_TRUE(loadMtxMegatexture(path, 8)) << capture.err();
    EXPECT_EQ(capture.err(), "");
    EXPECT_EQ(capture.out(), "\n=== Loading MTX Megatexture ===\nReading: " + path +
                                 "\nTiles: 2\nParallel decompression with 2 threads...\n"
                                 "  Allocated 0 MB contiguous memory\n  Decompressed 2 tiles in parallel\n"
                                 "Megatexture loaded successfully!\nMemory usage: 0 MB (contiguous)\n\n");
    ASSERT_TRUE(megatextureLoaded);
    EXPECT_EQ(megatextureCache.residentWidth, 256);
    EXPECT_EQ(megatextureCache.residentHeight, 256);
    EXPECT_EQ(megatextureCache.sourceWidth, 1024);
    EXPECT_EQ(megatextureCache.sourceHeight, 1024);
    EXPECT_EQ(megatextureCache.tileCount, 2u);
    EXPECT_EQ(megatextureCache.bytesPerTile, 256u * 256u * 4u);
    ASSERT_EQ(megatextureCache.bytes.size(), 2u * 256u * 256u * 4u);

    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const std::uint8_t* resident = mtxResidentTile(t);
        for (int r = 0; r < 256; ++r) {
            for (int c = 0; c < 256; ++c) {
                // The first pixel, row by row, of the greatest alpha in the
                // 4 x 4 block.
                std::size_t best = 0;
                int bestAlpha = -1;
                for (int y = r * 4; y < r * 4 + 4; ++y) {
                    for (int x = c * 4; x < c * 4 + 4; ++x) {
                        const std::size_t at = (static_cast<std::size_t>(y) * 1024 + x) * 4;
                        if (tiles[t][at + 3] > bestAlpha) {
                            bestAlpha = tiles[t][at + 3];
                            best = at;
                        }
                    }
                }
                const std::uint8_t* got = resident + (static_cast<std::size_t>(r) * 256 + c) * 4;
                ASSERT_TRUE(std::equal(got, got + 4, tiles[t].begin() + static_cast<std::ptrdiff_t>(best)))
                    << "tile " << t << " resident " << c << "," << r;
            }
        }
    }
}

TEST_F(MtxLoad, ReductionTakesTheFirstOfEqualAlphasAndUnevenBlocks) {
    // 3 x 2 source into 2 x 1: blocks are columns 0 and 1..2 of both rows.
    const Bytes source = {
        1, 0, 0, 9,  2, 0, 0, 7,  3, 0, 0, 7,  //
        4, 0, 0, 9,  5, 0, 0, 5,  6, 0, 0, 8,
    };
    Bytes resident(2 * 4);
    reduceMtxTileByAlpha(source.data(), 3, 2, resident.data(), 2, 1);
    EXPECT_EQ(resident, (Bytes{1, 0, 0, 9, 6, 0, 0, 8}));
    // A resident size above the source repeats pixels (blocks of at least 1).
    Bytes wide(4 * 4);
    reduceMtxTileByAlpha(source.data(), 3, 2, wide.data(), 4, 1);
    EXPECT_EQ(wide, (Bytes{1, 0, 0, 9, 1, 0, 0, 9, 2, 0, 0, 7, 6, 0, 0, 8}));
}

TEST_F(MtxLoad, AFullSizeResidentTileIsTheFileTileByteForByte) {
    TempDir dir("mtx-load");
    const std::vector<Bytes> tiles = {tileWithTies(16, 128, 3), tileWithTies(16, 128, 4), tileWithTies(16, 128, 5)};
    const std::string path = packTiles(dir, tiles, 16, 128);
    appConfig["raycastMegatextureResidentHeight"] = 1024;
    StreamCapture capture;
    ASSERT_TRUE(loadMtxMegatexture(path, 4)) << capture.err();
    EXPECT_EQ(megatextureCache.residentWidth, 16);
    EXPECT_EQ(megatextureCache.residentHeight, 128);
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        EXPECT_TRUE(std::equal(tiles[t].begin(), tiles[t].end(), mtxResidentTile(t))) << t;
    }
}

TEST_F(MtxLoad, OneWorkerAndEightFillTheSameCache) {
    TempDir dir("mtx-load");
    std::vector<Bytes> tiles;
    for (std::uint32_t i = 0; i < 12; ++i) tiles.push_back(tileWithTies(256, 256, 20 + i));
    const std::string path = packTiles(dir, tiles, 256, 256);
    appConfig["raycastMegatextureResidentHeight"] = 128;
    StreamCapture capture;
    ASSERT_TRUE(loadMtxMegatexture(path, 1));
    const MegatextureBytes one = megatextureCache.bytes;
    ASSERT_TRUE(loadMtxMegatexture(path, 8));
    EXPECT_TRUE(one == megatextureCache.bytes);
    EXPECT_NE(capture.out().find("Parallel decompression with 1 threads...\n"), std::string::npos);
    EXPECT_NE(capture.out().find("Parallel decompression with 8 threads...\n"), std::string::npos);
}

TEST_F(MtxLoad, AFailedLoadLeavesTheCacheAsItWas) {
    TempDir dir("mtx-load");
    const std::vector<Bytes> tiles = {tileWithTies(8, 8, 7), tileWithTies(8, 8, 8)};
    const std::string good = packTiles(dir, tiles, 8, 8);
    {
        StreamCapture quiet;
        ASSERT_TRUE(loadMtxMegatexture(good, 8));
    }
    const MegatextureBytes before = megatextureCache.bytes;

    const Bytes goodBytes = testing::readFileBytes(good);
    const std::size_t secondRecord = static_cast<std::size_t>(goodBytes[67 + 8]) | std::size_t{goodBytes[67 + 9]} << 8;
    struct Case {
        const char* what;
        Bytes file;
        std::string err;
    };
    Bytes sizeZero = goodBytes;
    putU32(sizeZero, secondRecord, 0);
    Bytes pastTheEnd = goodBytes;
    putU32(pastTheEnd, secondRecord, static_cast<std::uint32_t>(goodBytes.size()));
    Bytes broken = goodBytes;
    broken[secondRecord + 6] ^= 0x55;
    Bytes noTiles = oneRecordForAll(8, 8, 0, {});
    const std::vector<Case> cases = {
        {"a record of size 0", sizeZero, "ERROR: Failed to decompress one or more tiles\n"},
        {"a record running past the end", pastTheEnd, "ERROR: Failed to decompress one or more tiles\n"},
        {"a broken stream", broken, "ERROR: Failed to decompress one or more tiles\n"},
        {"no tiles", noTiles, "ERROR: Invalid MTX tile count\n"},
        {"a bad head", Bytes{'M', 'T', 'X'}, "ERROR: Invalid MTX header\n"},
    };
    for (const Case& c : cases) {
        testing::writeFileBytes(dir / "bad.mtx", c.file);
        StreamCapture capture;
        EXPECT_FALSE(loadMtxMegatexture((dir / "bad.mtx").string(), 8)) << c.what;
        EXPECT_EQ(capture.err(), c.err) << c.what;
        EXPECT_TRUE(megatextureLoaded) << c.what;
        EXPECT_EQ(megatextureCache.tileCount, 2u) << c.what;
        EXPECT_TRUE(megatextureCache.bytes == before) << c.what;
    }
}

TEST_F(MtxLoad, ACacheAboveTheCeilingIsRefusedBeforeAllocating) {
    TempDir dir("mtx-load");
    // 2000 tiles of 16384 x 16384 that all name one record: 8 GB resident at
    // height 1024 from a 16 KB file.
    testing::writeFileBytes(dir / "huge.mtx", oneRecordForAll(16384, 16384, 2000, Bytes{0x78, 0x9C, 0x03, 0x00}));
    appConfig["raycastMegatextureResidentHeight"] = 1024;
    StreamCapture capture;
    EXPECT_FALSE(loadMtxMegatexture((dir / "huge.mtx").string(), 8));
    EXPECT_EQ(capture.err(), "ERROR: MTX resident cache of 8000 MB is above the limit of 6144 MB\n");
    EXPECT_EQ(capture.out().find("Allocated"), std::string::npos);
    EXPECT_FALSE(megatextureLoaded);
    EXPECT_EQ(megatextureCache.tileCount, 0u);
}

TEST_F(MtxLoad, TheWholeMazeStripAtResidentHeight1024StaysBelowTheCeiling) {
    analyzeMapEdges(basementMap);
    const std::uint64_t tiles = (static_cast<std::uint64_t>(edgeStripLength) + 1023) / 1024;
    EXPECT_GT(tiles, 1000u);
    EXPECT_LE(tiles * 1024 * 1024 * 4, mtxResidentCacheCeiling);
}

}  // namespace
}  // namespace tavrin
