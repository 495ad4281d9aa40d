// The checks that hold the back ends' layouts against what glslang reflects
// of the programs (render/program_layout_checks.cpp runs them at compile
// time) accept the layouts as they are and reject each way of drifting apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "render/d3d11/d3d11_program_layout.h"
#include "render/raycast_view.h"
#include "render/shader_reflection.h"
#include "render/shaders/raycast_reflection.h"
#include "render/shaders/rgb_to_bgra_reflection.h"
#include "render/vulkan/vulkan_program_layout.h"

namespace tavrin {
namespace {

std::vector<FieldOffset> raycastFields() {
    return {std::begin(raycastConstantFields), std::end(raycastConstantFields)};
}

TEST(ProgramLayout, AConstantBlockMatchesOnlyWithEveryFieldAtTheProgramsOffsetAndItsSize) {
    struct Case {
        const char* what;
        std::vector<FieldOffset> fields;
        std::size_t size;
        const char* block;
        bool matches;
    };
    std::vector<FieldOffset> swapped = raycastFields();
    std::swap(swapped[4].offset, swapped[5].offset);  // screenWidth and screenHeight
    std::vector<FieldOffset> missing = raycastFields();
    missing.erase(missing.begin() + 13);  // wallHeightUnits, which the program never reads
    std::vector<FieldOffset> extra = raycastFields();
    extra.push_back({"ghostCount", 64});
    std::vector<FieldOffset> renamed = raycastFields();
    renamed[15].name = "mapZoom";
    const Case cases[] = {
        {"the engine's record", raycastFields(), sizeof(RaycastConstants), "RaycastConstants", true},
        {"two fields swapped", swapped, sizeof(RaycastConstants), "RaycastConstants", false},
        {"an unread field left out", missing, sizeof(RaycastConstants), "RaycastConstants", false},
        {"a field the program lacks", extra, sizeof(RaycastConstants) + 4, "RaycastConstants", false},
        {"a field named otherwise", renamed, sizeof(RaycastConstants), "RaycastConstants", false},
        {"a longer record", raycastFields(), sizeof(RaycastConstants) + 16, "RaycastConstants", false},
        {"a block the program lacks", raycastFields(), sizeof(RaycastConstants), "Constants", false},
    };
    for (const ShaderReflection* program : {&reflected::raycastD3d11Main, &reflected::raycastVulkanMain}) {
        for (const Case& c : cases) {
            EXPECT_EQ(blockMatches(*program, c.block, c.size, c.fields), c.matches) << c.what;
        }
    }
    EXPECT_TRUE(blockMatches(reflected::rgbToBgraD3d11Main, "Constants", sizeof(D3d11ConvertConstants),
                             d3d11ConvertConstantFields));
    EXPECT_FALSE(blockMatches(reflected::rgbToBgraD3d11Main, "Constants", sizeof(D3d11ConvertConstants),
                              raycastFields()));
    // The conversion's Vulkan build takes the size as 8 bytes of push
    // constants; Direct3D 11's block of the same program is padded to 16.
    EXPECT_TRUE(blockMatches(reflected::rgbToBgraVulkanMain, "Constants", sizeof(RgbToImageConstants),
                             rgbToImageConstantFields));
    EXPECT_FALSE(blockMatches(reflected::rgbToBgraVulkanMain, "Constants", sizeof(D3d11ConvertConstants),
                              d3d11ConvertConstantFields));
    EXPECT_FALSE(blockMatches(reflected::rgbToBgraD3d11Main, "Constants", sizeof(RgbToImageConstants),
                              rgbToImageConstantFields));
}

TEST(ProgramLayout, VulkanBindingsMatchOnlyInTheProgramsOrderAndKinds) {
    using Bindings = std::vector<VulkanProgramBinding>;
    const Bindings backEnd(std::begin(raycastProgramBindings), std::end(raycastProgramBindings));
    Bindings swapped = backEnd;
    std::swap(swapped[0], swapped[2]);
    Bindings imageAsBuffer = backEnd;
    imageAsBuffer[1].type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    Bindings bufferAsImage = backEnd;
    bufferAsImage[2].type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    Bindings uniform = backEnd;
    uniform[0].type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    const Bindings leftOut(backEnd.begin(), backEnd.end() - 1);
    Bindings extra = backEnd;
    extra.push_back({"RaycastConstants", VK_DESCRIPTOR_TYPE_STORAGE_BUFFER});
    struct Case {
        const char* what;
        Bindings bindings;
        bool matches;
    };
    const Case cases[] = {
        {"the back end's table", backEnd, true},
        {"maze and ghost swapped", swapped, false},
        {"the image bound as a buffer", imageAsBuffer, false},
        {"a buffer bound as an image", bufferAsImage, false},
        {"a storage buffer bound as a uniform buffer", uniform, false},
        {"the ghost block left out", leftOut, false},
        {"the push constants bound as a buffer", extra, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vulkanBindingsMatch(reflected::raycastVulkanMain, c.bindings), c.matches) << c.what;
    }
    // The Direct3D 11 build of the same program binds other things.
    EXPECT_FALSE(vulkanBindingsMatch(reflected::raycastD3d11Main, backEnd));

    // The conversion: its own table, and no other program's or build's.
    const Bindings conversion(std::begin(rgbToImageProgramBindings), std::end(rgbToImageProgramBindings));
    const Bindings conversionSwapped{conversion[1], conversion[0]};
    EXPECT_TRUE(vulkanBindingsMatch(reflected::rgbToBgraVulkanMain, conversion));
    EXPECT_FALSE(vulkanBindingsMatch(reflected::rgbToBgraVulkanMain, conversionSwapped));
    EXPECT_FALSE(vulkanBindingsMatch(reflected::rgbToBgraVulkanMain, backEnd));
    EXPECT_FALSE(vulkanBindingsMatch(reflected::raycastVulkanMain, conversion));
    EXPECT_FALSE(vulkanBindingsMatch(reflected::rgbToBgraD3d11Main, conversion));
}

}  // namespace
}  // namespace tavrin
