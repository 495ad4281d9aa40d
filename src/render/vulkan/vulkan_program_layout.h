#pragma once
// How the Vulkan back end binds its dungeon program (built from
// render/shaders/raycast.hlsl): binding i of its one descriptor set holds
// raycastProgramBindings[i], named as the program names it, and the push
// constants are the whole RaycastConstants. render/program_layout_checks.cpp
// holds this against what glslang reflects of the program when it is
// compiled.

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
