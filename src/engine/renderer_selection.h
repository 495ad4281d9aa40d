#pragma once
// Which presentation back end runs: chosen from the `renderer` setting at
// start-up, switched at run time, and driven through the back-end operation
// table. Presents reach a back end only while it is initialised (ready).

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrin {

// The back-end identifier; it indexes the columns of the operation table.
enum RendererBackend : int { rendererVulkan = 0, rendererDirectX = 1 };

// Rows of the operation table. Every operation takes and returns nothing: the
// back ends read and write process-wide state.
enum RendererOperationRow : int {
    rendererInitialise = 0,
    rendererPresentRaycast = 1,
    rendererPresentFrame = 2,
    rendererShutdown = 3,
};

using RendererOperation = void (*)();
using RendererOperationTable = std::array<std::array<RendererOperation, 2>, 4>;

// The table the engine drives: the build's back ends, or a recording table in
// tests. Null while no back end is part of the build; nothing is then ever
// ready and nothing is presented.
extern const RendererOperationTable* engineRendererTable;

// The active back end (initially Vulkan) and whether it is initialised.
extern RendererBackend rendererBackend;
extern bool rendererReady;

std::string_view rendererName(RendererBackend backend);

// "DIRECTX" in any case selects Direct3D 11, anything else Vulkan.
RendererBackend selectRendererBackend();

// Initialises the active back end and marks it ready; its error propagates
// and the back end stays not ready. Does nothing when already ready.
void initialiseActiveRenderer();

// Shuts the active back end down when it is ready and clears the ready flag
// first, so that a failing shutdown never leaves a half-released back end
// marked usable.
void shutdownActiveRenderer();

// Presents the current frame through the active back end: its raycast
// operation in the dungeon view, its 2-D operation otherwise. Nothing happens
// while no back end is ready.
void renderActiveView();

// Re-reads `renderer` and changes the back end when it differs. When the new
// back end fails to initialise, the previous one is brought back, the setting
// is pointed at it again and a warning says so; when that fails too, its error
// propagates and no back end is ready.
void switchRendererBackend();

}  // namespace tavrin
