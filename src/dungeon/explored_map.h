#pragma once
// The fog of war: which floor cells of the maze the player has seen.

#include <cstdint>

#include "dungeon/raycast_types.h"

namespace tavrin {

// The view of the last pass that cast rays; a pass with the same view (every
// value within 1e-4) casts none.
struct ExploredViewCache {
    bool valid = false;
    const BasementGrid* map = nullptr;
    std::uint64_t mapRevision = 0;
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;
    float fov = 0.0f;
    float fovMul = 0.0f;
};

// Number of fog-of-war rays for a client width: a quarter of it, 128..384.
int exploredRayCount(int clientWidth);

// Marks the player's cell and the floor cells that rays over the field of view
// reach within twice the light's range; walls stop the rays and are never
// marked. Resizes exploredMap to the grid's cell count first when it differs;
// increments exploredRevision when anything changed. Uses the settings record
// as last loaded (the renderers reload it first).
void updateExploredMap(RaycastState& state, int clientWidth, ExploredViewCache& cache);

}  // namespace tavrin
