#pragma once
// The registers the Direct3D 11 back end binds for its three programs and the
// constant blocks it writes into them. render/program_layout_checks.cpp holds
// them against what glslang reflects of each program's HLSL when it is
// compiled, where every register class has a binding range of its own
// (cmake/hlsl_program.cmake).

#include <cstddef>
#include <cstdint>

#include "render/d3d11/d3d11_choices.h"
#include "render/shader_reflection.h"

namespace tavrin {

// Every program reads its constant block at b0.
inline constexpr std::uint32_t d3d11ConstantSlot = 0;

// blit.hlsl: the frame texture at t0, sampled through s0.
inline constexpr std::uint32_t d3d11BlitSourceSlot = 0;
inline constexpr std::uint32_t d3d11BlitSamplerSlot = 0;

// rgb_to_bgra.hlsl: the raw RGB24 buffer at t0, the frame texture at u0.
inline constexpr std::uint32_t d3d11ConvertInputSlot = 0;
inline constexpr std::uint32_t d3d11ConvertOutputSlot = 0;

// raycast.hlsl: the tile map at t0 and the ghost block right after it, the
// frame texture at u0.
inline constexpr std::uint32_t d3d11RaycastTileMapSlot = 0;
inline constexpr std::uint32_t d3d11RaycastGhostSlot = 1;
inline constexpr std::uint32_t d3d11RaycastOutputSlot = 0;

// The bindings glslang gives the registers in the build's reflection.
constexpr std::int32_t reflectedConstantRegister(std::uint32_t slot) { return 400 + static_cast<std::int32_t>(slot); }
constexpr std::int32_t reflectedTextureRegister(std::uint32_t slot) { return 100 + static_cast<std::int32_t>(slot); }
constexpr std::int32_t reflectedRawBufferRegister(std::uint32_t slot) { return 500 + static_cast<std::int32_t>(slot); }
constexpr std::int32_t reflectedSamplerRegister(std::uint32_t slot) { return 200 + static_cast<std::int32_t>(slot); }
constexpr std::int32_t reflectedWritableTextureRegister(std::uint32_t slot) {
    return 600 + static_cast<std::int32_t>(slot);
}

inline constexpr FieldOffset d3d11BlitConstantFields[] = {
    {"destRect", offsetof(D3d11BlitConstants, destRect)},
    {"srcSize", offsetof(D3d11BlitConstants, srcSize)},
    {"viewportSize", offsetof(D3d11BlitConstants, viewportSize)},
};

inline constexpr FieldOffset d3d11ConvertConstantFields[] = {
    {"width", offsetof(D3d11ConvertConstants, width)},
    {"height", offsetof(D3d11ConvertConstants, height)},
    {"padding1", offsetof(D3d11ConvertConstants, padding1)},
    {"padding2", offsetof(D3d11ConvertConstants, padding2)},
};

}  // namespace tavrin
