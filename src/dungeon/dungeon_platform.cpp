#include "dungeon/dungeon_platform.h"

namespace tavrin {

DungeonPlatform dungeonPlatform;

}  // namespace tavrin
