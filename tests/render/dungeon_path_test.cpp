#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "render/d3d11/d3d11_choices.h"
#include "render/dungeon_path.h"
#include "render/vulkan/vulkan_choices.h"

namespace tavrin {
namespace {

constexpr auto gpu = DungeonDrawPath::gpuProgram;
constexpr auto processor = DungeonDrawPath::processor;

const std::string onHardware = "Dungeon view drawn by the raycast program on ";
const std::string softwareSkipped = "Dungeon view drawn on the processor: llvmpipe is a software graphics device, where "
                                    "the raycast program runs slower (raycastForceGpu keeps the program)";
const std::string softwareForced =
    "Dungeon view drawn by the raycast program on llvmpipe, a software graphics device, as raycastForceGpu asks";

// Every Vulkan device type, with the setting off and on: only the CPU type is
// a software device, and only there does the setting change the path.
TEST(DungeonDrawPath, VulkanDeviceTypeAndSettingGiveThePathAndItsLogLine) {
    struct Case {
        VkPhysicalDeviceType type;
        bool forceGpu;
        DungeonDrawPath path;
        std::string line;
    };
    const Case cases[] = {
        {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, true, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, false, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, true, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, false, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_OTHER, false, gpu, onHardware + "llvmpipe"},
        {VK_PHYSICAL_DEVICE_TYPE_CPU, false, processor, softwareSkipped},
        {VK_PHYSICAL_DEVICE_TYPE_CPU, true, gpu, softwareForced},
    };
    for (const Case& c : cases) {
        const DungeonDevice device{"llvmpipe", vulkanSoftwareDevice(c.type)};
        const DungeonPathChoice choice = chooseDungeonDrawPath(device, true, c.forceGpu);
        EXPECT_EQ(choice.path, c.path) << c.type << " force " << c.forceGpu;
        EXPECT_EQ(choice.logLine, c.line) << c.type << " force " << c.forceGpu;
    }
}

// Direct3D 11: the adapter's software flag decides; an adapter that could not
// be described counts as hardware (nothing changes where nothing is known).
TEST(DungeonDrawPath, Direct3dSoftwareAdapterIsDrawnOnTheProcessorUnlessForced) {
    struct Case {
        D3d11AdapterRecord adapter;
        bool forceGpu;
        DungeonDrawPath path;
        std::string line;
    };
    const D3d11AdapterRecord warp{"Microsoft Basic Render Driver", 0, 0x1414, true, true};
    const D3d11AdapterRecord card{"Radeon", 8ull << 30, 0x1002, true, false};
    const D3d11AdapterRecord unknown{"", 0, 0, false, true};
    const Case cases[] = {
        {card, false, gpu, onHardware + "Radeon"},
        {card, true, gpu, onHardware + "Radeon"},
        {warp, false, processor,
         "Dungeon view drawn on the processor: Microsoft Basic Render Driver is a software graphics device, where the "
         "raycast program runs slower (raycastForceGpu keeps the program)"},
        {warp, true, gpu,
         "Dungeon view drawn by the raycast program on Microsoft Basic Render Driver, a software graphics device, as "
         "raycastForceGpu asks"},
        {unknown, false, gpu, onHardware + "an undescribed Direct3D 11 adapter"},
    };
    for (const Case& c : cases) {
        const DungeonPathChoice choice = chooseDungeonDrawPath(d3d11DungeonDevice(c.adapter), true, c.forceGpu);
        EXPECT_EQ(choice.path, c.path) << c.adapter.description << " force " << c.forceGpu;
        EXPECT_EQ(choice.logLine, c.line) << c.adapter.description << " force " << c.forceGpu;
    }
}

// Without the program the processor draws on any device, whatever the setting.
TEST(DungeonDrawPath, WithoutTheProgramTheProcessorDrawsWhateverTheSetting) {
    for (const bool software : {false, true}) {
        for (const bool forceGpu : {false, true}) {
            const DungeonPathChoice choice = chooseDungeonDrawPath(DungeonDevice{"Arc", software}, false, forceGpu);
            EXPECT_EQ(choice.path, processor);
            EXPECT_EQ(choice.logLine, "Dungeon view drawn on the processor: the raycast program could not be built on Arc");
        }
    }
}

std::vector<std::string> loggedLines() {
    std::vector<std::string> lines;
    for (const std::string& line : logSnapshot()) {
        if (line.find("Dungeon view") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// A frame after frame on one path logs it once; a change of path (the setting
// changed) logs the new one once; after a reset (a new device) it is logged
// again.
TEST(DungeonDrawPath, TheLogSaysThePathOnceAndAgainOnlyWhenItChanges) {
    clearLog();
    DungeonPathLog log;
    const DungeonDevice device{"llvmpipe", true};
    for (int frame = 0; frame < 5; ++frame) log.note(chooseDungeonDrawPath(device, true, false));
    std::vector<std::string> lines = loggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[  ENGINE] " + softwareSkipped), std::string::npos) << lines[0];

    for (int frame = 0; frame < 3; ++frame) log.note(chooseDungeonDrawPath(device, true, true));
    lines = loggedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(softwareForced), std::string::npos) << lines[1];

    log.reset();
    log.note(chooseDungeonDrawPath(device, true, true));
    EXPECT_EQ(loggedLines().size(), 3u);
    clearLog();
}

}  // namespace
}  // namespace tavrin
