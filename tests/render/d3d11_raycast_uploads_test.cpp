#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/d3d11/d3d11_raycast_uploads.h"
#include "render/raycast_view.h"

namespace tavrin {
namespace {

using Plan = D3d11RaycastUploadPlan;

// Runs frames through the planner the way the back end does and returns
// each frame's plan.
struct Device {
    D3d11RaycastUploadRecord record;
    Plan frame(const D3d11RaycastUploadInputs& inputs) {
        const Plan plan = planD3d11RaycastUploads(record, inputs);
        noteD3d11RaycastUploads(record, plan, inputs);
        return plan;
    }
};

D3d11RaycastUploadInputs hidden(std::uint64_t explored = 1) {
    return D3d11RaycastUploadInputs{59, 109, 1, explored, false, ghostBillboardWordCount};
}

D3d11RaycastUploadInputs visible(std::uint64_t explored = 1) {
    D3d11RaycastUploadInputs inputs = hidden(explored);
    inputs.ghostVisible = true;
    return inputs;
}

TEST(D3d11RaycastUploads, FirstFrameMakesTileMapAndGhostBufferWithTheGhostHidden) {
    Device device;
    EXPECT_EQ(device.frame(hidden()), (Plan{true, true, true, false, ghostBillboardWordCount}));
    EXPECT_TRUE(device.record.haveTileMap);
    EXPECT_EQ(device.record.tileMapWidth, 59u);
    EXPECT_EQ(device.record.tileMapHeight, 109u);
    EXPECT_EQ(device.record.ghostCount, ghostBillboardWordCount);
}

TEST(D3d11RaycastUploads, FramesSendOnlyWhatChanged) {
    Device device;
    device.frame(hidden());
    const Plan constantsOnly{false, false, false, false, ghostBillboardWordCount};
    const struct {
        const char* name;
        D3d11RaycastUploadInputs inputs;
        Plan plan;
    } frames[] = {
        {"idle", hidden(), constantsOnly},
        {"explored a cell", hidden(2), {false, true, false, false, ghostBillboardWordCount}},
        {"idle again", hidden(2), constantsOnly},
        {"ghost appears", visible(2), {false, false, false, true, ghostBillboardWordCount}},
        {"ghost moves", visible(2), {false, false, false, true, ghostBillboardWordCount}},
        {"ghost vanished: sent once more", hidden(2), {false, false, false, true, ghostBillboardWordCount}},
        {"ghost stays away", hidden(2), constantsOnly},
        {"a new maze", {59, 109, 2, 2, false, ghostBillboardWordCount},
         {false, true, false, false, ghostBillboardWordCount}},
        {"a maze of another size", {60, 100, 2, 2, false, ghostBillboardWordCount},
         {true, true, false, false, ghostBillboardWordCount}},
        {"a ghost block of another size", {60, 100, 2, 2, true, 8}, {false, false, true, false, 8}},
    };
    for (const auto& f : frames) EXPECT_EQ(device.frame(f.inputs), f.plan) << f.name;
}

TEST(D3d11RaycastUploads, AnEmptyGhostBlockStillMakesABuffer) {
    EXPECT_EQ(d3d11GhostBufferWords(0), 1u);
    EXPECT_EQ(d3d11GhostBufferWords(ghostBillboardWordCount), ghostBillboardWordCount);
    Device device;
    EXPECT_EQ(device.frame({59, 109, 0, 0, false, 0}), (Plan{true, true, true, false, 1}));
}

TEST(D3d11RaycastUploads, TileBytesHoldTheMazeThenTheExploredFlags) {
    std::vector<std::uint8_t> maze(basementCellCount);
    for (std::size_t i = 0; i < maze.size(); ++i) maze[i] = static_cast<std::uint8_t>(i % 251 + 1);
    std::vector<std::uint8_t> explored(basementCellCount, 0);
    explored[0] = explored[59] = explored[basementCellCount - 1] = 1;

    std::vector<std::uint8_t> bytes(5, 0xAA);
    fillD3d11TileBytes(bytes, maze, explored, 59, 109);
    ASSERT_EQ(bytes.size(), 2 * 59 * 109u);
    EXPECT_TRUE(std::equal(maze.begin(), maze.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(explored.begin(), explored.end(), bytes.begin() + basementCellCount));

    // An explored layer of the wrong size leaves its half zero.
    for (const std::size_t size : {std::size_t{0}, basementCellCount - 1, basementCellCount + 1}) {
        fillD3d11TileBytes(bytes, maze, std::vector<std::uint8_t>(size, 1), 59, 109);
        ASSERT_EQ(bytes.size(), 2 * basementCellCount);
        EXPECT_TRUE(std::equal(maze.begin(), maze.end(), bytes.begin())) << size;
        EXPECT_EQ(std::count(bytes.begin() + basementCellCount, bytes.end(), 0), std::ptrdiff_t(basementCellCount))
            << size;
    }
    // A short maze leaves the rest of its half zero; an empty map makes nothing.
    fillD3d11TileBytes(bytes, std::vector<std::uint8_t>(10, 7), {}, 59, 109);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 7), 10);
    fillD3d11TileBytes(bytes, {}, {}, 0, 0);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace tavrin
