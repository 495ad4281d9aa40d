#pragma once
// The Direct3D 11 back end's compute programs, the HLSL texts it embeds,
// compiled to SPIR-V at build time (cmake/hlsl_program.cmake) for the checks
// that run them on Vulkan.
// Each register class has its own binding range: b<n> is binding 400 + n,
// a texture or typed buffer t<n> 100 + n, a raw buffer t<n> 500 + n and a
// writable texture u<n> 600 + n. Every writable texture is declared as 8-bit
// unorm RGBA, the format of the texture the program writes.

#include <cstdint>
#include <span>

#include "render/d3d11/d3d11_program_layout.h"

namespace tavrin::testing {

inline constexpr std::uint32_t hlslConstantBinding = reflectedConstantRegister(0);          // b0
inline constexpr std::uint32_t hlslTextureBinding = reflectedTextureRegister(0);            // t0, t1 = 101
inline constexpr std::uint32_t hlslRawBufferBinding = reflectedRawBufferRegister(0);        // t0 as a raw buffer
inline constexpr std::uint32_t hlslWritableTextureBinding = reflectedWritableTextureRegister(0);  // u0

// rgb_to_bgra.hlsl, entry "main".
std::span<const std::uint32_t> hlslConversionSpirv();
// raycast.hlsl, entry "main".
std::span<const std::uint32_t> hlslRaycastSpirv();

}  // namespace tavrin::testing
