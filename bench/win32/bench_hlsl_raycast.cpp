// The dungeon program as the Direct3D 11 back end binds it, compiled to
// SPIR-V, beside the Vulkan back end's build of it, on the same scene and the
// same Vulkan device (Mesa's CPU device under Wine): frames per second of
// each, a frame being one run of the program over the whole picture,
// submitted and waited for. Run under Wine:
//   bench_hlsl_raycast.exe [frames] [samples]
// Sizes 640 x 320 and 1280 x 640; defaults 60 frames, 4 samples.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "win32/spirv/compute_harness.h"
#include "win32/spirv/raycast_programs.h"

using namespace tavrin;

namespace {

double framesPerSecond(testing::RaycastProgram& program, int frames) {
    program.draw();  // warm up: the program's first run
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) program.draw();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const auto samples = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 4);
    try {
        const testing::VulkanComputeDevice device;
        const std::uint32_t sizes[][2] = {{640, 320}, {1280, 640}};
        for (const auto& size : sizes) {
            testing::RaycastScene scene = testing::startPoseScene(size[0], size[1], samples);
            testing::putGhostAhead(scene, 6.0f);
            const auto vulkanProgram = testing::makeVulkanRaycastProgram(scene);
            const auto hlslProgram = testing::makeHlslRaycastProgram(scene);
            const double vulkan = framesPerSecond(*vulkanProgram, frames);
            const double hlsl = framesPerSecond(*hlslProgram, frames);
            std::printf("%4ux%-4u %u samples: Direct3D 11 build %7.1f frames/s, Vulkan build %7.1f frames/s "
                        "(ratio %.2f)\n",
                        size[0], size[1], samples, hlsl, vulkan, hlsl / vulkan);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERROR: %s\n", error.what());
        return 1;
    }
    return 0;
}
