// Checks a capture of the game window's dungeon view against poses, for the
// black-box tests of the dungeon:
//
//   check_raycast_picture PICTURE FALLOFF POSE...
//
//   PICTURE  a 24-bit BMP of the client area (the driver's capture)
//   FALLOFF  the darkening toward the corners the game was configured with
//   POSE     X,Y,ANGLE: a position in cells and a view angle in radians
//
// Prints one line per pose: "X,Y,ANGLE fits fps=N columns=C" when every
// column's wall, ceiling and floor sit where the ray caster projects them
// from that pose and the frame-rate text shows a number, else
// "X,Y,ANGLE differs: " and the first difference. Exit code 0 when the
// picture could be read, 1 otherwise. The view is drawn with the game's
// other defaults: 90 degrees, wall scale 3, the light's range 6 cells, one
// sample per pixel.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/angles.h"
#include "dungeon/basement_map.h"
#include "win32/raycast_picture.h"

using namespace tavrin;
using tavrin::testing::PixelRgb;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<PixelRgb> pixels;  // top row first

    PixelRgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {};
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

std::uint32_t readLe(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    if (at + size > bytes.size()) throw std::runtime_error("the picture is truncated");
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

Picture readBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') throw std::runtime_error(path + " is no BMP file");
    const std::uint32_t offset = readLe(bytes, 10, 4);
    const auto width = static_cast<std::int32_t>(readLe(bytes, 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(readLe(bytes, 22, 4));
    if (readLe(bytes, 28, 2) != 24 || readLe(bytes, 30, 4) != 0) throw std::runtime_error(path + " is not 24-bit RGB");
    if (width <= 0 || width > 8192 || rawHeight == 0 || rawHeight > 8192 || rawHeight < -8192) {
        throw std::runtime_error(path + " has an unlikely size");
    }
    const bool bottomUp = rawHeight > 0;
    Picture picture;
    picture.width = width;
    picture.height = bottomUp ? rawHeight : -rawHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (offset + stride * picture.height > bytes.size()) throw std::runtime_error(path + " is truncated");
    picture.pixels.resize(static_cast<std::size_t>(width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t row = offset + stride * (bottomUp ? picture.height - 1 - y : y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &bytes[row + static_cast<std::size_t>(x) * 3];
            picture.pixels[static_cast<std::size_t>(y) * width + x] = PixelRgb{p[2], p[1], p[0]};
        }
    }
    return picture;
}

// The number the frame-rate text shows, or -1 when it shows none: its box
// holds white exactly where the digits of that number are lit.
int shownFps(const Picture& picture, RaycastConstants c) {
    const testing::FpsText text = testing::fpsTextOf(c);
    for (int fps = 0; fps <= 999; ++fps) {
        c.measuredFPS = static_cast<std::uint32_t>(fps);
        bool same = true;
        for (int y = text.startY; same && y < text.startY + 5 * text.scale; ++y) {
            for (int x = text.startX; same && x < std::min(picture.width, text.startX + 7 * 4 * text.scale); ++x) {
                const PixelRgb p = picture.at(x, y);
                const bool white = p.r == 255 && p.g == 255 && p.b == 255;
                same = white == testing::fpsPixelLit(c, x, y);
            }
        }
        if (same) return fps;
    }
    return -1;
}

std::string checkPose(const Picture& picture, float falloff, const std::string& pose) {
    std::istringstream fields(pose);
    float x = 0.0f, y = 0.0f, angle = 0.0f;
    char comma1 = 0, comma2 = 0;
    if (!(fields >> x >> comma1 >> y >> comma2 >> angle) || comma1 != ',' || comma2 != ',') {
        throw std::runtime_error("a pose is X,Y,ANGLE, not " + pose);
    }
    RaycastConstants c;
    c.playerX = x;
    c.playerY = y;
    c.playerAngle = angle;
    c.playerFOV = degreesToRadians(90.0f);
    c.screenWidth = static_cast<std::uint32_t>(picture.width);
    c.screenHeight = static_cast<std::uint32_t>(picture.height);
    c.mapWidth = basementMapWidth;
    c.mapHeight = basementMapHeight;
    c.visualScale = 3.0f;
    c.torchRange = 6.0f;
    c.falloffMul = falloff;
    c.fovMul = 1.0f;
    c.supersample = 1;
    c.wallHeightUnits = 1.0f;
    const int fps = shownFps(picture, c);
    if (fps < 0) return pose + " differs: the frame-rate text shows no number";
    c.measuredFPS = static_cast<std::uint32_t>(fps);
    const auto reader = [&picture](int px, int py) { return picture.at(px, py); };
    const testing::PictureFindings findings = testing::checkRaycastPicture(reader, basementMap, c, 7.0f);
    if (!findings.failures.empty()) return pose + " differs: " + findings.failures.front();
    if (findings.columnsChecked < 100) {
        return pose + " differs: only " + std::to_string(findings.columnsChecked) + " columns show a near wall";
    }
    // Stone and floor share their mean shade, so a wall's lowest rows can
    // match the floor by chance, the more so in the dark a few cells away
    // (in views along a wall about half of them do); drawn as floor they
    // would all match.
    if (findings.wallBottomsSeen * 4 < findings.wallBottomsChecked) {
        return pose + " differs: " + std::to_string(findings.wallBottomsChecked - findings.wallBottomsSeen) + " of " +
               std::to_string(findings.wallBottomsChecked) + " walls end in the floor's shade";
    }
    return pose + " fits fps=" + std::to_string(fps) + " columns=" + std::to_string(findings.columnsChecked);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: check_raycast_picture PICTURE FALLOFF X,Y,ANGLE...\n");
        return 2;
    }
    try {
        const Picture picture = readBmp(argv[1]);
        const float falloff = std::stof(argv[2]);
        for (int i = 3; i < argc; ++i) std::printf("%s\n", checkPose(picture, falloff, argv[i]).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "check_raycast_picture: %s\n", error.what());
        return 1;
    }
}
