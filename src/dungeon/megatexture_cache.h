#pragma once
// The one process-wide cache of resident megatexture tiles, the flag that says
// it holds a complete megatexture, and the lookup of a texel by wall face.
// Only the MTX loader fills it; until a load succeeds the cache is empty and
// every lookup gives 0, so the walls are shaded procedurally.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "dungeon/map_edges.h"

namespace tavrin {

// Leaves new bytes uninitialised: the loader writes every byte of the cache
// before it is installed, and clearing gigabytes first would cost as much as
// inflating them.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using MegatextureBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

struct MegatextureCache {
    // Size of one tile as it sits in the cache.
    std::int32_t residentWidth = 0;
    std::int32_t residentHeight = 0;
    // Size of one tile in the file.
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    // All tiles back to back, tile i at i * bytesPerTile, RGBA rows top to
    // bottom.
    MegatextureBytes bytes;
    std::uint64_t tileCount = 0;
    // residentWidth * residentHeight * 4.
    std::uint64_t bytesPerTile = 0;
};

extern MegatextureCache megatextureCache;
// The cache holds a complete megatexture.
extern bool megatextureLoaded;

// Replaces the cache with a complete megatexture and sets the flag: the
// loader's last step, taken only after every tile is in place.
void installMegatexture(MegatextureCache&& cache);
// Empties the cache and clears the flag.
void clearMegatexture();

// The first byte of resident tile index; the caller keeps index below the
// tile count.
const std::uint8_t* mtxResidentTile(std::uint64_t index);

// The texel (red in the low byte) of wall face (x, y, side) at u along the
// face and v down the wall, both 0..1; 0 for every miss.
std::uint32_t sampleMegatexture(int x, int y, int side, float u, float v);
// The same for a face already looked up; null gives 0.
std::uint32_t sampleEdgeTexel(const MapEdge* edge, float u, float v);

}  // namespace tavrin
