#include "tools/megatexture/stone_tiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "megatexture_test_support.h"
#include "support/archive_fixtures.h"
#include "tools/assets/png_file.h"

namespace tavrin {
namespace {

using testing::MegatextureTest;
using testing::StreamCapture;
using testing::TempDir;

class StoneTiles : public MegatextureTest {};

std::uint32_t texelAt(const std::vector<std::uint8_t>& rgba, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4;
    return static_cast<std::uint32_t>(rgba[at]) | static_cast<std::uint32_t>(rgba[at + 1]) << 8 |
           static_cast<std::uint32_t>(rgba[at + 2]) << 16 | static_cast<std::uint32_t>(rgba[at + 3]) << 24;
}

// A strip of 2500 columns: faces with corners laid over most of it, a gap
// at its end.
void layStrip() {
    mapEdges.clear();
    for (int i = 0; i < 7; ++i) {
        MapEdge edge;
        edge.x = i;
        edge.offset = i * 341;
        edge.width = 341;
        edge.dirFlag = 1;
        edge.cornerAtStart = i % 2 == 0;
        edge.cornerAtEnd = i % 3 == 0;
        mapEdges.push_back(edge);
    }
    edgeStripLength = 2500;
}

TEST(StoneTileNames, AtLeastFiveDigitsWithLeadingZeros) {
    EXPECT_EQ(megatextureTileName(0), "tile_00000.png");
    EXPECT_EQ(megatextureTileName(42), "tile_00042.png");
    EXPECT_EQ(megatextureTileName(99999), "tile_99999.png");
    EXPECT_EQ(megatextureTileName(123456), "tile_123456.png");
}

TEST_F(StoneTiles, WithoutAnalysedEdgesNothingIsWritten) {
    TempDir dir("stone-tiles");
    const std::filesystem::path out = dir / "tiles";
    StreamCapture capture;
    EXPECT_FALSE(generateMegatextureTiles({}, out.string()));
    EXPECT_EQ(capture.err(), "ERROR: No edges found. Call analyzeMapEdges() first.\n");
    EXPECT_EQ(capture.out(), "");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(StoneTiles, AStripOf2500ColumnsGivesThreeTilesTheLastPadded) {
    layStrip();
    TempDir dir("stone-tiles");
    const std::string out = (dir / "deep" / "tiles").string();
    StreamCapture capture;
    ASSERT_TRUE(generateMegatextureTiles({}, out)) << capture.err();
    EXPECT_EQ(capture.err(), "");

    const std::string printed = capture.out();
    const std::string threads = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    const std::string expectedStart = "\n=== Megatexture Tile Generation ===\nStrip dimensions: 2500 \u00d7 1024 px\n"
                                      "Exposed edges: 7\nTile size: 1024 \u00d7 1024\nNumber of tiles: 3\n"
                                      "Output directory: " + out + "/\nUsing " + threads + " threads per tile...\n"
                                      "Corner AO lookup built for 2500 columns.\n\n"
                                      "Tile #0: u=[0..1023] (1024 px wide)... Written.\n"
                                      "Tile #1: u=[1024..2047] (1024 px wide)... Written.\n"
                                      "Tile #2: u=[2048..2499] (452 px wide)... Written.\n"
                                      "\nDone! 3 tiles written to " + out + "/\n";
    EXPECT_EQ(printed, expectedStart);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tile_00000.png", "tile_00001.png", "tile_00002.png"}));

    const TileGenParams p = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, 2500);
    for (int t = 0; t < 3; ++t) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        const std::vector<std::uint8_t> tile = readPngRgba(out + "/" + megatextureTileName(t), width, height);
        ASSERT_EQ(width, 1024);
        ASSERT_EQ(height, 1024);
        const int columns = t < 2 ? 1024 : 452;
        int opaque = 0;
        for (int y = 0; y < 1024; y += 37) {
            for (int j = 0; j < 1024; ++j) {
                const std::uint32_t texel = texelAt(tile, j, y);
                if (j >= columns) {
                    ASSERT_EQ(texel, 0u) << "padding of tile " << t << " at " << j << "," << y;
                    continue;
                }
                const CornerAoEntry& e = lookup[static_cast<std::size_t>(t * 1024 + j)];
                ASSERT_EQ(texel, stoneTexel(t * 1024 + j, y, p, e.position, e.cornerAtStart, e.cornerAtEnd))
                    << "tile " << t << " at " << j << "," << y;
                if (texel != 0) ++opaque;
            }
        }
        EXPECT_GT(opaque, 0) << "tile " << t << " holds mortar or shade";
    }
}

TEST_F(StoneTiles, ParametersAreSanitisedBeforePainting) {
    layStrip();
    edgeStripLength = 300;
    TempDir dir("stone-tiles");
    TileGenParams raw;
    raw.octaves = -3;
    raw.mortarWidth = 0.0f;
    raw.mortarLevel = 7.0f;
    StreamCapture capture;
    ASSERT_TRUE(generateMegatextureTiles(raw, dir.path().string()));
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::vector<std::uint8_t> tile = readPngRgba((dir / "tile_00000.png").string(), width, height);
    const TileGenParams p = sanitizeTileParams(raw);
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, 300);
    for (int y = 0; y < 1024; y += 101) {
        for (int x = 0; x < 300; ++x) {
            const CornerAoEntry& e = lookup[static_cast<std::size_t>(x)];
            ASSERT_EQ(texelAt(tile, x, y), stoneTexel(x, y, p, e.position, e.cornerAtStart, e.cornerAtEnd));
        }
    }
}

