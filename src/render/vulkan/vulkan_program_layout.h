#pragma once
// How the Vulkan back end binds its two programs, the picture conversion
// (built from render/shaders/rgb_to_bgra.hlsl) and the dungeon view (from
// render/shaders/raycast.hlsl): binding i of a program's one descriptor set
// holds its table's entry i, named as the program names it, and the push
// constants are one whole record. render/program_layout_checks.cpp holds this
// against what glslang reflects of the programs when they are compiled.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/shader_reflection.h"
#include "render/vulkan/vulkan_api.h"

namespace tavrin {

struct VulkanProgramBinding {
    std::string_view name;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
};

inline constexpr VulkanProgramBinding rgbToImageProgramBindings[] = {
    {"inputRGB", VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},    // the frame's slice of RGB24 bytes
    {"outputBGRA", VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},   // the texture
};

// The conversion's push constants: the picture's size, 8 bytes (Direct3D 11's
// constant block of the same program is padded to 16).
struct RgbToImageConstants {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr FieldOffset rgbToImageConstantFields[] = {
    {"width", offsetof(RgbToImageConstants, width)},
    {"height", offsetof(RgbToImageConstants, height)},
};

inline constexpr VulkanProgramBinding raycastProgramBindings[] = {
    {"tileBytes", VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},     // the maze, then its explored flags
    {"outputTexture", VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},  // the texture
    {"ghostWords", VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},    // the ghost block
};

// GL type code of a writable 2-D image in glslang's reflection.
inline constexpr std::uint32_t reflectedImage2D = 0x904D;

// Whether a program binds exactly these descriptors at bindings 0, 1, ... of
// set 0: a storage image where the program has a writable 2-D image, a
// storage buffer where it has a buffer block.
constexpr bool vulkanBindingsMatch(const ShaderReflection& program, std::span<const VulkanProgramBinding> bindings) {
    if (program.boundCount() != bindings.size()) return false;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const VulkanProgramBinding& binding = bindings[i];
        if (program.binding(binding.name) != static_cast<std::int32_t>(i)) return false;
        const bool block = program.blockIndex(binding.name) >= 0;
        switch (binding.type) {
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                if (!block) return false;
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                if (block || program.resourceType(binding.name) != reflectedImage2D) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace tavrin
