#pragma once
// What a back end receives to draw the dungeon view, and the records the
// engine and the dungeon share with it: the maze grid, the player pose, the
// per-frame constant block of the raycast programs and the ghost sprite block
// they read. The dungeon fills them; the back ends only read them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/angles.h"
#include "render/shader_reflection.h"

namespace tavrin {

inline constexpr int basementMapWidth = 59;
inline constexpr int basementMapHeight = 109;
inline constexpr std::size_t basementCellCount = std::size_t{59} * 109;  // 6,431

// The maze grid: 109 rows of 59 cells, cell (x, y) at [y][x]. 0 is floor,
// 0xF0..0xF3 mark the player's start (walkable), anything else is wall.
using BasementGrid = std::array<std::array<std::uint8_t, basementMapWidth>, basementMapHeight>;

// A maze as the back ends receive it: width x height cells row by row, cell
// (x, y) at y * width + x, with the values of BasementGrid. The back ends
// size what they upload and what the program walks by it.
struct RaycastMaze {
    std::span<const std::uint8_t> cells;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Cells that cover width x height: a maze the back ends can draw.
    bool usable() const {
        return width > 0 && height > 0 && cells.size() == std::size_t{width} * height;
    }
};

inline RaycastMaze raycastMaze(const BasementGrid& grid) {
    return {{grid.front().data(), basementCellCount}, basementMapWidth, basementMapHeight};
}

// The dungeon pose. Positions in cells, angles in radians; angle 0 looks
// along +x, a growing angle turns clockwise on the map.
struct RaycastPlayer {
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float fov = degreesToRadians(90.0f);
};

// The 64-byte per-frame block both back ends hand unchanged to their raycast
// programs (constant buffer on Direct3D 11, push constants on Vulkan). The
// field names are the ones the shader code uses; the layout is fixed.
struct RaycastConstants {
    float playerX = 0.0f;
    float playerY = 0.0f;
    float playerAngle = 0.0f;
    float playerFOV = 0.0f;
    std::uint32_t screenWidth = 0;
    std::uint32_t screenHeight = 0;
    std::uint32_t mapWidth = 0;
    std::uint32_t mapHeight = 0;
    float visualScale = 0.0f;
    float torchRange = 0.0f;
    float falloffMul = 0.0f;
    float fovMul = 0.0f;
    std::uint32_t supersample = 0;
    float wallHeightUnits = 0.0f;
    std::uint32_t measuredFPS = 0;
    float mapOverlayZoom = 0.0f;  // 0 while the map overlay is hidden
};

// The block's fields as the raycast program names them;
// render/program_layout_checks.cpp holds them against both builds of the
// program when it is compiled.
inline constexpr FieldOffset raycastConstantFields[] = {
    {"playerX", offsetof(RaycastConstants, playerX)},
    {"playerY", offsetof(RaycastConstants, playerY)},
    {"playerAngle", offsetof(RaycastConstants, playerAngle)},
    {"playerFOV", offsetof(RaycastConstants, playerFOV)},
    {"screenWidth", offsetof(RaycastConstants, screenWidth)},
    {"screenHeight", offsetof(RaycastConstants, screenHeight)},
    {"mapWidth", offsetof(RaycastConstants, mapWidth)},
    {"mapHeight", offsetof(RaycastConstants, mapHeight)},
    {"visualScale", offsetof(RaycastConstants, visualScale)},
    {"torchRange", offsetof(RaycastConstants, torchRange)},
    {"falloffMul", offsetof(RaycastConstants, falloffMul)},
    {"fovMul", offsetof(RaycastConstants, fovMul)},
    {"supersample", offsetof(RaycastConstants, supersample)},
    {"wallHeightUnits", offsetof(RaycastConstants, wallHeightUnits)},
    {"measuredFPS", offsetof(RaycastConstants, measuredFPS)},
    {"mapOverlayZoom", offsetof(RaycastConstants, mapOverlayZoom)},
};

// The ghost sprite block: 8 header words and two 256 x 256 frames of packed
// RGBA (R | G << 8 | B << 16 | A << 24, straight alpha, rows top to bottom).
// Header: [0] 1 when a ghost is drawn this frame (else nothing else counts),
// [1] width 256, [2] height 256, then float bit patterns: [3] ghost x,
// [4] ghost y (cells), [5] fade-in opacity, [6] world height of the sprite,
// [7] blend from frame A to frame B.
inline constexpr std::size_t ghostSpriteSize = 256;
inline constexpr std::size_t ghostBillboardHeaderWords = 8;
inline constexpr std::size_t ghostFrameWords = ghostSpriteSize * ghostSpriteSize;
inline constexpr std::size_t ghostBillboardFrameAOffset = ghostBillboardHeaderWords;
inline constexpr std::size_t ghostBillboardFrameBOffset = ghostBillboardHeaderWords + ghostFrameWords;
inline constexpr std::size_t ghostBillboardWordCount = ghostBillboardHeaderWords + 2 * ghostFrameWords;  // 131,080

using GhostBillboard = std::vector<std::uint32_t>;

static_assert(ghostBillboardWordCount == 131080);

// One frame of the dungeon view as the engine hands it to a back end's
// raycast operation: the maze, the pose and the explored layer, the frame's
// constant block and the ghost block, valid for the call only. The dungeon
// fills it (the explored layer already updated for this frame).
struct RaycastView {
    // No cells: there is no maze to draw.
    RaycastMaze maze;
    RaycastPlayer player;
    // Fog of war: one entry a cell in the maze's row order, 1 = seen.
    std::span<const std::uint8_t> exploredMap;
    // Both only grow; a back end uploads the grid or the explored layer again
    // when the matching counter changed.
    std::uint64_t mapRevision = 0;
    std::uint64_t exploredRevision = 0;
    // The raycast programs' block for a picture of the client's size; a back
    // end that draws at another size writes that size into screenWidth and
    // screenHeight, and every back end writes the size of the maze it
    // uploads into mapWidth and mapHeight.
    RaycastConstants constants;
    // The ghost block (GhostBillboard words); a block whose word 0 is 0 draws
    // no ghost. A back end uploads it again while ghostVisible is set and on
    // the first frame after.
    std::span<const std::uint32_t> ghostBlock;
    bool ghostVisible = false;
    // The player's `raycastForceGpu`: the raycast program draws the view even
    // on a software graphics device (render/dungeon_path.h).
    bool forceGpu = false;
    // Draws this frame (the view it is called with) on the processor for a
    // back end without its raycast program: width x height pixels in byte
    // order B, G, R, A, rows pitch bytes apart, overlays included. Null when
    // no dungeon renderer is in the program.
    void (*drawOnProcessor)(const RaycastView& view, std::uint8_t* pixels, std::uint64_t pitch, std::int32_t width,
                            std::int32_t height) = nullptr;
};

}  // namespace tavrin
