#pragma once
// The presentation back ends, each one record of named operations that
// receive what they draw. The engine never calls a back end by name: it picks
// the record of the active back end from `rendererBackends` and passes the
// window and the picture down.
//
// An operation is null when the back end does not offer it in this build
// (the native build has no GPU back end at all); callers check before calling.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/presented_frame.h"
#include "render/raycast_view.h"

namespace tavrin {

enum class RendererBackend : std::int32_t {
    Vulkan = 0,
    DirectX = 1,
};

inline constexpr std::size_t rendererBackendCount = 2;

// Where a back end draws: the window (its native handle: an HWND on Windows),
// the size of its client area, and whether the dungeon view is shown, in which
// case the frame target has the client's size instead of 640 x 320 and the
// picture covers the whole client area.
struct PresentTarget {
    void* window = nullptr;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    bool raycastActive = false;
};

// One back end. All operations run on the main thread; their errors propagate
// to the caller.
struct RendererOperations {
    // Creates the device objects for the target's window and sizes the frame
    // target; sets presentScale.
    void (*initialise)(const PresentTarget& target) = nullptr;
    // Presents one frame of the dungeon view over the whole client area.
    void (*presentRaycast)(const PresentTarget& target, const RaycastView& view) = nullptr;
    // Presents the 640 x 320 picture letterboxed into the client area; an
    // empty frame draws nothing.
    void (*presentFrame)(const PresentTarget& target, PresentedFrame frame) = nullptr;
    // The client area now has this size (called before the target's size is
    // updated); does nothing before initialise.
    void (*resize)(const PresentTarget& target, std::uint32_t width, std::uint32_t height) = nullptr;
    // Releases everything and returns the back end to its start state.
    void (*shutdown)() = nullptr;
};

// Vulkan (0), Direct3D 11 (1).
using RendererBackendTable = std::array<RendererOperations, rendererBackendCount>;
extern const RendererBackendTable rendererBackends;

// The scale at which the 640-pixel-wide game picture is shown: client width /
// 640 in the 2-D view, exactly 1 in the raycast view. 1.0 at program start;
// written by the back ends' initialise operations and by the window's size
// handling.
extern float presentScale;

float presentScaleFor(std::int32_t clientWidth, bool raycastActive);

// The record of a back end in a table; null for an identifier outside it.
const RendererOperations* rendererOperations(const RendererBackendTable& table, RendererBackend backend);

// A back end can be selected when it can at least be initialised, present a
// 2-D frame and be shut down.
bool rendererBackendAvailable(const RendererBackendTable& table, RendererBackend backend);

}  // namespace tavrin
