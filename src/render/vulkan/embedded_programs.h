#pragma once
// The compute programs of the Vulkan back end, compiled at build time from
// the same HLSL programs in render/shaders that the Direct3D 11 back end
// compiles, and carried inside the executable.

#include <cstdint>
#include <span>

namespace tavrin {

// The picture conversion: RGB24 bytes (binding 0, storage buffer of 32-bit
// words) to an rgba8 storage image (binding 1); push constants width, height;
// 8 x 8 workgroups (vulkan_program_layout.h).
std::span<const std::uint32_t> rgbToImageProgram();

// The dungeon view: the maze with its explored flags (binding 0, storage
// buffer of 32-bit words), the rgba8 storage image (binding 1) and the ghost
// block (binding 2, storage buffer); push constants the 64-byte
// RaycastConstants; 8 x 8 workgroups (vulkan_program_layout.h).
std::span<const std::uint32_t> raycastProgram();

}  // namespace tavrin
