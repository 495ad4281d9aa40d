#pragma once
// The Direct3D 11 back end's GPU programs as HLSL text, compiled when the back
// end starts: each program with the files it includes put in place at build
// time (cmake/hlsl_program.cmake). Each text is null-terminated; the view
// excludes the terminator.

#include <string_view>

namespace tavrin {

// Entries "VSMain" (vs_5_0) and "PSMain" (ps_5_0): draws the frame texture
// (t0, point sampler s0) into the rectangle of the 32-byte block at b0.
std::string_view blitProgramText();

// Entry "main" (cs_5_0), 8 x 8 x 1 groups: the raw RGB24 buffer at t0 into
// the frame texture at u0; the 16-byte block at b0 holds width and height.
std::string_view rgbToBgraProgramText();

// Entry "main" (cs_5_0), 8 x 8 x 1 groups: the dungeon view from the tile map
// (t0, R8_UINT, the maze rows then the explored rows) and the ghost block
// (t1, R32_UINT) into the frame texture at u0; the 64-byte RaycastConstants at
// b0. The Vulkan back end runs the same program, compiled at build time.
std::string_view raycastProgramText();

}  // namespace tavrin
