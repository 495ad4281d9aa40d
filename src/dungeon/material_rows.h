#pragma once
// The dungeon's materials and lights for a whole column of rows at once, one
// row at a time or eight at a time with the processor's vector unit
// (stone_materials_avx2.h), which give the same values.

#include "dungeon/stone_materials.h"

namespace tavrin {

// How many rows at a time the materials of a column are worked out: one by
// one, or eight at a time with the processor's vector unit. Both give the
// same values.
enum class MaterialPath { scalar, vector };

// The path of foundationStoneRows and quietFloorRows: the vector one where
// the processor has it. Anything but the vector path on a processor without
// it falls back to rows one by one.
extern MaterialPath materialPath;
bool vectorMaterialsAvailable();

// out[r] = foundationStone(x, y[r], footprint) for r in 0 .. count - 1.
void foundationStoneRows(float x, const float* y, float footprint, float* out, int count);

// out[r] = quietFloor(x[r], y[r], footprint[r]) for r in 0 .. count - 1.
void quietFloorRows(const float* x, const float* y, const float* footprint, float* out, int count);

// For rows r in first .. end - 1, through the row's centre yf = r + 0.5:
// distance[r] = halfH * visualScale / (max(|yf - halfH|, 0.5) * tanGuard * cosCorr)
// and light[r] = basementLight(distance[r], torchRange). Through materialPath too.
void planeRows(const PlaneRows& planes, float* distance, float* light, int first, int end);

// The screen's radial falloff down a pixel column dx from the centre: for
// rows r in 0 .. count - 1 with dy = r + 0.5 - halfH,
// out[r] = max(0, 1 - sqrt(dx^2 + dy^2) / maxRadius * falloffMul). Through materialPath too.
void falloffRows(float dx, float halfH, float maxRadius, float falloffMul, float* out, int count);

}  // namespace tavrin
