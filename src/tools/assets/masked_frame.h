#pragma once
// One decoded VDX frame as RGBA with the actor opaque: the support starts
// from how the frame's chunk is coded (a full bitmap is all actor, a delta is
// actor exactly where it writes, anything else is background), painted edits
// override it, and the background is transparent or a solid colour.

#include <cstdint>
#include <span>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

// Background modes: 0 transparent (keeps the frame's colours), 1 magenta,
// 2 blue, 3 green; other values clamp to the nearer end.
inline constexpr int maskBackgroundTransparent = 0;

// `video` decoded; `chunk` the chunk that produced the frame; `edits` the
// frame's edits plane (ignored unless it has one byte per pixel). Throws the
// container's out-of-range error for a frame that is not decoded, the LZSS
// errors and "Invalid delta while extracting alpha".
std::vector<std::uint8_t> composeMaskedFrame(const VdxVideo& video, std::size_t frame, const VdxChunk& chunk,
                                             bool alphaMode, int backgroundMode,
                                             std::span<const std::uint8_t> edits);

}  // namespace tavrin
