#pragma once
// Loads an MTX file into the megatexture cache: all tiles inflated in
// parallel straight into one contiguous allocation, each reduced to the
// resident height by keeping the most opaque source pixel of its block.
// Progress goes to standard output, every "ERROR: " line to standard error; a
// failed load leaves the cache as it was.

#include <cstdint>
#include <string>
#include <thread>

namespace tavrin {

// The largest resident cache a load makes. The whole maze strip at the
// highest resident height, 1024, stays below it; a small file whose offsets
// all name one record cannot ask for more.
inline constexpr std::uint64_t mtxResidentCacheCeiling = std::uint64_t{6} << 30;
// Full-size tile buffers allowed at once, one per worker.
inline constexpr std::uint64_t mtxWorkerBufferBudget = std::uint64_t{512} << 20;

// 256, or raycastMegatextureResidentHeight when it is a number (as an
// integer, clamped to 128..1024); never above the source tile height.
std::int32_t mtxResidentHeight(std::uint32_t sourceHeight);
// max(1, round(width * residentHeight / height)), half away from zero.
std::int32_t mtxResidentWidth(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::int32_t residentHeight);
// One per hardware thread, per tile and per 512 MiB of full-size tile
// buffers, at least one.
unsigned mtxWorkerCount(unsigned hardwareThreads, std::uint64_t sourceBytesPerTile, std::uint64_t tileCount);

// Reduces one source tile to the resident size: for each resident pixel the
// first pixel of greatest alpha in its block of source pixels, row by row.
void reduceMtxTileByAlpha(const std::uint8_t* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                          std::uint8_t* resident, std::int32_t residentWidth, std::int32_t residentHeight);

// Fills the megatexture cache from the file; workers are capped by the given
// hardware thread count.
bool loadMtxMegatexture(const std::string& path, unsigned hardwareThreads = std::thread::hardware_concurrency());

}  // namespace tavrin
