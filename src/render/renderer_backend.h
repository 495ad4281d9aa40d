#pragma once
// The presentation back ends as one table of operations. The engine never
// calls a back end by name: it picks the column of the active back end and the
// row of the operation. Resize is not in the table; `rendererResize` picks it
// by the same back-end index.
//
// An entry is null when the back end does not offer the operation in this
// build (the native build has no GPU back end at all); callers check before
// calling.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrin {

enum class RendererBackend : std::int32_t {
    Vulkan = 0,
    DirectX = 1,
};

enum class RendererOperation : std::size_t {
    initialise = 0,
    presentRaycast = 1,
    presentFrame = 2,
    shutdown = 3,
};

inline constexpr std::size_t rendererOperationCount = 4;
inline constexpr std::size_t rendererBackendCount = 2;

using RendererOperationFunction = void (*)();
using RendererResizeFunction = void (*)(std::uint32_t width, std::uint32_t height);

// Rows: initialise, present the raycast view, present a 2-D frame, shut down.
// Columns: Vulkan (0), Direct3D 11 (1).
using RendererBackendTable =
    std::array<std::array<RendererOperationFunction, rendererBackendCount>, rendererOperationCount>;
extern const RendererBackendTable rendererBackends;

// The resize operations, one per back end, outside the table.
extern const std::array<RendererResizeFunction, rendererBackendCount> rendererResizeOperations;

// The scale at which the 640-pixel-wide game picture is shown: client width /
// 640 in the 2-D view, exactly 1 in the raycast view. 1.0 at program start;
// written by the back ends' initialise operations and by the window's size
// handling.
extern float presentScale;

float presentScaleFor(std::int32_t clientWidth, bool raycastActive);

// The table entry, or null when the index is out of range or the back end
// lacks the operation.
RendererOperationFunction rendererOperation(RendererOperation operation, RendererBackend backend);

// Direct3D 11's resize when the back end is 1, Vulkan's otherwise; may be null.
RendererResizeFunction rendererResize(RendererBackend backend);

// A back end can be selected when it can at least be initialised, present a
// 2-D frame and be shut down.
bool rendererBackendAvailable(RendererBackend backend);

}  // namespace tavrin
