#pragma once
// The ghost the dungeon benches draw: a 640 x 320 clip whose frames hold a
// plain room and, from the second frame on, a 60 x 150 figure walking
// across it, as decoded frames.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/vdx.h"

inline tavrin::VdxVideo benchGhostClip(int frames) {
    tavrin::VdxVideo video;
    video.width = 640;
    video.height = 320;
    video.fps = 15;
    video.decoded = true;
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<std::uint8_t> plane(640 * 320, 1);
        if (frame > 0) {
            for (int y = 120; y < 270; ++y) {
                for (int x = 100 + frame * 3; x < 160 + frame * 3; ++x) plane[y * 640 + x] = 200;
            }
        }
        std::vector<std::uint8_t> rgb(plane.size() * 3);
        for (std::size_t i = 0; i < plane.size(); ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = plane[i];
        video.indexFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(plane)));
        video.rgbFrames.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgb)));
    }
    return video;
}
