#include "dungeon/ghost_billboard.h"

#include <algorithm>
#include <vector>
#include <bit>
#include <cmath>

#include "core/saturating_cast.h"
#include "dungeon/cast_ray.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/raycast_settings.h"

namespace tavrin {

namespace {

constexpr std::size_t noFrame = static_cast<std::size_t>(-1);
// The sprite's world height is the walls' scale times this.
constexpr float ghostHeightScale = 1.4f;
// Texel row the actor's bottom stands on.
constexpr float ghostFootRow = 248.0f;
// Nearer than this (or behind) the ghost is not drawn.
constexpr float nearestGhostDepth = 0.1f;

// Which frame of which load a frame area holds. The load is told apart by its
// id, not by where its frames lie in memory: a new load may reuse the
// addresses of the old one.
struct CopiedFrame {
    std::uint64_t loadId = 0;
    std::size_t index = noFrame;
    bool operator==(const CopiedFrame&) const = default;
};

struct BillboardStore {
    GhostBillboard block = GhostBillboard(ghostBillboardWordCount, 0);
    CopiedFrame frameA;
    CopiedFrame frameB;
};

BillboardStore& store() {
    static BillboardStore billboard;
    return billboard;
}

std::uint32_t floatWord(float value) { return std::bit_cast<std::uint32_t>(value); }

void copyGhostFrameWords(const GhostFrame& frame, std::uint32_t* words) {
    if (frame.rgba.size() < ghostSpriteBytes) {
        std::fill(words, words + ghostFrameWords, 0u);
        return;
    }
    const std::uint8_t* texel = frame.rgba.data();
    for (std::size_t i = 0; i < ghostFrameWords; ++i, texel += 4) {
        words[i] = static_cast<std::uint32_t>(texel[0]) | static_cast<std::uint32_t>(texel[1]) << 8 |
                   static_cast<std::uint32_t>(texel[2]) << 16 | static_cast<std::uint32_t>(texel[3]) << 24;
    }
}

// A frame's texels, or none when it holds no whole sprite.
const std::uint8_t* spriteTexels(const GhostFrame& frame) {
    return frame.rgba.size() < ghostSpriteBytes ? nullptr : frame.rgba.data();
}

// A pixel's share of the sprite: coverage and colour (R, G, B) summed over
// the two frames.
struct GhostSample {
    float coverage = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// Adds one frame's texel, weighted. A clear texel adds nothing.
inline void accumulateGhostSample(const std::uint8_t* texels, std::size_t texel, float weight, GhostSample& sample) {
    if (texels == nullptr) return;
    const std::uint8_t* bytes = texels + texel * 4;
    if (bytes[3] == 0) return;
    const float k = static_cast<float>(bytes[3]) / 255.0f * weight;
    sample.coverage += k;
    sample.red += static_cast<float>(bytes[0]) * k;
    sample.green += static_cast<float>(bytes[1]) * k;
    sample.blue += static_cast<float>(bytes[2]) * k;
}

inline std::uint8_t blendedByte(std::uint8_t old, float keep, float colour, float opacity) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(old) * keep + colour * opacity, 0.0f, 255.0f));
}

// The two frames the chase shows now, when the ghost is out and either has an
// actor.
bool currentFrames(GhostFramePair& pair, const GhostFrame*& a, const GhostFrame*& b) {
    if (!ghostChase.active || !ghostChase.asset) return false;
    const GhostAsset& asset = *ghostChase.asset;
    if (asset.frames.empty()) return false;
    pair = ghostFramePair(ghostChase.elapsed, asset.frameRate, asset.firstActorFrame, asset.actorEndFrame);
    const std::size_t last = asset.frames.size() - 1;
    pair.first = std::min(pair.first, last);
    pair.second = std::min(pair.second, last);
    a = &asset.frames[pair.first];
    b = &asset.frames[pair.second];
    return a->hasActor() || b->hasActor();
}

}  // namespace

GhostFramePair ghostFramePair(double time, double frameRate, std::size_t firstActorFrame, std::size_t actorEndFrame) {
    const double last = actorEndFrame > 0 ? static_cast<double>(actorEndFrame - 1) : 0.0;
    const double loopStart = std::min(last, static_cast<double>(firstActorFrame) + 16.0);
    const double loopEnd = std::min(last, static_cast<double>(firstActorFrame) + 64.0);
    double f = std::max(0.0, time * frameRate);
    if (!(f <= loopEnd)) {  // also a time that is not a number
        const double span = loopEnd - loopStart;
        if (span > 0.0) {
            const double m = std::fmod(f - loopEnd, 2.0 * span);
            const double r = m <= span ? m : 2.0 * span - m;
            f = loopEnd - r;
        } else {
            f = loopEnd;
        }
        if (!(f >= 0.0)) f = loopEnd;
    }
    GhostFramePair pair;
    pair.first = static_cast<std::size_t>(f);
    pair.second = std::min(pair.first + 1, static_cast<std::size_t>(last));
    pair.blend = static_cast<float>(f - static_cast<double>(pair.first));
    return pair;
}

float ghostDistanceFalloff(float distance) { return 1.0f / (0.002f * distance * distance + 1.0f); }

