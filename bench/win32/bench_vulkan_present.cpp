// Presents per second of a changing 640 x 320 frame through the Vulkan back
// end, and the processor time of one present (row comparison, row copies,
// recording, submission and presentation, including any wait for a free
// frame slot). Run under Wine: bench_vulkan_present.exe [presents] [width height]

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_entry.h"
#include "render/vulkan/win32/vulkan_functions.h"

#include "bench_window.h"

using namespace tavrin;

namespace {

struct Figures {
    double presentsPerSecond;
    double cpuMicroseconds;
    double wallMicroseconds;
};

// changedRows rows of the picture change before every present (a band that
// moves down the picture), the rest stays.
Figures run(const PresentTarget& host, int presents, int changedRows) {
    std::vector<std::uint8_t> picture(640 * 320 * 3);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 13);
    for (int i = 0; i < 10; ++i) renderVulkanFrame(host, picture);  // warm up both slots
    vkDeviceWaitIdle(vkCtx.device);

    const double cpuStart = bench::threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < presents; ++n) {
        for (int r = 0; r < changedRows; ++r) {
            const int row = (n * changedRows + r) % 320;
            std::uint8_t* p = &picture[static_cast<std::size_t>(row) * 1920];
            for (int i = 0; i < 1920; i += 7) p[i] = static_cast<std::uint8_t>(p[i] + 1);
        }
        renderVulkanFrame(host, picture);
        bench::pumpMessages();
    }
    vkDeviceWaitIdle(vkCtx.device);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = bench::threadCpuSeconds() - cpuStart;
    return Figures{presents / wall, cpu / presents * 1e6, wall / presents * 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    const int presents = argc > 1 ? std::atoi(argv[1]) : 600;
    const int clientWidth = argc > 3 ? std::atoi(argv[2]) : 640;
    const int clientHeight = argc > 3 ? std::atoi(argv[3]) : 320;
    HWND window = bench::openBenchWindow(L"tavrinVulkanBenchClass", L"tavrin Vulkan bench", clientWidth, clientHeight);
    RECT client{};
    GetClientRect(window, &client);
    const PresentTarget host{window, client.right, client.bottom, false};
    try {
        initVulkanRenderer(host);
        std::printf("window %ldx%ld, swap chain %ux%u, %zu images, FIFO\n", client.right, client.bottom,
                    vkCtx.swapchain.extent.width, vkCtx.swapchain.extent.height, vkCtx.swapchain.images.size());
        for (const int rows : {320, 32, 0}) {
            const Figures f = run(host, presents, rows);
            std::printf("%3d changed rows per frame: %7.1f presents/s, CPU %8.1f us per present, wall %8.1f us\n",
                        rows, f.presentsPerSecond, f.cpuMicroseconds, f.wallMicroseconds);
        }
        shutdownVulkanRenderer();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERROR: %s\n", error.what());
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
