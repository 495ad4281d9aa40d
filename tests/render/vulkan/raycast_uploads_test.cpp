#include "render/vulkan/raycast_uploads.h"

#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr std::size_t ghostWords = 131080;  // the ghost block of the game

const std::uint8_t mazeA[59 * 109] = {1};
const std::uint8_t mazeB[59 * 109] = {2};

RaycastUploadInputs frame(const void* map, std::uint64_t explored, bool ghostVisible = false,
                          std::size_t words = ghostWords) {
    RaycastUploadInputs inputs;
    inputs.map = map;
    inputs.mapWidth = 59;
    inputs.mapHeight = 109;
    inputs.exploredRevision = explored;
    inputs.ghostWords = words;
    inputs.ghostVisible = ghostVisible;
    return inputs;
}

TEST(RaycastUploads, TheFirstFrameMakesEveryBufferAndUploadsBothBlocks) {
    RaycastUploadRecord record;
    const RaycastUploadPlan plan = planRaycastUploads(record, frame(mazeA, 1));
    EXPECT_FALSE(plan.recordNothing);
    EXPECT_TRUE(plan.waitIdle);
    EXPECT_TRUE(plan.recreateTileBuffer);
    EXPECT_TRUE(plan.recreateGhostBuffer);
    EXPECT_TRUE(plan.recreateUploadBuffer);
    EXPECT_EQ(plan.tileBytes, 12864u);
    EXPECT_EQ(plan.ghostBytes, 524320u);
    EXPECT_EQ(plan.uploadSliceSize, 537184u) << "two slices: 2 x 537,184 bytes";
    EXPECT_TRUE(plan.uploadTiles);
    EXPECT_TRUE(plan.descriptorsDirty);
    noteRaycastUploads(record, plan, frame(mazeA, 1));
    EXPECT_EQ(record.tileBufferSize, 12864u);
    EXPECT_EQ(record.ghostBufferSize, 524320u);
    EXPECT_EQ(record.uploadSliceSize, 537184u);
    EXPECT_EQ(record.uploadedMap, mazeA);
    EXPECT_EQ(record.uploadedExploredRevision, 1u);
}

// Frames in order, each against the bookkeeping the frames before it left.
TEST(RaycastUploads, LaterFramesUploadOnlyWhatChanged) {
    struct Step {
        const char* what;
        RaycastUploadInputs inputs;
        bool nothing;
        bool tiles;
        bool recreate;
    };
    const Step steps[] = {
        {"first frame", frame(mazeA, 1), false, true, true},
        {"nothing changed", frame(mazeA, 1), true, false, false},
        {"nothing changed again", frame(mazeA, 1), true, false, false},
        {"the explored layer changed", frame(mazeA, 2), false, true, false},
        {"unchanged after it", frame(mazeA, 2), true, false, false},
        {"the ghost shows", frame(mazeA, 2, true), false, false, false},
        {"the ghost still shows", frame(mazeA, 2, true), false, false, false},
        {"the first frame without it", frame(mazeA, 2, false), false, false, false},
        {"no ghost since", frame(mazeA, 2, false), true, false, false},
        {"another maze", frame(mazeB, 2), false, true, false},
        {"a smaller ghost block", frame(mazeB, 2, false, 8), false, false, true},
        {"a larger one again", frame(mazeB, 2, false, ghostWords), false, false, true},
        {"settled", frame(mazeB, 2, false, ghostWords), true, false, false},
    };
    RaycastUploadRecord record;
    for (const Step& step : steps) {
        const RaycastUploadPlan plan = planRaycastUploads(record, step.inputs);
        EXPECT_EQ(plan.recordNothing, step.nothing) << step.what;
        EXPECT_EQ(plan.uploadTiles, step.tiles) << step.what;
        EXPECT_EQ(plan.waitIdle, step.recreate) << step.what;
        EXPECT_EQ(plan.descriptorsDirty, step.recreate) << step.what;
        noteRaycastUploads(record, plan, step.inputs);
    }
}

TEST(RaycastUploads, TheUploadBufferOnlyGrows) {
    RaycastUploadRecord record;
    noteRaycastUploads(record, planRaycastUploads(record, frame(mazeA, 1)), frame(mazeA, 1));
    const RaycastUploadPlan smaller = planRaycastUploads(record, frame(mazeA, 1, false, 8));
    EXPECT_TRUE(smaller.recreateGhostBuffer);
    EXPECT_FALSE(smaller.recreateUploadBuffer);
    EXPECT_FALSE(smaller.recreateTileBuffer);
    EXPECT_FALSE(smaller.uploadTiles) << "the tile buffer was kept, the maze is current";
    EXPECT_EQ(smaller.uploadSliceSize, 537184u);
    EXPECT_EQ(smaller.ghostBytes, 32u);

    const RaycastUploadPlan larger = planRaycastUploads(record, frame(mazeA, 1, false, ghostWords * 2));
    EXPECT_TRUE(larger.recreateUploadBuffer);
    EXPECT_EQ(larger.uploadSliceSize, 12864u + ghostWords * 8);
}

