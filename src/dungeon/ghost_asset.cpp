#include "dungeon/ghost_asset.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "video/vdx_archive.h"
#include "video/vdx_decode.h"

namespace tavrin {

namespace {

// How far the steadying of bottom and height reaches on either side.
constexpr std::size_t ghostAverageReach = 3;
// Where the sprite stands: centred on column 128, its bottom on row 248, its
// height over 224 rows.
constexpr float ghostCentreColumn = 128.0f;
constexpr float ghostBottomRow = 248.0f;
constexpr float ghostSpriteRows = 224.0f;

std::atomic<std::uint64_t> nextGhostLoadId{1};

// The largest region of one frame, as found by the first pass. Its pixels are
// found again from its seed when the sprite is made, so that a long clip never
// holds the pixel lists of all its frames at once.
struct GhostRegion {
    GhostPart part;
    std::size_t seed = 0;
    std::size_t size = 0;
    bool kept = false;
};

// Floods the eight-connected region of pixels that differ from the plate,
// starting at `seed`, first in, first out. `visited` marks what it took;
// `queue` receives the region in discovery order.
void floodRegion(std::span<const std::uint8_t> plane, std::span<const std::uint8_t> plate, int width, int height,
                 std::size_t seed, std::vector<std::uint8_t>& visited, std::vector<std::size_t>& queue) {
    queue.clear();
    visited[seed] = 1;
    queue.push_back(seed);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t at = queue[head];
        const int x = static_cast<int>(at % static_cast<std::size_t>(width));
        const int y = static_cast<int>(at / static_cast<std::size_t>(width));
        const int top = std::max(0, y - 1);
        const int bottom = std::min(height - 1, y + 1);
        const int left = std::max(0, x - 1);
        const int right = std::min(width - 1, x + 1);
        for (int row = top; row <= bottom; ++row) {
            const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
            for (int column = left; column <= right; ++column) {
                const std::size_t index = rowStart + static_cast<std::size_t>(column);
                if (visited[index] == 0 && plane[index] != plate[index]) {
                    visited[index] = 1;
                    queue.push_back(index);
                }
            }
        }
    }
}

// The bounds of the pixels `queue` holds.
GhostPart boundsOf(const std::vector<std::size_t>& queue, int width, int height) {
    GhostPart part;
    part.minX = width;
    part.minY = height;
    for (const std::size_t index : queue) {
        const auto x = static_cast<std::int32_t>(index % static_cast<std::size_t>(width));
        const auto y = static_cast<std::int32_t>(index / static_cast<std::size_t>(width));
        part.minX = std::min(part.minX, x);
        part.minY = std::min(part.minY, y);
        part.maxX = std::max(part.maxX, x);
        part.maxY = std::max(part.maxY, y);
    }
    return part;
}

// The first index from `index` on where the plane differs from the plate (or
// `count`). Runs of equal pixels, most of a frame, are passed eight at a time.
std::size_t nextDifference(const std::uint8_t* plane, const std::uint8_t* plate, std::size_t index, std::size_t count) {
    while (index + 8 <= count) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, plane + index, 8);
        std::memcpy(&b, plate + index, 8);
        if (a != b) break;
        index += 8;
    }
    while (index < count && plane[index] == plate[index]) ++index;
    return index;
}

// The frame's best region: the largest, the first seeded among equals. Its
// bounds are taken from the flood that found it.
GhostRegion findLargestRegion(std::span<const std::uint8_t> plane, std::span<const std::uint8_t> plate, int width,
                              int height, std::vector<std::uint8_t>& visited, std::vector<std::size_t>& queue) {
    std::fill(visited.begin(), visited.end(), std::uint8_t{0});
    GhostRegion best;
    const std::size_t count = plane.size();
    for (std::size_t index = nextDifference(plane.data(), plate.data(), 0, count); index < count;
         index = nextDifference(plane.data(), plate.data(), index + 1, count)) {
        if (visited[index] != 0) continue;
        floodRegion(plane, plate, width, height, index, visited, queue);
        if (queue.size() > best.size) {
            best.size = queue.size();
            best.seed = index;
            best.part = boundsOf(queue, width, height);
        }
    }
    if (best.size < ghostMinimumRegionPixels) return GhostRegion{};
    best.kept = true;
    return best;
}

