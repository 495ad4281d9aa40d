#include "dungeon/megatexture_cache.h"

#include <algorithm>
#include <utility>

namespace tavrin {

MegatextureCache megatextureCache;
bool megatextureLoaded = false;

namespace {

// Clamped to 0..1; NaN counts as 0, so no face coordinate can turn into an
// undefined integer conversion.
float unitClamp(float value) {
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

bool holdsTiles() {
    return megatextureLoaded && megatextureCache.tileCount > 0 && !megatextureCache.bytes.empty();
}

}  // namespace

void installMegatexture(MegatextureCache&& cache) {
    megatextureCache = std::move(cache);
    megatextureLoaded = true;
}

void clearMegatexture() {
    megatextureCache = MegatextureCache{};
    megatextureLoaded = false;
}

const std::uint8_t* mtxResidentTile(std::uint64_t index) {
    return megatextureCache.bytes.data() + index * megatextureCache.bytesPerTile;
}

std::uint32_t sampleMegatexture(int x, int y, int side, float u, float v) {
    if (!holdsTiles()) return 0;
    return sampleEdgeTexel(findMapEdge(x, y, side), u, v);
}

std::uint32_t sampleEdgeTexel(const MapEdge* edge, float u, float v) {
    const MegatextureCache& cache = megatextureCache;
    const std::int32_t residentWidth = cache.residentWidth;
    const std::int32_t residentHeight = cache.residentHeight;
    if (!holdsTiles() || edge == nullptr || residentWidth <= 0 || residentHeight <= 0) return 0;

    // The face's world coordinate runs against its direction on sides 2 and
    // 3; u follows the face.
    if (edge->dirFlag < 0) u = 1.0f - u;
    const int width = std::max(1, edge->width);
    const float stripColumn = unitClamp(u) * static_cast<float>(width - 1) + static_cast<float>(edge->offset);

    // Scaled in double: a strip column times the resident width passes the
    // range where float holds every integer.
    const double scaled = static_cast<double>(stripColumn) * residentWidth / std::max(1, cache.sourceWidth);
    if (!(scaled >= 0.0) || scaled >= 9.0e18) return 0;
    const auto column = static_cast<std::int64_t>(scaled);
    const std::int64_t tile = column / residentWidth;
    const std::int64_t c = column % residentWidth;
    const auto row = static_cast<std::int64_t>(unitClamp(v) * static_cast<float>(residentHeight - 1));
    if (static_cast<std::uint64_t>(tile) >= cache.tileCount || row < 0 || row >= residentHeight) return 0;

    const std::uint64_t at = static_cast<std::uint64_t>(tile) * cache.bytesPerTile +
                             (static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(residentWidth) +
                              static_cast<std::uint64_t>(c)) * 4u;
    if (at + 4 > cache.bytes.size()) return 0;
    const std::uint8_t* texel = cache.bytes.data() + at;
    return static_cast<std::uint32_t>(texel[0]) | static_cast<std::uint32_t>(texel[1]) << 8 |
           static_cast<std::uint32_t>(texel[2]) << 16 | static_cast<std::uint32_t>(texel[3]) << 24;
}

}  // namespace tavrin
