#include "engine/dungeon_hooks.h"

namespace tavrin {

DungeonHooks dungeonHooks;

}  // namespace tavrin
