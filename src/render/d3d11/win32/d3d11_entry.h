#pragma once
// The Direct3D 11 back end's record of operations (d3d11_device.cpp and
// d3d11_present.cpp and d3d11_raycast.cpp define them).

#include <cstdint>

#include "render/renderer_backend.h"

namespace tavrin {

void initD3d11Renderer(const PresentTarget& target);
void renderD3d11Raycast(const PresentTarget& target, const RaycastView& view);
void renderD3d11Frame(const PresentTarget& target, PresentedFrame frame);
void resizeD3d11Renderer(const PresentTarget& target, std::uint32_t width, std::uint32_t height);
void shutdownD3d11Renderer();

inline constexpr RendererOperations d3d11Renderer{
    .initialise = initD3d11Renderer,
    .presentRaycast = renderD3d11Raycast,
    .presentFrame = renderD3d11Frame,
    .resize = resizeD3d11Renderer,
    .shutdown = shutdownD3d11Renderer,
};

}  // namespace tavrin
