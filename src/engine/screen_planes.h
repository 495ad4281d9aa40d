#pragma once
// The game's 640 x 480 screen as the engine keeps it: an index plane and the
// same picture as RGB24, of which rows 80 to 399 are the band a video plays
// in and the back end presents. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrin {

inline constexpr std::size_t screenWidth = 640;
inline constexpr std::size_t screenIndexBytes = screenWidth * 480;       // 307,200
inline constexpr std::size_t screenRgbBytes = screenIndexBytes * 3;      // 921,600
inline constexpr std::size_t bandIndexBytes = screenWidth * 320;         // 204,800
inline constexpr std::size_t bandIndexOffset = screenWidth * 80;         // row 80 of the index plane
inline constexpr std::size_t bandRgbOffset = bandIndexOffset * 3;        // row 80 of the RGB picture

// The index picture through the palette into `rgb` (resized to fit).
void convertScreenToRgb(std::span<const std::uint8_t> indices, const std::array<std::uint8_t, 768>& palette,
                        std::vector<std::uint8_t>& rgb);

}  // namespace tavrin