std::uint8_t roundedByte(float value) {
    // Rounded half away from zero, then kept to a byte. The fraction of a
    // value below 255 is exact in a float, so this rounds as std::round does
    // without its library call.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    auto whole = static_cast<int>(value);
    if (value - static_cast<float>(whole) >= 0.5f) ++whole;
    return static_cast<std::uint8_t>(whole);
}

// Where one sprite row or column samples the source: the first of its two
// source lines, the weight of the second, and whether the pair lies wholly
// outside the region's bounds (then it holds no marked pixel).
struct SourceLine {
    float first = 0.0f;
    float fraction = 0.0f;
    bool outside = true;
};

std::array<SourceLine, ghostSpriteSide> sourceLines(float origin, float spriteCentre, float scale, std::int32_t low,
                                                    std::int32_t high) {
    std::array<SourceLine, ghostSpriteSide> lines;
    for (int k = 0; k < ghostSpriteSide; ++k) {
        const float source = origin + (static_cast<float>(k) + 0.5f - spriteCentre) / scale - 0.5f;
        SourceLine& line = lines[static_cast<std::size_t>(k)];
        line.first = std::floor(source);
        line.fraction = source - line.first;
        line.outside = line.first + 1.0f < static_cast<float>(low) || line.first > static_cast<float>(high);
    }
    return lines;
}

// Resamples the marked pixels of one RGB frame into a sprite.
void resampleSprite(std::span<const std::uint8_t> rgb, const std::vector<std::uint8_t>& mask, int width, int height,
                    const GhostPart& bounds, float centreX, float bottom, float spriteHeight,
                    std::vector<std::uint8_t>& out) {
    const float scale = ghostSpriteRows / spriteHeight;
    const auto rows = sourceLines(bottom, ghostBottomRow, scale, bounds.minY, bounds.maxY);
    const auto columns = sourceLines(centreX, ghostCentreColumn, scale, bounds.minX, bounds.maxX);
    for (int v = 0; v < ghostSpriteSide; ++v) {
        const SourceLine& row = rows[static_cast<std::size_t>(v)];
        if (row.outside) continue;
        const float y0f = row.first;
        const float fy = row.fraction;
        for (int u = 0; u < ghostSpriteSide; ++u) {
            const SourceLine& column = columns[static_cast<std::size_t>(u)];
            if (column.outside) continue;
            const float x0f = column.first;
            const float fx = column.fraction;
            float weightSum = 0.0f;
            float red = 0.0f;
            float green = 0.0f;
            float blue = 0.0f;
            for (int dy = 0; dy < 2; ++dy) {
                const float y = y0f + static_cast<float>(dy);
                if (y < 0.0f || y >= static_cast<float>(height)) continue;
                for (int dx = 0; dx < 2; ++dx) {
                    const float x = x0f + static_cast<float>(dx);
                    if (x < 0.0f || x >= static_cast<float>(width)) continue;
                    const std::size_t index =
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
                    if (mask[index] == 0) continue;
                    const float weight = (dx == 1 ? fx : 1.0f - fx) * (dy == 1 ? fy : 1.0f - fy);
                    weightSum += weight;
                    red += weight * static_cast<float>(rgb[index * 3]);
                    green += weight * static_cast<float>(rgb[index * 3 + 1]);
                    blue += weight * static_cast<float>(rgb[index * 3 + 2]);
                }
            }
            if (weightSum <= 0.0f) continue;
            std::uint8_t* texel = out.data() + (static_cast<std::size_t>(v) * ghostSpriteSide + u) * 4;
            texel[0] = roundedByte(red / weightSum);
            texel[1] = roundedByte(green / weightSum);
            texel[2] = roundedByte(blue / weightSum);
            texel[3] = roundedByte(weightSum * 255.0f);
        }
    }
}

}  // namespace

