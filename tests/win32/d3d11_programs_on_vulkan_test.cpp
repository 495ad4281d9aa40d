// The Direct3D 11 back end's compute programs, compiled to SPIR-V, run on
// Mesa's Vulkan device with the bindings their registers name (Wine's HLSL
// compiler builds no compute programs, so this is where they run here): the
// picture conversion gives the picture's bytes exactly, and the dungeon view
// matches the Vulkan back end's program within one level per channel.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/d3d11/d3d11_choices.h"
#include "win32/spirv/compute_harness.h"
#include "win32/spirv/hlsl_spirv.h"
#include "win32/spirv/raycast_programs.h"

namespace tavrin {
namespace {

using testing::ComputeImage;
using testing::ComputeProgramRun;
using testing::ComputeResource;
using testing::HostBuffer;

struct D3d11ProgramsOnVulkan : ::testing::Test {
    static void SetUpTestSuite() { device = std::make_unique<testing::VulkanComputeDevice>(); }
    static void TearDownTestSuite() { device.reset(); }
    static inline std::unique_ptr<testing::VulkanComputeDevice> device;
};

// ---------------------------------------------------------------------------
// The picture conversion.

// What the texture shows where the program writes nothing.
constexpr std::array<std::uint8_t, 4> untouched{51, 102, 153, 204};

// Runs the conversion of a width x height RGB24 picture into an RGBA8 texture
// of textureWidth x textureHeight (cleared to `untouched` first), with the
// input buffer and constant block the back end makes, and reads it back.
std::vector<std::uint8_t> convertOnGpu(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t textureWidth, std::uint32_t textureHeight) {
    const HostBuffer input(rgb, d3d11InputRgbBytes(width, height), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    const D3d11ConvertConstants constants{width, height, 0, 0};
    const HostBuffer constantBlock({reinterpret_cast<const std::uint8_t*>(&constants), sizeof constants},
                                   sizeof constants, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    VkClearColorValue clear{};
    for (int i = 0; i < 4; ++i) clear.float32[i] = untouched[i] / 255.0f;
    const ComputeImage texture(textureWidth, textureHeight, VK_FORMAT_R8G8B8A8_UNORM, {}, clear);
    const ComputeResource resources[] = {
        {testing::hlslRawBufferBinding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &input, nullptr, nullptr},
        {testing::hlslWritableTextureBinding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, nullptr, nullptr, &texture},
        {testing::hlslConstantBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, &constantBlock, nullptr, nullptr},
    };
    ComputeProgramRun program(testing::hlslConversionSpirv(), resources, 0);
    program.dispatch(d3d11GroupCount(width), d3d11GroupCount(height));
    return texture.read(4);
}

// Every byte unlike its neighbours, 0 and 255 among them.
std::vector<std::uint8_t> noisePicture(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> picture(std::size_t{width} * height * 3);
    std::uint32_t state = width * 7919u + height;
    for (auto& byte : picture) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    picture[0] = 0;
    picture[picture.size() - 1] = 255;
    return picture;
}

TEST_F(D3d11ProgramsOnVulkan, ConversionReadsEachOfTheFourPixelCasesFromTheirWords) {
    // Bytes 0x10..0x1B: pixel 0 is bytes 0-2 of word 0, pixel 1 byte 3 of word
    // 0 and bytes 0-1 of word 1, pixel 2 bytes 2-3 of word 1 and byte 0 of
    // word 2, pixel 3 bytes 1-3 of word 2.
    std::vector<std::uint8_t> rgb(12);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(0x10 + i);
    const auto texture = convertOnGpu(rgb, 4, 1, 4, 1);
    const std::vector<std::uint8_t> expected{0x10, 0x11, 0x12, 255, 0x13, 0x14, 0x15, 255,
                                             0x16, 0x17, 0x18, 255, 0x19, 0x1A, 0x1B, 255};
    EXPECT_EQ(texture, expected);
}

struct ConversionSize {
    std::uint32_t width;
    std::uint32_t height;
};

void PrintTo(const ConversionSize& size, std::ostream* out) { *out << size.width << " x " << size.height; }

class ConversionPictures : public D3d11ProgramsOnVulkan, public ::testing::WithParamInterface<ConversionSize> {};

// Every pixel exact at both widths (at 641 each row starts in another of the
// four cases); threads past the picture's edge write nothing into a texture
// that reaches to the end of their group.
TEST_P(ConversionPictures, EveryPixelExactAndNothingWrittenPastThePicture) {
    const auto [width, height] = GetParam();
    const std::uint32_t textureWidth = d3d11GroupCount(width) * 8;
    const std::uint32_t textureHeight = d3d11GroupCount(height) * 8 + 8;
    const auto rgb = noisePicture(width, height);
    const auto texture = convertOnGpu(rgb, width, height, textureWidth, textureHeight);
    ASSERT_EQ(texture.size(), std::size_t{textureWidth} * textureHeight * 4);

    std::array<int, 4> checked{};
    std::array<int, 4> wrong{};
    int written = 0;
    for (std::uint32_t y = 0; y < textureHeight; ++y) {
        for (std::uint32_t x = 0; x < textureWidth; ++x) {
            const std::uint8_t* p = &texture[(std::size_t{y} * textureWidth + x) * 4];
            if (x >= width || y >= height) {
                if (!std::equal(untouched.begin(), untouched.end(), p)) ++written;
                continue;
            }
            const std::size_t offset = (std::size_t{y} * width + x) * 3;
            // The case a pixel falls in: where its first byte sits in its word.
            const int pixelCase = static_cast<int>((4 - offset % 4) % 4);
            ++checked[pixelCase];
            const std::array<std::uint8_t, 4> expected{rgb[offset], rgb[offset + 1], rgb[offset + 2], 255};
            if (!std::equal(expected.begin(), expected.end(), p) && ++wrong[pixelCase] <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y << " (case " << pixelCase << ") shows " << int(p[0]) << ","
                              << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << " instead of "
                              << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2]);
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        EXPECT_GT(checked[c], 0) << "case " << c << " never met";
        EXPECT_EQ(wrong[c], 0) << "case " << c;
    }
    EXPECT_EQ(written, 0) << "pixels written outside the picture";
}

INSTANTIATE_TEST_SUITE_P(Widths, ConversionPictures,
                         ::testing::Values(ConversionSize{640, 320}, ConversionSize{641, 320},
                                           ConversionSize{641, 321}),
                         [](const ::testing::TestParamInfo<ConversionSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// ---------------------------------------------------------------------------
// The dungeon view.

struct RaycastCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t samples;
    bool ghost;
    bool mapOverlay;
};

void PrintTo(const RaycastCase& c, std::ostream* out) { *out << c.name; }

class RaycastPictures : public D3d11ProgramsOnVulkan, public ::testing::WithParamInterface<RaycastCase> {};

testing::RaycastScene sceneFor(const RaycastCase& c) {
    testing::RaycastScene scene = testing::startPoseScene(c.width, c.height, c.samples);
    if (c.ghost) testing::putGhostAhead(scene, 6.0f);
    if (c.mapOverlay) scene.constants.mapOverlayZoom = 2.0f;
    return scene;
}

TEST_P(RaycastPictures, HlslProgramDrawsTheVulkanProgramsPictureWithinOneLevel) {
    const RaycastCase& c = GetParam();
    const testing::RaycastScene scene = sceneFor(c);
    const auto vulkanProgram = testing::makeVulkanRaycastProgram(scene);
    const auto hlslProgram = testing::makeHlslRaycastProgram(scene);
    vulkanProgram->draw();
    hlslProgram->draw();
    const auto expected = vulkanProgram->picture();
    const auto drawn = hlslProgram->picture();
    ASSERT_EQ(drawn.size(), std::size_t{c.width} * c.height * 4);
    ASSERT_EQ(expected.size(), drawn.size());

    int apart = 0;
    int largest = 0;
    std::set<int> shades;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const int difference = std::abs(int(drawn[i]) - int(expected[i]));
        largest = std::max(largest, difference);
        if (i % 4 == 1) shades.insert(drawn[i]);
        if (i % 4 == 3) {
            ASSERT_EQ(drawn[i], 255) << "alpha at byte " << i;
        }
        if (difference > 1 && ++apart <= 5) {
            const std::size_t pixel = i / 4;
            ADD_FAILURE() << "pixel " << pixel % c.width << "," << pixel / c.width << " channel " << i % 4
                          << ": HLSL " << int(drawn[i]) << ", Vulkan " << int(expected[i]);
        }
    }
    EXPECT_EQ(apart, 0) << "channels more than one level apart (largest difference " << largest << ")";
    // A picture, not an empty frame: the dim basement's walls, floor and
    // light take a few dozen shades (an empty frame, dithered, three).
    EXPECT_GT(shades.size(), 25u);

    if (c.ghost) {
        // The ghost is in the picture: it differs from the same view without it.
        testing::RaycastScene plainScene = scene;
        plainScene.ghost.assign(plainScene.ghost.size(), 0u);
        const auto plainProgram = testing::makeHlslRaycastProgram(plainScene);
        plainProgram->draw();
        const auto plain = plainProgram->picture();
        int changed = 0;
        for (std::size_t i = 0; i < drawn.size(); i += 4) {
            if (!std::equal(&drawn[i], &drawn[i] + 4, &plain[i])) ++changed;
        }
        EXPECT_GT(changed, 200) << "pixels the ghost changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RaycastPictures,
    ::testing::Values(RaycastCase{"StartPose640x320OneSample", 640, 320, 1, false, false},
                      RaycastCase{"StartPose640x320FourSamples", 640, 320, 4, false, false},
                      RaycastCase{"StartPose1280x640OneSample", 1280, 640, 1, false, false},
                      RaycastCase{"StartPose1280x640FourSamples", 1280, 640, 4, false, false},
                      RaycastCase{"Ghost640x320OneSample", 640, 320, 1, true, false},
                      RaycastCase{"Ghost1280x640FourSamples", 1280, 640, 4, true, false},
                      RaycastCase{"MapOverlay640x320FourSamples", 640, 320, 4, false, true},
                      RaycastCase{"MapOverlayAndGhost1280x640OneSample", 1280, 640, 1, true, true}),
    [](const ::testing::TestParamInfo<RaycastCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrin
