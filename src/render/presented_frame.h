#pragma once
// The picture the engine hands to a back end every frame: the 640 x 320 band
// of the game screen (rows 80 to 399) in RGB24, or an empty view when there is
// nothing to draw. The bytes belong to the engine and stay valid only until the
// next frame is chosen, so a back end copies what it needs at once.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin {

inline constexpr std::int32_t presentedFrameWidth = 640;
inline constexpr std::int32_t presentedFrameHeight = 320;
inline constexpr std::size_t presentedFrameRowBytes = 640 * 3;           // 1,920
inline constexpr std::size_t presentedFrameBytes = 640 * 320 * 3;        // 614,400

using PresentedFrame = std::span<const std::uint8_t>;

}  // namespace tavrin
