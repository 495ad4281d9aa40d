// The dungeon view through Vulkan under Wine, on each of its two paths side by
// side (the one the device gets by itself, which on a software device is the
// processor renderer, and the raycast program kept by raycastForceGpu):
// frames per second while the view turns (every frame drawn anew), and the
// processor time of a present in which nothing changed (the dungeon's frame
// with its settings and fog of war, drawing, recording, submission and
// presentation), with the number of uploads such presents recorded. Run under
// Wine:
//   bench_vulkan_raycast.exe [presents] [width height] [samples]

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/config.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/raycast_mode.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"
#include "render/dungeon_path.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_entry.h"
#include "render/vulkan/win32/vulkan_functions.h"

#include "bench_window.h"

using namespace tavrin;

namespace {

// The dungeon view's own state between frames.
tavrin::DungeonRuntime dungeonRun;

int uploadsRecorded = 0;
PFN_vkCmdCopyBuffer realCopyBuffer = nullptr;

// Processor time spent inside the driver's fence wait, acquire, submit and
// present calls (software presentation copies the picture to the X server
// there; a wait may spin).
double driverCpuSeconds = 0.0;
PFN_vkWaitForFences realWait = nullptr;
PFN_vkAcquireNextImageKHR realAcquire = nullptr;
PFN_vkQueueSubmit realSubmit = nullptr;
PFN_vkQueuePresentKHR realPresent = nullptr;

template <class Call>
VkResult timedDriverCall(Call&& call) {
    const double start = bench::threadCpuSeconds();
    const VkResult result = call();
    driverCpuSeconds += bench::threadCpuSeconds() - start;
    return result;
}

void hookDriverCalls() {
    realWait = vkWaitForFences;
    realAcquire = vkAcquireNextImageKHR;
    realSubmit = vkQueueSubmit;
    realPresent = vkQueuePresentKHR;
    vkWaitForFences = [](VkDevice device, std::uint32_t count, const VkFence* fences, VkBool32 all,
                         std::uint64_t timeout) {
        return timedDriverCall([&] { return realWait(device, count, fences, all, timeout); });
    };
    vkAcquireNextImageKHR = [](VkDevice device, VkSwapchainKHR swapchain, std::uint64_t timeout, VkSemaphore semaphore,
                               VkFence fence, std::uint32_t* index) {
        return timedDriverCall([&] { return realAcquire(device, swapchain, timeout, semaphore, fence, index); });
    };
    vkQueueSubmit = [](VkQueue queue, std::uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
        return timedDriverCall([&] { return realSubmit(queue, count, submits, fence); });
    };
    vkQueuePresentKHR = [](VkQueue queue, const VkPresentInfoKHR* info) {
        return timedDriverCall([&] { return realPresent(queue, info); });
    };
}

struct Figures {
    double presentsPerSecond;
    double cpuMicroseconds;
    double driverMicroseconds;
};

Figures run(const PresentTarget& host, int presents, float turnPerFrame) {
    double cpu = 0.0;
    driverCpuSeconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < presents; ++n) {
        engineState.raycast.player.angle += turnPerFrame;
        const double cpuStart = bench::threadCpuSeconds();
        renderVulkanRaycast(host, dungeonRaycastView(engineState, dungeonRun));
        cpu += bench::threadCpuSeconds() - cpuStart;
        bench::pumpMessages();  // the window's messages are not part of the present
    }
    vkDeviceWaitIdle(vkCtx.device);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return Figures{presents / wall, cpu / presents * 1e6, driverCpuSeconds / presents * 1e6};
}

}  // namespace

int main(int argc, char** argv) {
    const int presents = argc > 1 ? std::atoi(argv[1]) : 300;
    const int clientWidth = argc > 3 ? std::atoi(argv[2]) : 640;
    const int clientHeight = argc > 3 ? std::atoi(argv[3]) : 320;
    const int samples = argc > 4 ? std::atoi(argv[4]) : 4;
    HWND window = bench::openBenchWindow(L"tavrinVulkanRaycastBenchClass", L"tavrin Vulkan raycast bench", clientWidth,
                                         clientHeight);
    RECT client{};
    GetClientRect(window, &client);
    const PresentTarget host{window, client.right, client.bottom, true};
    try {
        appConfig = nlohmann::json::parse(defaultConfigText);
        appConfig["raycastSupersample"] = samples;
        engineState.clientWidth = client.right;
        engineState.clientHeight = client.bottom;
        enterRaycastMode(engineState, dungeonRun);
        initVulkanRenderer(host);
        realCopyBuffer = vkCmdCopyBuffer;
        hookDriverCalls();
        vkCmdCopyBuffer = [](VkCommandBuffer cmd, VkBuffer source, VkBuffer destination, std::uint32_t count,
                             const VkBufferCopy* regions) {
            ++uploadsRecorded;
            realCopyBuffer(cmd, source, destination, count, regions);
        };
        std::printf("window %ldx%ld, swap chain %ux%u, %u samples per pixel\n", client.right, client.bottom,
                    vkCtx.swapchain.extent.width, vkCtx.swapchain.extent.height,
                    dungeonRaycastView(engineState, dungeonRun).constants.supersample);
        for (const bool forceGpu : {false, true}) {
            appConfig["raycastForceGpu"] = forceGpu;
            const DungeonPathChoice path = chooseDungeonDrawPath(vkCtx.dungeonDevice,
                                                                 vkCtx.raycast.pipeline != VK_NULL_HANDLE, forceGpu);
            std::printf("raycastForceGpu %s: %s\n", forceGpu ? "true" : "false", path.logLine.c_str());
            run(host, 10, 0.0f);  // warm up: buffers made, both frame slots used
            const Figures turning = run(host, presents, 0.01f);
            std::printf("  turning view: %7.1f frames/s, CPU %8.1f us per present (%.1f us in the driver's calls)\n",
                        turning.presentsPerSecond, turning.cpuMicroseconds, turning.driverMicroseconds);
            run(host, 4, 0.0f);  // the fog of war settles on the last view
            uploadsRecorded = 0;
            const Figures still = run(host, presents, 0.0f);
            std::printf(
                "  nothing changed: %7.1f frames/s, CPU %8.1f us per present (%.1f us in the driver's calls), "
                "%d uploads recorded\n",
                still.presentsPerSecond, still.cpuMicroseconds, still.driverMicroseconds, uploadsRecorded);
        }
        vkCmdCopyBuffer = realCopyBuffer;
        // The dungeon's own share of an unchanged present.
        const double viewStart = bench::threadCpuSeconds();
        for (int n = 0; n < 100000; ++n) dungeonRaycastView(engineState, dungeonRun);
        std::printf("the dungeon's frame alone: CPU %8.2f us\n",
                    (bench::threadCpuSeconds() - viewStart) / 100000 * 1e6);
        shutdownVulkanRenderer();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERROR: %s\n", error.what());
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
