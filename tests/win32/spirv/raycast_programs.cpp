#include "win32/spirv/raycast_programs.h"

#include <bit>
#include <cmath>
#include <span>
#include <stdexcept>

#include "dungeon/basement_map.h"
#include "render/d3d11/d3d11_choices.h"
#include "render/d3d11/d3d11_raycast_uploads.h"
#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/raycast_uploads.h"
#include "render/vulkan/vulkan_choices.h"
#include "win32/spirv/compute_harness.h"
#include "win32/spirv/hlsl_spirv.h"

namespace tavrin::testing {
namespace {

std::span<const std::uint8_t> mazeBytes() { return {basementMap.front().data(), basementCellCount}; }

std::span<const std::uint8_t> bytesOf(const RaycastConstants& constants) {
    return {reinterpret_cast<const std::uint8_t*>(&constants), sizeof constants};
}

std::span<const std::uint8_t> bytesOf(const GhostBillboard& words) {
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4};
}

// Bindings 0 the tile block, 1 the picture, 2 the ghost block; the constants
// as push constants, as the Vulkan back end binds them.
class VulkanRaycastProgram : public RaycastProgram {
public:
    explicit VulkanRaycastProgram(const RaycastScene& scene)
        : constants_(scene.constants),
          tiles_({}, raycastTileBlockBytes(basementMapWidth, basementMapHeight), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
          ghost_(bytesOf(scene.ghost), raycastGhostBytes(scene.ghost.size()), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
          image_(constants_.screenWidth, constants_.screenHeight, VK_FORMAT_R8G8B8A8_UNORM, {}) {
        std::vector<std::uint8_t> block(raycastTileBlockBytes(basementMapWidth, basementMapHeight));
        writeRaycastTileBlock(block, mazeBytes(), scene.explored, basementMapWidth, basementMapHeight);
        tiles_.write(block);
        const ComputeResource resources[] = {
            {0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &tiles_, nullptr, nullptr},
            {1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, nullptr, nullptr, &image_},
            {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &ghost_, nullptr, nullptr},
        };
        program_ = std::make_unique<ComputeProgramRun>(raycastProgram(), resources, sizeof(RaycastConstants));
    }

    void draw(int frames) override {
        program_->dispatch(vulkanGroupCount(constants_.screenWidth), vulkanGroupCount(constants_.screenHeight),
                           bytesOf(constants_), frames);
    }

    std::vector<std::uint8_t> picture() const override { return image_.read(4); }

private:
    RaycastConstants constants_;
    HostBuffer tiles_;
    HostBuffer ghost_;
    ComputeImage image_;
    std::unique_ptr<ComputeProgramRun> program_;
};

// t0 the tile map (width x 2 height texels of R8_UINT), t1 the ghost block
// (R32_UINT texels), u0 the picture, b0 the constants, as the Direct3D 11
// back end binds them.
class HlslRaycastProgram : public RaycastProgram {
public:
    explicit HlslRaycastProgram(const RaycastScene& scene)
        : constants_(scene.constants),
          tileMap_(basementMapWidth, 2 * basementMapHeight, VK_FORMAT_R8_UINT, tileBytes(scene)),
          ghost_(bytesOf(scene.ghost), d3d11GhostBufferWords(scene.ghost.size()) * 4,
                 VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT),
          ghostView_(ghost_, VK_FORMAT_R32_UINT),
          constantBlock_(bytesOf(constants_), sizeof(RaycastConstants), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
          image_(constants_.screenWidth, constants_.screenHeight, VK_FORMAT_R8G8B8A8_UNORM, {}) {
        const ComputeResource resources[] = {
            {hlslTextureBinding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, nullptr, nullptr, &tileMap_},
            {hlslTextureBinding + 1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, nullptr, &ghostView_, nullptr},
            {hlslWritableTextureBinding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, nullptr, nullptr, &image_},
            {hlslConstantBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &constantBlock_, nullptr, nullptr},
        };
        program_ = std::make_unique<ComputeProgramRun>(hlslRaycastSpirv(), resources, 0);
    }

    void draw(int frames) override {
        program_->dispatch(d3d11GroupCount(constants_.screenWidth), d3d11GroupCount(constants_.screenHeight), {},
                           frames);
    }

    std::vector<std::uint8_t> picture() const override { return image_.read(4); }

private:
    static std::vector<std::uint8_t> tileBytes(const RaycastScene& scene) {
        std::vector<std::uint8_t> bytes;
        fillD3d11TileBytes(bytes, mazeBytes(), scene.explored, basementMapWidth, basementMapHeight);
        return bytes;
    }

    RaycastConstants constants_;
    ComputeImage tileMap_;
    HostBuffer ghost_;
    TexelView ghostView_;
    HostBuffer constantBlock_;
    ComputeImage image_;
    std::unique_ptr<ComputeProgramRun> program_;
};

}  // namespace

RaycastScene startPoseScene(std::uint32_t width, std::uint32_t height, std::uint32_t samples) {
    RaycastScene scene;
    RaycastPlayer player;
    if (!findPlayerStart(basementMap, player)) throw std::logic_error("the maze has no start");
    RaycastConstants& c = scene.constants;
    c.playerX = player.x;
    c.playerY = player.y;
    c.playerAngle = player.angle;
    c.playerFOV = player.fov;
    c.screenWidth = width;
    c.screenHeight = height;
    c.mapWidth = basementMapWidth;
    c.mapHeight = basementMapHeight;
    c.visualScale = 3.0f;
    c.torchRange = 6.0f;
    c.falloffMul = 0.85f;
    c.fovMul = 1.0f;
    c.supersample = samples;
    c.wallHeightUnits = 1.0f;
    c.measuredFPS = 137;
    c.mapOverlayZoom = 0.0f;
    for (int y = 2 * basementMapHeight / 3; y < basementMapHeight; ++y) {
        for (int x = 0; x < basementMapWidth; ++x) scene.explored[static_cast<std::size_t>(y) * basementMapWidth + x] = 1;
    }
    return scene;
}

void putGhostAhead(RaycastScene& scene, float cellsAhead) {
    GhostBillboard& block = scene.ghost;
    std::fill(block.begin(), block.end(), 0u);
    const RaycastConstants& c = scene.constants;
    block[0] = 1;
    block[1] = static_cast<std::uint32_t>(ghostSpriteSize);
    block[2] = static_cast<std::uint32_t>(ghostSpriteSize);
    block[3] = std::bit_cast<std::uint32_t>(c.playerX + std::cos(c.playerAngle) * cellsAhead);
    block[4] = std::bit_cast<std::uint32_t>(c.playerY + std::sin(c.playerAngle) * cellsAhead);
    block[5] = std::bit_cast<std::uint32_t>(0.5f);
    block[6] = std::bit_cast<std::uint32_t>(3.0f * 1.4f);
    block[7] = std::bit_cast<std::uint32_t>(0.3f);
    for (std::size_t frame = 0; frame < 2; ++frame) {
        for (std::size_t row = 0; row < ghostSpriteSize; ++row) {
            for (std::size_t column = 0; column < ghostSpriteSize; ++column) {
                const std::uint32_t r = static_cast<std::uint32_t>(frame == 0 ? column : 255 - column);
                const std::uint32_t g = static_cast<std::uint32_t>(row);
                const std::uint32_t b = static_cast<std::uint32_t>((column * 3 + row) & 255);
                const std::uint32_t a = static_cast<std::uint32_t>(((column / 16 + row / 16 + frame) % 3) * 127);
                block[ghostBillboardHeaderWords + frame * ghostFrameWords + row * ghostSpriteSize + column] =
                    r | g << 8 | b << 16 | a << 24;
            }
        }
    }
}

std::unique_ptr<RaycastProgram> makeVulkanRaycastProgram(const RaycastScene& scene) {
    return std::make_unique<VulkanRaycastProgram>(scene);
}

std::unique_ptr<RaycastProgram> makeHlslRaycastProgram(const RaycastScene& scene) {
    return std::make_unique<HlslRaycastProgram>(scene);
}

}  // namespace tavrin::testing
