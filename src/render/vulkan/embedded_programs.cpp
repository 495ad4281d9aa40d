#include "render/vulkan/embedded_programs.h"

namespace tavrin {
namespace {

// glslc writes the module as a brace-enclosed list of 32-bit words.
constexpr std::uint32_t rgbToImageWords[] =
#include "render/shaders/rgb_to_image.comp.inc"
    ;

// Built from raycast.hlsl (cmake/hlsl_program.cmake): a list of 32-bit words.
constexpr std::uint32_t raycastWords[] = {
#include "render/shaders/raycast.vulkan.spv.inc"
};

}  // namespace

std::span<const std::uint32_t> rgbToImageProgram() { return rgbToImageWords; }

std::span<const std::uint32_t> raycastProgram() { return raycastWords; }

}  // namespace tavrin
