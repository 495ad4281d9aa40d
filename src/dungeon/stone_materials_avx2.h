#pragma once
// The wall and floor materials and the planes' light of many rows at once
// with AVX2, giving exactly the values of the routines row by row. Call them only when
// avx2Available() says the processor (and the system) can run them.

#include "dungeon/stone_materials.h"

namespace tavrin {

// True when the processor has AVX2 and the system saves its registers.
bool avx2Available();

// out[r] = foundationStone(x, y[r], footprint) for r in 0 .. count - 1.
void foundationStoneRowsAvx2(float x, const float* y, float footprint, float* out, int count);

// out[r] = quietFloor(x[r], y[r], footprint[r]) for r in 0 .. count - 1.
void quietFloorRowsAvx2(const float* x, const float* y, const float* footprint, float* out, int count);

// planeRows for rows first .. end - 1.
void planeRowsAvx2(const PlaneRows& planes, float* distance, float* light, int first, int end);

// falloffRows for rows 0 .. count - 1.
void falloffRowsAvx2(float dx, float halfH, float maxRadius, float falloffMul, float* out, int count);

}  // namespace tavrin
