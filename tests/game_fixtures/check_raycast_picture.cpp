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
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "core/angles.h"
#include "dungeon/basement_map.h"
#include "win32/raycast_picture.h"

using namespace tavrin;
using tavrin::testing::Picture;
using tavrin::testing::PixelRgb;
using tavrin::testing::readBmp;

namespace {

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
