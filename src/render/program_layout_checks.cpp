// The back ends' side of every GPU program held against the program itself,
// as glslang reflects it when the build compiles the program: the registers
// and descriptors they bind, the constant blocks and push constants they
// write and the group size their dispatches count in. A program or a back end
// changed on one side only fails to compile here.

#include "render/d3d11/d3d11_program_layout.h"
#include "render/raycast_view.h"
#include "render/shader_reflection.h"
#include "render/shaders/blit_reflection.h"
#include "render/shaders/raycast_reflection.h"
#include "render/shaders/rgb_to_bgra_reflection.h"
#include "render/vulkan/vulkan_program_layout.h"

namespace tavrin {
namespace {

using namespace reflected;

constexpr bool eightByEight(const ShaderReflection& program) {
    return program.localSize[0] == 8 && program.localSize[1] == 8 && program.localSize[2] == 1;
}

// ---------------------------------------------------------------- Direct3D 11

static_assert(blitD3d11VSMain.binding("BlitConstants") == reflectedConstantRegister(d3d11ConstantSlot));
static_assert(blockMatches(blitD3d11VSMain, "BlitConstants", sizeof(D3d11BlitConstants), d3d11BlitConstantFields));
static_assert(blitD3d11VSMain.boundCount() == 1);
static_assert(blitD3d11PSMain.binding("srcTexture") == reflectedTextureRegister(d3d11BlitSourceSlot));
static_assert(blitD3d11PSMain.binding("pointSampler") == reflectedSamplerRegister(d3d11BlitSamplerSlot));
static_assert(blitD3d11PSMain.boundCount() == 2);

static_assert(rgbToBgraD3d11Main.binding("Constants") == reflectedConstantRegister(d3d11ConstantSlot));
static_assert(blockMatches(rgbToBgraD3d11Main, "Constants", sizeof(D3d11ConvertConstants),
                           d3d11ConvertConstantFields));
static_assert(rgbToBgraD3d11Main.binding("inputRGB") == reflectedRawBufferRegister(d3d11ConvertInputSlot));
static_assert(rgbToBgraD3d11Main.binding("outputBGRA") == reflectedWritableTextureRegister(d3d11ConvertOutputSlot));
static_assert(rgbToBgraD3d11Main.boundCount() == 3);
static_assert(eightByEight(rgbToBgraD3d11Main), "d3d11GroupCount counts groups of 8 x 8");

static_assert(raycastD3d11Main.binding("RaycastConstants") == reflectedConstantRegister(d3d11ConstantSlot));
static_assert(blockMatches(raycastD3d11Main, "RaycastConstants", sizeof(RaycastConstants), raycastConstantFields));
static_assert(raycastD3d11Main.binding("tileMap") == reflectedTextureRegister(d3d11RaycastTileMapSlot));
static_assert(raycastD3d11Main.binding("edgeData") == reflectedTextureRegister(d3d11RaycastGhostSlot));
static_assert(d3d11RaycastGhostSlot == d3d11RaycastTileMapSlot + 1, "both inputs are bound in one call");
static_assert(raycastD3d11Main.binding("outputTexture") == reflectedWritableTextureRegister(d3d11RaycastOutputSlot));
static_assert(raycastD3d11Main.boundCount() == 4);
static_assert(eightByEight(raycastD3d11Main), "d3d11GroupCount counts groups of 8 x 8");

// ---------------------------------------------------------------- Vulkan

static_assert(vulkanBindingsMatch(rgbToBgraVulkanMain, rgbToImageProgramBindings));
static_assert(rgbToBgraVulkanMain.binding("Constants") == -1, "the size is pushed as push constants");
static_assert(blockMatches(rgbToBgraVulkanMain, "Constants", sizeof(RgbToImageConstants), rgbToImageConstantFields));
static_assert(eightByEight(rgbToBgraVulkanMain), "vulkanGroupCount counts groups of 8 x 8");

static_assert(vulkanBindingsMatch(raycastVulkanMain, raycastProgramBindings));
static_assert(raycastVulkanMain.binding("RaycastConstants") == -1, "the constants are push constants");
static_assert(blockMatches(raycastVulkanMain, "RaycastConstants", sizeof(RaycastConstants), raycastConstantFields));
static_assert(eightByEight(raycastVulkanMain), "vulkanGroupCount counts groups of 8 x 8");

}  // namespace
}  // namespace tavrin
