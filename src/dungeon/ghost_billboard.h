#pragma once
// The ghost as a billboard: a square sprite standing on the floor at the
// ghost's position, scaled by distance, hidden behind walls, cross-faded
// between two frames of its clip, faded in after the spawn and dimmed with
// distance. The GPU paths draw it from the GhostBillboard block built here;
// drawGhostBillboard draws the same picture into memory. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>

#include "dungeon/raycast_types.h"

namespace tavrin {

struct GhostFramePair {
    std::size_t first = 0;
    std::size_t second = 0;
    float blend = 0.0f;  // from the first frame to the second
};

// The two frames shown at `time` seconds after the spawn: the clip plays
// forward once to 64 frames past its first actor frame, then swings between
// 64 and 16 past it (both bounded by the last actor frame).
GhostFramePair ghostFramePair(double time, double frameRate, std::size_t firstActorFrame,
                              std::size_t actorEndFrame);

// Dimming with distance: 1 / (0.002 d^2 + 1).
float ghostDistanceFalloff(float distance);

// The block of this frame from the chase (word 0 is 0 when no ghost shows).
// A frame area is rewritten only when its frame changed.
const GhostBillboard& buildGhostBillboard();

// Draws the ghost into a picture of 32-bit pixels in byte order B, G, R, A
// (the alpha byte is left alone), with one occlusion ray per column.
void drawGhostBillboard(const BasementGrid* grid, const RaycastPlayer& player, std::uint8_t* pixels, std::size_t pitch,
                        int width, int height);

}  // namespace tavrin