std::vector<GhostFrame> extractGhostFrames(const VdxVideo& video) {
    const int width = video.width;
    const int height = video.height;
    if (width < 1 || height < 1 || video.indexFrames.empty() || video.indexFrames.size() != video.rgbFrames.size()) {
        throw std::runtime_error(ghostInvalidFramesMessage);
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto planeOf = [](const VdxBuffer& buffer) {
        return buffer ? std::span<const std::uint8_t>(*buffer) : std::span<const std::uint8_t>();
    };
    const std::span<const std::uint8_t> plate = planeOf(video.indexFrames[0]);
    if (plate.size() != pixelCount) throw std::runtime_error(ghostInvalidPlateMessage);

    const std::size_t frameCount = video.indexFrames.size();
    std::vector<std::uint8_t> visited(pixelCount, 0);
    std::vector<std::size_t> queue;
    std::vector<GhostRegion> regions(frameCount);
    std::size_t keptCount = 0;
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const std::span<const std::uint8_t> plane = planeOf(video.indexFrames[frame]);
        const std::span<const std::uint8_t> rgb = planeOf(video.rgbFrames[frame]);
        if (plane.size() != pixelCount || rgb.size() != pixelCount * 3) {
            throw std::runtime_error(ghostInvalidFrameSizeMessage);
        }
        regions[frame] = findLargestRegion(plane, plate, width, height, visited, queue);
        if (regions[frame].kept) ++keptCount;
    }
    if (keptCount > ghostSpriteBytesLimit / ghostSpriteBytes) throw std::runtime_error(ghostTooManyFramesMessage);

    std::vector<GhostFrame> frames(frameCount);
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        if (!regions[frame].kept) continue;
        float centreSum = 0.0f;
        float bottomSum = 0.0f;
        float heightSum = 0.0f;
        float samples = 0.0f;
        const std::size_t first = frame >= ghostAverageReach ? frame - ghostAverageReach : 0;
        const std::size_t last = std::min(frameCount - 1, frame + ghostAverageReach);
        for (std::size_t k = first; k <= last; ++k) {
            if (!regions[k].kept) continue;
            const GhostPart& part = regions[k].part;
            centreSum += static_cast<float>(part.minX + part.maxX + 1) / 2.0f;
            bottomSum += static_cast<float>(part.maxY + 1);
            heightSum += static_cast<float>(part.maxY - part.minY + 1);
            samples += 1.0f;
        }
        // Only this frame's region is sampled, not other regions beside it.
        std::fill(visited.begin(), visited.end(), std::uint8_t{0});
        floodRegion(planeOf(video.indexFrames[frame]), plate, width, height, regions[frame].seed, visited, queue);
        GhostFrame& out = frames[frame];
        out.width = ghostSpriteSide;
        out.height = ghostSpriteSide;
        out.rgba.assign(ghostSpriteBytes, 0);
        resampleSprite(planeOf(video.rgbFrames[frame]), visited, width, height, regions[frame].part,
                       centreSum / samples,
                       bottomSum / samples, heightSum / samples, out.rgba);
    }
    return frames;
}

GhostAsset buildGhostAsset(const VdxVideo& video) {
    GhostAsset asset;
    if (video.fps != 0) asset.frameRate = static_cast<double>(video.fps);
    asset.audio = std::make_shared<std::vector<std::uint8_t>>(video.pcm);
    asset.frames = extractGhostFrames(video);
    bool found = false;
    for (std::size_t index = 0; index < asset.frames.size(); ++index) {
        if (!asset.frames[index].hasActor()) continue;
        if (!found) asset.firstActorFrame = index;
        asset.actorEndFrame = index + 1;
        found = true;
    }
    if (!found) throw std::runtime_error(ghostNoActorMessage);
    asset.actorStartTime = static_cast<double>(asset.firstActorFrame) / asset.frameRate;
    asset.loadId = nextGhostLoadId.fetch_add(1);
    return asset;
}

GhostAsset loadGhostAsset() {
    Result<VdxVideo> loaded = loadVdxFromArchive("MC", "m_ghostb");
    if (!loaded) throw std::runtime_error(loaded.error());
    VdxVideo video = std::move(loaded).value();
    if (!video.decoded) decodeVdxFrames(video);
    return buildGhostAsset(video);
}

}  // namespace tavrin
