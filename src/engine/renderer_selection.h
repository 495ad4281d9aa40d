#pragma once
// Which presentation back end runs: chosen from the `renderer` setting at
// start-up, switched at run time, and driven through the back-end operation
// table of the state (`rendererTable`). Presents reach a back end only while
// it is initialised (ready). The engine hands each operation what it needs:
// the window and its size, and the picture to draw.

#include <cstdint>
#include <string_view>

#include "engine/engine_state.h"
#include "render/renderer_backend.h"

namespace tavrin {

// The window, the client size of the engine state and the dungeon-view flag.
PresentTarget enginePresentTarget(const EngineState& state);

std::string_view rendererName(RendererBackend backend);

// "DIRECTX" in any case selects Direct3D 11, anything else Vulkan.
RendererBackend selectRendererBackend();

// Whether the table offers the back end's initialise, 2-D present and shutdown.
bool rendererUsable(const EngineState& state, RendererBackend backend);

// The back end to start with: the wanted one, or the other one (with a
// warning) when this build cannot run the wanted one but can run the other.
RendererBackend usableRendererBackend(const EngineState& state, RendererBackend wanted);

// Initialises the active back end and marks it ready; its error propagates
// and the back end stays not ready. Does nothing when already ready.
void initialiseActiveRenderer(EngineState& state);

// Starts the window's first back end: `wanted`, or, when its initialise
// throws, the other one. The failed back end is shut down first (its
// initialise may have left part of itself behind), the setting then names the
// one running and a warning says why ("Failed to start the DirectX renderer:
// <message>; using Vulkan"). When the other one fails too, its error is logged
// and the wanted one's error propagates with no back end ready.
void startRenderer(EngineState& state, RendererBackend wanted);

// Shuts the active back end down when it is ready and clears the ready flag
// first, so that a failing shutdown never leaves a half-released back end
// marked usable.
void shutdownActiveRenderer(EngineState& state);

// Presents the current frame through the active back end: its raycast
// operation with the current dungeon view in the dungeon view, its 2-D
// operation with the current view picture otherwise. Nothing happens while no
// back end is ready.
void renderActiveView(EngineState& state);

// The active back end's resize operation (Direct3D 11's when the back end is
// 1, Vulkan's otherwise) for a new client size, called before the engine
// state holds that size. The back end ignores it until it is initialised; a
// zero width or height reaches no back end.
void resizeActiveRenderer(EngineState& state, std::uint32_t width, std::uint32_t height);

// Re-reads `renderer` and changes the back end when it differs. When the new
// back end fails to initialise, the previous one is brought back, the setting
// is pointed at it again and a warning says so; when that fails too, its error
// propagates and no back end is ready.
void switchRendererBackend(EngineState& state);

}  // namespace tavrin
