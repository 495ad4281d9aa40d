#pragma once
// The dungeon program's two builds run side by side on one scene: the Vulkan
// back end's (maze and ghost blocks as storage buffers, the constants as push
// constants) and the Direct3D 11 back end's compiled to SPIR-V (the maze as an
// R8_UINT texture, the ghost block as a buffer of R32_UINT texels, the
// constants as a constant block), each fed the bytes its back end uploads.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/raycast_view.h"

namespace tavrin::testing {

// What both programs draw: the maze, the explored layer, the ghost block and
// the frame's constants.
struct RaycastScene {
    RaycastConstants constants;
    std::vector<std::uint8_t> explored = std::vector<std::uint8_t>(basementCellCount, 0);
    GhostBillboard ghost = GhostBillboard(ghostBillboardWordCount, 0);
};

// The start pose with the game's default settings for a picture of the given
// size, the southern third of the maze explored, no ghost, the map overlay off.
RaycastScene startPoseScene(std::uint32_t width, std::uint32_t height, std::uint32_t samples);

// A ghost `cellsAhead` cells straight ahead of the pose, half faded in: a
// sprite whose colours run across it, opaque, half and fully transparent in
// patches, frame B unlike frame A and a blend between them.
void putGhostAhead(RaycastScene& scene, float cellsAhead);

// One program with its inputs made for a scene and its RGBA8 picture.
class RaycastProgram {
public:
    virtual ~RaycastProgram() = default;
    // Draws the picture `frames` times in one submission and waits for it.
    virtual void draw(int frames = 1) = 0;
    // The picture's RGBA bytes, rows top-down.
    virtual std::vector<std::uint8_t> picture() const = 0;
};

std::unique_ptr<RaycastProgram> makeVulkanRaycastProgram(const RaycastScene& scene);
std::unique_ptr<RaycastProgram> makeHlslRaycastProgram(const RaycastScene& scene);

}  // namespace tavrin::testing