TEST_F(StoneTiles, OneWorkerAndEightPaintTheSameBytes) {
    layStrip();
    const TileGenParams p = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, 2500);
    for (int t : {0, 2}) {
        const std::vector<std::uint8_t> one = paintMegatextureTile(t, 2500, 1024, p, lookup, 1);
        const std::vector<std::uint8_t> eight = paintMegatextureTile(t, 2500, 1024, p, lookup, 8);
        const std::vector<std::uint8_t> odd = paintMegatextureTile(t, 2500, 1024, p, lookup, 7);
        EXPECT_TRUE(one == eight) << "tile " << t;
        EXPECT_TRUE(one == odd) << "tile " << t;
    }
}

TEST_F(StoneTiles, ATileThatCannotBeWrittenStopsTheRunBeforeLaterTiles) {
    layStrip();
    TempDir dir("stone-tiles");
    // A folder where the second tile's file would go.
    std::filesystem::create_directories(dir / "tile_00001.png");
    StreamCapture capture;
    EXPECT_FALSE(generateMegatextureTiles({}, dir.path().string()));
    const std::string path = (dir / "tile_00001.png").string();
    EXPECT_EQ(capture.err().rfind("\nERROR: Failed to write " + path + ": ", 0), 0u) << capture.err();
    const std::string out = capture.out();
    EXPECT_NE(out.find("Tile #0: u=[0..1023] (1024 px wide)... Written.\nTile #1: u=[1024..2047] (1024 px wide)..."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Tile #2"), std::string::npos) << out;
    EXPECT_EQ(out.find("Done!"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "tile_00000.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "tile_00002.png"));
}

// A strip of five tiles, the last one narrow, for runs with several tiles
// being compressed at once.
void layLongStrip() {
    layStrip();
    for (int i = 7; i < 13; ++i) {
        MapEdge edge = mapEdges[static_cast<std::size_t>(i % 7)];
        edge.x = i;
        edge.offset = i * 341;
        mapEdges.push_back(edge);
    }
    edgeStripLength = 4 * 1024 + 77;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything a run leaves behind: what it printed, its result, and every
// entry of its folder with the bytes of each file.
struct RunOutcome {
    bool succeeded = false;
    std::string out;
    std::string err;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

RunOutcome runGenerator(const std::filesystem::path& folder, unsigned writers) {
    RunOutcome outcome;
    {
        StreamCapture capture;
        outcome.succeeded = generateMegatextureTiles({}, folder.string(), writers);
        outcome.out = capture.out();
        outcome.err = capture.err();
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::vector<std::uint8_t> bytes;
        if (entry.is_regular_file() && !entry.is_symlink()) bytes = fileBytes(entry.path());
        outcome.files.emplace_back(entry.path().filename().string(), std::move(bytes));
    }
    std::sort(outcome.files.begin(), outcome.files.end());
    return outcome;
}

// The file the plain PNG writer makes of tile t, as the generator wrote it
// when it compressed one tile at a time.
std::vector<std::uint8_t> referenceTileFile(const std::filesystem::path& folder, int t) {
    const TileGenParams p = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, edgeStripLength);
    const std::filesystem::path path = folder / ("reference_" + std::to_string(t) + ".png");
    writePng(path.string(), paintMegatextureTile(t, edgeStripLength, 1024, p, lookup, 3), 1024, 1024, true);
    std::vector<std::uint8_t> bytes = fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

std::string expectedLines(const std::string& folder, int columns) {
    const int tiles = (columns + 1023) / 1024;
    std::string lines = "\n=== Megatexture Tile Generation ===\nStrip dimensions: " + std::to_string(columns) +
                        " \u00d7 1024 px\nExposed edges: " + std::to_string(mapEdges.size()) +
                        "\nTile size: 1024 \u00d7 1024\nNumber of tiles: " + std::to_string(tiles) +
                        "\nOutput directory: " + folder + "/\nUsing " +
                        std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                        " threads per tile...\nCorner AO lookup built for " + std::to_string(columns) + " columns.\n\n";
    for (int t = 0; t < tiles; ++t) {
        const int first = t * 1024;
        const int last = std::min(first + 1024, columns) - 1;
        lines += "Tile #" + std::to_string(t) + ": u=[" + std::to_string(first) + ".." + std::to_string(last) + "] (" +
                 std::to_string(last - first + 1) + " px wide)... Written.\n";
    }
    return lines + "\nDone! " + std::to_string(tiles) + " tiles written to " + folder + "/\n";
}

TEST_F(StoneTiles, SeveralWritersGiveTheSameFilesAndLinesAsOne) {
    layLongStrip();
    TempDir dir("stone-tiles");
    const RunOutcome one = runGenerator(dir / "one", 1);
    ASSERT_TRUE(one.succeeded) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out, expectedLines((dir / "one").string(), 4 * 1024 + 77));
    ASSERT_EQ(one.files.size(), 5u);
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(one.files[static_cast<std::size_t>(t)].first, megatextureTileName(static_cast<std::uint64_t>(t)));
        EXPECT_TRUE(one.files[static_cast<std::size_t>(t)].second == referenceTileFile(dir.path(), t)) << "tile " << t;
    }
    for (unsigned writers : {3u, 8u}) {
        const std::filesystem::path folder = dir / ("w" + std::to_string(writers));
        const RunOutcome several = runGenerator(folder, writers);
        EXPECT_TRUE(several.succeeded) << writers;
        EXPECT_EQ(several.err, "") << writers;
        EXPECT_EQ(several.out, expectedLines(folder.string(), 4 * 1024 + 77)) << writers;
        EXPECT_TRUE(several.files == one.files) << writers << " writers";
    }
}

// A tile that cannot be written stops the run at that tile whatever the
// number of writers: the same lines, tile 0 whole, nothing from tile 2 on,
// no "Done!".
TEST_F(StoneTiles, AFailedWriteInTheMiddleEndsTheRunTheSameWay) {
    layLongStrip();
    TempDir dir("stone-tiles");
    const std::vector<std::uint8_t> firstTile = referenceTileFile(dir.path(), 0);
    struct Case {
        const char* what;
        void (*lay)(const std::filesystem::path& tilePath);
        const char* failure;
    };
    const Case cases[] = {
        {"a folder in its place", [](const std::filesystem::path& tile) { std::filesystem::create_directories(tile); },
         "Cannot open PNG: "},
        {"a link into a missing folder",
         [](const std::filesystem::path& tile) {
             std::filesystem::create_symlink(tile.parent_path() / "missing" / "tile.png", tile);
         },
         "Cannot open PNG: "},
        {"a link to a full device",
         [](const std::filesystem::path& tile) { std::filesystem::create_symlink("/dev/full", tile); },
         "PNG write failed: "},
    };
    int run = 0;
    for (const Case& c : cases) {
        if (std::string(c.what) == "a link to a full device" && !std::filesystem::exists("/dev/full")) continue;
        for (unsigned writers : {1u, 4u}) {
            const std::filesystem::path folder = dir / ("run" + std::to_string(run++));
            std::filesystem::create_directories(folder);
            const std::filesystem::path tile1 = folder / "tile_00001.png";
            c.lay(tile1);
            const RunOutcome outcome = runGenerator(folder, writers);
            EXPECT_FALSE(outcome.succeeded) << c.what << ", " << writers << " writers";
            EXPECT_EQ(outcome.err, "\nERROR: Failed to write " + tile1.string() + ": " + c.failure + tile1.string() + "\n")
                << c.what << ", " << writers << " writers";
            const std::string all = expectedLines(folder.string(), 4 * 1024 + 77);
            const std::string upToTile1 = all.substr(0, all.find("Tile #1: ") + std::string("Tile #1: ").size()) +
                                          "u=[1024..2047] (1024 px wide)...";
            EXPECT_EQ(outcome.out, upToTile1) << c.what << ", " << writers << " writers";
            ASSERT_EQ(outcome.files.size(), 2u) << c.what << ", " << writers << " writers";
            EXPECT_EQ(outcome.files[0].first, "tile_00000.png");
            EXPECT_TRUE(outcome.files[0].second == firstTile) << c.what << ", " << writers << " writers";
            EXPECT_EQ(outcome.files[1].first, "tile_00001.png");
        }
    }
    // The device behind the link is left as it was.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

TEST_F(StoneTiles, AFolderThatCannotBeMadeFails) {
    layStrip();
    TempDir dir("stone-tiles");
    testing::writeFileText(dir / "file", "not a folder");
    StreamCapture capture;
    EXPECT_FALSE(generateMegatextureTiles({}, (dir / "file" / "tiles").string()));
    EXPECT_EQ(capture.err().rfind("ERROR: Failed to create directory: ", 0), 0u) << capture.err();
}

TEST_F(StoneTiles, TheMazeStripStartsWithItsFirstFace) {
    analyzeMapEdges(basementMap);
    const TileGenParams p = sanitizeTileParams({});
    const std::vector<CornerAoEntry> lookup = buildCornerLookup(mapEdges, edgeStripLength);
    ASSERT_EQ(lookup.size(), static_cast<std::size_t>(edgeStripLength));
    // Every face's columns carry its corners and run 0 .. (width - 1) / width.
    for (const MapEdge& edge : mapEdges) {
        const CornerAoEntry& first = lookup[static_cast<std::size_t>(edge.offset)];
        const CornerAoEntry& last = lookup[static_cast<std::size_t>(edge.offset + edge.width - 1)];
        ASSERT_EQ(first.position, 0.0f);
        ASSERT_FLOAT_EQ(last.position, static_cast<float>(edge.width - 1) / static_cast<float>(edge.width));
        ASSERT_EQ(first.cornerAtStart, edge.cornerAtStart);
        ASSERT_EQ(last.cornerAtEnd, edge.cornerAtEnd);
    }
    const int lastTile = (edgeStripLength - 1) / 1024;
    const std::vector<std::uint8_t> tile = paintMegatextureTile(lastTile, edgeStripLength, 1024, p, lookup, 8);
    const int columns = edgeStripLength - lastTile * 1024;
    for (int y = 0; y < 1024; y += 255) {
        for (int j = columns; j < 1024; ++j) ASSERT_EQ(texelAt(tile, j, y), 0u);
    }
}

}  // namespace
}  // namespace tavrin
