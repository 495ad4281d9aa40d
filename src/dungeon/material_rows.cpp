#include "dungeon/material_rows.h"

#include <algorithm>
#include <cmath>

#include "dungeon/stone_materials_avx2.h"

namespace tavrin {

namespace {

bool vectorMaterialsOnThisProcessor() {
    static const bool available = avx2Available();
    return available;
}

}  // namespace

MaterialPath materialPath = vectorMaterialsOnThisProcessor() ? MaterialPath::vector : MaterialPath::scalar;

namespace {

// The vector path only where it was chosen and the processor has it.
bool vectorRows() { return materialPath == MaterialPath::vector && vectorMaterialsOnThisProcessor(); }

}  // namespace

bool vectorMaterialsAvailable() { return vectorMaterialsOnThisProcessor(); }

void foundationStoneRows(float x, const float* y, float footprint, float* out, int count) {
    if (vectorRows()) {
        foundationStoneRowsAvx2(x, y, footprint, out, count);
        return;
    }
    // The rows of one wall face walk through the same stone cells.
    StoneCache cache;
    for (int r = 0; r < count; ++r) out[r] = foundationStone(x, y[r], footprint, cache);
}

void quietFloorRows(const float* x, const float* y, const float* footprint, float* out, int count) {
    if (vectorRows()) {
        quietFloorRowsAvx2(x, y, footprint, out, count);
        return;
    }
    for (int r = 0; r < count; ++r) out[r] = quietFloor(x[r], y[r], footprint[r]);
}

void planeRows(const PlaneRows& planes, float* distance, float* light, int first, int end) {
    if (vectorRows()) {
        planeRowsAvx2(planes, distance, light, first, end);
        return;
    }
    for (int r = first; r < end; ++r) {
        const float yf = static_cast<float>(r) + 0.5f;
        distance[r] = planes.halfH * planes.visualScale /
                      (std::max(std::fabs(yf - planes.halfH), 0.5f) * planes.tanGuard * planes.cosCorr);
        light[r] = basementLight(distance[r], planes.torchRange);
    }
}

void falloffRows(float dx, float halfH, float maxRadius, float falloffMul, float* out, int count) {
    if (vectorRows()) {
        falloffRowsAvx2(dx, halfH, maxRadius, falloffMul, out, count);
        return;
    }
    for (int r = 0; r < count; ++r) {
        const float dy = static_cast<float>(r) + 0.5f - halfH;
        out[r] = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / maxRadius * falloffMul);
    }
}

}  // namespace tavrin