TEST(RaycastUploads, AnEmptyGhostBlockStillHasOneWord) {
    EXPECT_EQ(raycastGhostBytes(0), 4u);
    EXPECT_EQ(raycastGhostBytes(1), 4u);
    EXPECT_EQ(raycastGhostBytes(131080), 524320u);
}

TEST(RaycastUploads, TheTileBlockHoldsTheMazeThenItsExploredFlags) {
    std::vector<std::uint8_t> maze(59 * 109);
    std::iota(maze.begin(), maze.end(), std::uint8_t{0});
    std::vector<std::uint8_t> explored(59 * 109, 0);
    explored[0] = 1;
    explored[107 * 59 + 29] = 1;
    std::vector<std::uint8_t> block(12864, 0xAA);
    writeRaycastTileBlock(block, maze, explored, 59, 109);
    EXPECT_EQ(std::memcmp(block.data(), maze.data(), maze.size()), 0);
    EXPECT_EQ(block[6431], 1);
    EXPECT_EQ(block[6431 + 107 * 59 + 29], 1);
    EXPECT_EQ(block[6432], 0);
    EXPECT_EQ(block[12862], 0);
    EXPECT_EQ(block[12863], 0);

    // An explored layer of another size uploads zeros for the flags.
    std::vector<std::uint8_t> wrong(100, 1);
    std::fill(block.begin(), block.end(), 0xAA);
    writeRaycastTileBlock(block, maze, wrong, 59, 109);
    for (std::size_t i = 6431; i < 12864; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(block[6430], maze[6430]);
}

// The maze's size comes with the maze: the tile block, its buffer and the
// ghost block's place after it in a slice follow it.
TEST(RaycastUploads, AMazeOfAnotherSizeHasATileBlockOfItsOwnSize) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint64_t bytes;
    };
    for (const Case& c : {Case{59, 109, 12864}, Case{7, 5, 72}, Case{3, 3, 20}, Case{1, 2, 4}, Case{64, 64, 8192}}) {
        EXPECT_EQ(raycastTileBlockBytes(c.width, c.height), c.bytes) << c.width << " x " << c.height;
    }

    RaycastUploadRecord record;
    RaycastUploadInputs large = frame(mazeA, 1);
    noteRaycastUploads(record, planRaycastUploads(record, large), large);
    RaycastUploadInputs small = large;
    small.mapWidth = 7;
    small.mapHeight = 5;
    const RaycastUploadPlan plan = planRaycastUploads(record, small);
    EXPECT_TRUE(plan.recreateTileBuffer);
    EXPECT_TRUE(plan.uploadTiles) << "same cells, another size: uploaded again";
    EXPECT_EQ(plan.tileBytes, 72u);
    EXPECT_FALSE(plan.recreateUploadBuffer) << "the slice still holds 72 bytes and the ghost block after them";
    noteRaycastUploads(record, plan, small);
    EXPECT_EQ(record.tileBufferSize, 72u);
    EXPECT_EQ(record.uploadedMapWidth, 7u);
    EXPECT_TRUE(planRaycastUploads(record, small).recordNothing);

    // 3 x 3 cells, then their flags at byte 9, then zeros to the word's end.
    const std::vector<std::uint8_t> maze{1, 1, 1, 1, 0, 1, 1, 1, 1};
    const std::vector<std::uint8_t> explored{0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<std::uint8_t> block(20, 0xAA);
    writeRaycastTileBlock(block, maze, explored, 3, 3);
    const std::vector<std::uint8_t> expected{1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(block, expected);
    // A block too small for the maze is left zero rather than overrun.
    std::vector<std::uint8_t> tooSmall(16, 0xAA);
    writeRaycastTileBlock(tooSmall, maze, explored, 3, 3);
    EXPECT_EQ(tooSmall, std::vector<std::uint8_t>(16, 0));
}

TEST(RaycastUploads, TheGhostBlockIsTheWordsInOrder) {
    const std::vector<std::uint32_t> words = {1, 256, 256, 0x3F800000};
    std::vector<std::uint8_t> block(20, 0xAA);
    writeRaycastGhostBlock(block, words);
    std::uint32_t read[5];
    std::memcpy(read, block.data(), 20);
    EXPECT_EQ(read[0], 1u);
    EXPECT_EQ(read[1], 256u);
    EXPECT_EQ(read[3], 0x3F800000u);
    EXPECT_EQ(read[4], 0u) << "bytes past the words are zero";
    std::vector<std::uint8_t> empty(4, 0xAA);
    writeRaycastGhostBlock(empty, {});
    EXPECT_EQ(empty, std::vector<std::uint8_t>(4, 0));
}

}  // namespace
}  // namespace tavrin
