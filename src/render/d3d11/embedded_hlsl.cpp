#include "render/d3d11/embedded_hlsl.h"

#include <cstddef>

namespace tavrin {
namespace {

constexpr unsigned char blitText[] =
#include "render/shaders/blit.hlsl.inc"
    ;

constexpr unsigned char rgbToBgraText[] =
#include "render/shaders/rgb_to_bgra.hlsl.inc"
    ;

constexpr unsigned char raycastText[] =
#include "render/shaders/raycast.hlsl.inc"
    ;

template <std::size_t size>
std::string_view textOf(const unsigned char (&bytes)[size]) {
    return {reinterpret_cast<const char*>(bytes), size - 1};
}

}  // namespace

std::string_view blitProgramText() { return textOf(blitText); }

std::string_view rgbToBgraProgramText() { return textOf(rgbToBgraText); }

std::string_view raycastProgramText() { return textOf(raycastText); }

}  // namespace tavrin
