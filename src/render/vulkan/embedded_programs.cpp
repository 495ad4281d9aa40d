#include "render/vulkan/embedded_programs.h"

namespace tavrin {
namespace {

// Built from rgb_to_bgra.hlsl and raycast.hlsl (cmake/hlsl_program.cmake):
// lists of 32-bit words.
constexpr std::uint32_t rgbToImageWords[] = {
#include "render/shaders/rgb_to_bgra.vulkan.spv.inc"
};

constexpr std::uint32_t raycastWords[] = {
#include "render/shaders/raycast.vulkan.spv.inc"
};

}  // namespace

std::span<const std::uint32_t> rgbToImageProgram() { return rgbToImageWords; }

std::span<const std::uint32_t> raycastProgram() { return raycastWords; }

}  // namespace tavrin
