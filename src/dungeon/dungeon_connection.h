#pragma once
// The dungeon view's place in the program: its module in the engine state and
// the "raycast" view hook, and the frame it hands to the back ends.

#include "dungeon/dungeon_runtime.h"
#include "dungeon/raycast_renderer.h"
#include "engine/dungeon_module.h"
#include "engine/engine_state.h"
#include "render/raycast_view.h"

namespace tavrin {

// The dungeon view as the engine drives it (engine/dungeon_module.h).
class Dungeon final : public DungeonModuleWithRuntime {
public:
    void enter(EngineState& state) override;
    void step(EngineState& state) override;
    RaycastView view(EngineState& state) override;
    void input(EngineState& state, const DungeonInput& event) override;
    void park(EngineState& state) override;
    void resume(EngineState& state) override;
    void showCursor(bool shown) override;
    void scriptVideo(EngineState& state, const QsxVideoCommand& command) override;
    bool ghostVisible() const override;
    void leaveView() override;
    void shutdown() override;
};

// The program's one dungeon: registered in the engine state, with its entry
// as the "raycast" view hook. Called once at start-up.
void connectDungeon(EngineState& state);

// The frame the active back end draws: the settings read and the fog of war
// updated first with the runtime's last view (so the fog and the picture
// agree on the field of view), then raycastViewOf.
RaycastView dungeonRaycastView(EngineState& state, DungeonRuntime& runtime);

// The frame of the state as it stands, from the settings record as last read:
// the pose, the explored layer, the constant block for the client's size and
// the ghost block. Without a maze the view has no map and nothing is drawn.
RaycastView raycastViewOf(const EngineState& state);

// The frame built and drawn on the processor in one go, as a back end without
// its raycast program has it drawn, on `grid` in place of the state's maze.
void renderDungeonFrame(EngineState& state, DungeonRuntime& runtime, const BasementGrid& grid, std::uint8_t* pixels,
                        std::uint64_t pitch, int width, int height, ColumnRenderer columns = renderColumns);

}  // namespace tavrin
