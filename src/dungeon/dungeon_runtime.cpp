#include "dungeon/dungeon_runtime.h"

#include <stdexcept>

namespace tavrin {

DungeonRuntime& dungeonRuntime(EngineState& state) {
    auto* registered = dynamic_cast<DungeonModuleWithRuntime*>(state.dungeon.module);
    if (registered == nullptr) throw std::logic_error("no dungeon with a runtime is registered in the engine state");
    return registered->runtime;
}

}  // namespace tavrin
