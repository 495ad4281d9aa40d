#include "win32/spirv/hlsl_spirv.h"

#include <vector>

#include "win32/spirv/compute_harness.h"

namespace tavrin::testing {
namespace {

// The build writes each module as a list of 32-bit words.
constexpr std::uint32_t conversionWords[] = {
#include "render/shaders/rgb_to_bgra.main.d3d11.spv.inc"
};

constexpr std::uint32_t raycastWords[] = {
#include "render/shaders/raycast.main.d3d11.spv.inc"
};

}  // namespace

std::span<const std::uint32_t> hlslConversionSpirv() {
    static const std::vector<std::uint32_t> words = withUnormStorageImages(conversionWords);
    return words;
}

std::span<const std::uint32_t> hlslRaycastSpirv() {
    static const std::vector<std::uint32_t> words = withUnormStorageImages(raycastWords);
    return words;
}

}  // namespace tavrin::testing
