#pragma once
// The driver's captures of the game window (24-bit BMP files) for the dungeon
// checks, and pictures written back in the same form to look at a failure.

#include <string>
#include <vector>

#include "win32/raycast_picture.h"

namespace tavrin::testing {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<PixelRgb> pixels;  // top row first

    // Black outside the picture.
    PixelRgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// Throws std::runtime_error for a missing, truncated or other kind of file.
Picture readBmp(const std::string& path);
// A top-down 24-bit BMP; throws std::runtime_error when it cannot be written.
void writeBmp(const std::string& path, const Picture& picture);

}  // namespace tavrin::testing