const GhostBillboard& buildGhostBillboard() {
    BillboardStore& billboard = store();
    std::uint32_t* words = billboard.block.data();
    words[0] = 0;
    GhostFramePair pair;
    const GhostFrame* a = nullptr;
    const GhostFrame* b = nullptr;
    if (!ghostChase.active || !ghostChase.asset) {
        // The next activation copies both frames again.
        billboard.frameA = CopiedFrame{};
        billboard.frameB = CopiedFrame{};
        return billboard.block;
    }
    if (!currentFrames(pair, a, b)) return billboard.block;
    const std::uint64_t load = ghostChase.asset->loadId;
    const CopiedFrame wantA{load, pair.first};
    const CopiedFrame wantB{load, pair.second};
    if (!(billboard.frameA == wantA)) {
        copyGhostFrameWords(*a, words + ghostBillboardFrameAOffset);
        billboard.frameA = wantA;
    }
    if (!(billboard.frameB == wantB)) {
        copyGhostFrameWords(*b, words + ghostBillboardFrameBOffset);
        billboard.frameB = wantB;
    }
    words[0] = 1;
    words[1] = ghostSpriteSide;
    words[2] = ghostSpriteSide;
    words[3] = floatWord(ghostChase.ghostX);
    words[4] = floatWord(ghostChase.ghostY);
    words[5] = floatWord(ghostFade(ghostChase.elapsed, ghostChase.asset->actorStartTime));
    words[6] = floatWord(raycastSettings.visualScale * ghostHeightScale);
    words[7] = floatWord(pair.blend);
    return billboard.block;
}

void drawGhostBillboard(const BasementGrid* grid, const RaycastPlayer& player, std::uint8_t* pixels, std::size_t pitch,
                        int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0 || grid == nullptr) return;
    GhostFramePair pair;
    const GhostFrame* a = nullptr;
    const GhostFrame* b = nullptr;
    if (!currentFrames(pair, a, b)) return;

    const float rx = ghostChase.ghostX - player.x;
    const float ry = ghostChase.ghostY - player.y;
    const float cosA = std::cos(player.angle);
    const float sinA = std::sin(player.angle);
    const float depth = rx * cosA + ry * sinA;
    const float side = -rx * sinA + ry * cosA;
    if (!(depth > nearestGhostDepth)) return;

    const float halfTan = std::tan(effectiveFov(player.fov, raycastSettings.fovMul) / 2.0f);
    const float fx = static_cast<float>(width) / 2.0f / halfTan;
    const float fy = static_cast<float>(height) / 2.0f / halfTan;
    const float scale = raycastSettings.visualScale;
    const float size = fy * scale * ghostHeightScale / depth;
    if (!(size > 0.0f)) return;
    const float left = static_cast<float>(width) / 2.0f + side * fx / depth - size / 2.0f;
    const float top = static_cast<float>(height) / 2.0f + fy * scale / depth - size * ghostFootRow / 256.0f;
    const float opacity = ghostFade(ghostChase.elapsed, ghostChase.asset->actorStartTime) *
                          ghostDistanceFalloff(std::sqrt(rx * rx + ry * ry));

    // A sprite far off screen, or one whose place is not a number, gives a
    // bound beyond any int: the casts saturate before the bounds are clamped.
    const float w = static_cast<float>(width);
    const int firstColumn = std::clamp(saturatingCast<int>(std::floor(left)), 0, width);
    const int endColumn = std::clamp(saturatingCast<int>(std::ceil(left + size)), 0, width);
    const int firstRow = std::clamp(saturatingCast<int>(std::floor(top)), 0, height);
    const int endRow = std::clamp(saturatingCast<int>(std::ceil(top + size)), 0, height);
    const float weightA = 1.0f - pair.blend;
    const float weightB = pair.blend;
    const std::uint8_t* texelsA = spriteTexels(*a);
    const std::uint8_t* texelsB = spriteTexels(*b);

    // The texel column of every picture column the sprite shows in (-1 where
    // a wall stands nearer), then the picture is blended row by row.
    const int columns = std::max(0, endColumn - firstColumn);
    std::vector<int> columnTexels(static_cast<std::size_t>(columns), -1);
    for (int c = 0; c < columns; ++c) {
        const int i = firstColumn + c;
        const float camX = (2.0f * (static_cast<float>(i) + 0.5f) / w - 1.0f) * halfTan;
        const float rayAngle = player.angle + std::atan(camX);
        const RayHit hit = castRay(*grid, player.x, player.y, std::cos(rayAngle), std::sin(rayAngle));
        if (hit.hitWall && !(depth < hit.distance / std::sqrt(camX * camX + 1.0f))) continue;
        columnTexels[static_cast<std::size_t>(c)] =
            std::clamp(saturatingCast<int>((static_cast<float>(i) + 0.5f - left) / size * 256.0f), 0, 255);
    }
    for (int j = firstRow; j < endRow; ++j) {
        const std::size_t texelRow = static_cast<std::size_t>(
            std::clamp(saturatingCast<int>((static_cast<float>(j) + 0.5f - top) / size * 256.0f), 0, 255)) * 256;
        std::uint8_t* row = pixels + static_cast<std::size_t>(j) * pitch;
        for (int c = 0; c < columns; ++c) {
            const int u = columnTexels[static_cast<std::size_t>(c)];
            if (u < 0) continue;
            const std::size_t texel = texelRow + static_cast<std::size_t>(u);
            GhostSample sample;
            accumulateGhostSample(texelsA, texel, weightA, sample);
            accumulateGhostSample(texelsB, texel, weightB, sample);
            if (sample.coverage <= 0.0f) continue;  // a clear texel leaves the pixel as it is
            std::uint8_t* pixel = row + static_cast<std::size_t>(firstColumn + c) * 4;
            const float keep = 1.0f - opacity * sample.coverage;
            // Byte order B, G, R.
            pixel[0] = blendedByte(pixel[0], keep, sample.blue, opacity);
            pixel[1] = blendedByte(pixel[1], keep, sample.green, opacity);
            pixel[2] = blendedByte(pixel[2], keep, sample.red, opacity);
        }
    }
}

}  // namespace tavrin
