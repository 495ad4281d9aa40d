#include "win32/spirv/hlsl_spirv.h"

#include <vector>

#include "win32/spirv/compute_harness.h"

namespace tavrin::testing {
namespace {

// glslangValidator writes each module as a list of 32-bit words.
constexpr std::uint32_t conversionWords[] = {
#include "rgb_to_bgra.hlsl.spv.inc"
};

constexpr std::uint32_t raycastWords[] = {
#include "raycast.hlsl.spv.inc"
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
