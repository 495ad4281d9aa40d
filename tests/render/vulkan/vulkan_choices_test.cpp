#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"

namespace tavrin {
namespace {

constexpr std::uint64_t GiB = 1ull << 30;

VulkanDeviceFacts usableDevice() {
    VulkanDeviceFacts facts;
    facts.presentableQueue = true;
    facts.swapchainExtension = true;
    facts.rgbaOptimalFeatures = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT;
    facts.vendorId = 0x8086;
    facts.deviceType = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    facts.maxImageDimension2D = 16384;
    facts.memory.memoryHeapCount = 2;
    facts.memory.memoryHeaps[0] = {2 * GiB + GiB / 2, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    facts.memory.memoryHeaps[1] = {16 * GiB, 0};  // host memory does not count
    return facts;
}

TEST(ScoreVulkanDevice, WeighsMemoryImageSizeVendorAndType) {
    EXPECT_EQ(scoreVulkanDeviceFacts(usableDevice()), 102560016384ull);

    VulkanDeviceFacts nvidia = usableDevice();
    nvidia.vendorId = 0x10DE;
    nvidia.deviceType = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    nvidia.maxImageDimension2D = 32768;
    nvidia.memory.memoryHeapCount = 1;
    nvidia.memory.memoryHeaps[0] = {8 * GiB, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    EXPECT_EQ(scoreVulkanDeviceFacts(nvidia), 6008192032768ull);

    VulkanDeviceFacts cpu = usableDevice();
    cpu.deviceType = VK_PHYSICAL_DEVICE_TYPE_CPU;
    cpu.memory.memoryHeapCount = 2;
    cpu.memory.memoryHeaps[0] = {GiB, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    cpu.memory.memoryHeaps[1] = {GiB / 2, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    EXPECT_EQ(scoreVulkanDeviceFacts(cpu), 1536ull * 1000000 + 16384);
}

TEST(ScoreVulkanDevice, UnusableDevicesScoreZero) {
    VulkanDeviceFacts noSwapchain = usableDevice();
    noSwapchain.swapchainExtension = false;
    VulkanDeviceFacts noQueue = usableDevice();
    noQueue.presentableQueue = false;
    VulkanDeviceFacts noStorage = usableDevice();
    noStorage.rgbaOptimalFeatures = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    VulkanDeviceFacts noBlit = usableDevice();
    noBlit.rgbaOptimalFeatures = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    for (const auto& facts : {noSwapchain, noQueue, noStorage, noBlit}) EXPECT_EQ(scoreVulkanDeviceFacts(facts), 0u);
}

bool anyBlitTarget(VkFormat) { return true; }

TEST(ChooseSurfaceFormat, PrefersBgraWithSrgbColourSpace) {
    const VkSurfaceFormatKHR rgbaThenBgra[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
    };
    auto chosen = chooseVulkanSurfaceFormat(rgbaThenBgra, anyBlitTarget);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(chosen->colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);

    // Without the preferred pair the last qualifying entry wins.
    const VkSurfaceFormatKHR otherSpaceThenRgba[] = {
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT},
        {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
    };
    chosen = chooseVulkanSurfaceFormat(otherSpaceThenRgba, anyBlitTarget);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, VK_FORMAT_R8G8B8A8_UNORM);
}

TEST(ChooseSurfaceFormat, UndefinedMeansBgraUnorm) {
    const VkSurfaceFormatKHR undefinedOnly[] = {{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    const auto chosen = chooseVulkanSurfaceFormat(undefinedOnly, anyBlitTarget);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(chosen->colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
}

TEST(ChooseSurfaceFormat, SrgbOnlyOrNoBlitTargetQualifiesNothing) {
    const VkSurfaceFormatKHR srgbOnly[] = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    EXPECT_FALSE(chooseVulkanSurfaceFormat(srgbOnly, anyBlitTarget));
    const VkSurfaceFormatKHR unorm[] = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
                                        {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    const auto onlyRgba = [](VkFormat format) { return format == VK_FORMAT_R8G8B8A8_UNORM; };
    const auto chosen = chooseVulkanSurfaceFormat(unorm, onlyRgba);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_FALSE(chooseVulkanSurfaceFormat(unorm, [](VkFormat) { return false; }));
    EXPECT_FALSE(chooseVulkanSurfaceFormat({}, anyBlitTarget));
}

VkSurfaceCapabilitiesKHR capabilities(std::uint32_t minCount, std::uint32_t maxCount) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = minCount;
    caps.maxImageCount = maxCount;
    return caps;
}

TEST(ChooseSwapchain, ImageCount) {
    struct Case {
        std::uint32_t minCount, maxCount, count;
    };
    for (const Case& c : {Case{1, 0, 2}, Case{3, 3, 3}, Case{2, 2, 2}, Case{1, 1, 1}, Case{4, 0, 4}}) {
        EXPECT_EQ(chooseVulkanImageCount(capabilities(c.minCount, c.maxCount)), c.count) << c.minCount << "/"
                                                                                         << c.maxCount;
    }
}

TEST(ChooseSwapchain, ExtentFollowsTheSurfaceOrClampsTheClientSize) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {1280, 640};
    EXPECT_EQ(chooseVulkanSwapchainExtent(caps, 10, 10).width, 1280u);
    caps.currentExtent = {0, 0};  // minimised
    EXPECT_EQ(chooseVulkanSwapchainExtent(caps, 800, 400).width, 0u);
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {64, 32};
    caps.maxImageExtent = {1024, 512};
    VkExtent2D extent = chooseVulkanSwapchainExtent(caps, 800, 1000);
    EXPECT_EQ(extent.width, 800u);
    EXPECT_EQ(extent.height, 512u);
    extent = chooseVulkanSwapchainExtent(caps, 1, 0);
    EXPECT_EQ(extent.width, 64u);
    EXPECT_EQ(extent.height, 32u);
}

TEST(ChooseSwapchain, CompositeAlphaInPreferenceOrder) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
    EXPECT_EQ(chooseVulkanCompositeAlpha(caps), VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR);
    caps.supportedCompositeAlpha |= VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    EXPECT_EQ(chooseVulkanCompositeAlpha(caps), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    caps.supportedCompositeAlpha = 0;
    EXPECT_EQ(chooseVulkanCompositeAlpha(caps), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
}

TEST(VulkanBuffers, SliceSizeRespectsStorageAlignmentOfAtLeastFour) {
    struct Case {
        std::uint64_t bytes;
        VkDeviceSize alignment;
        std::uint64_t slice;
    };
    const Case cases[] = {
        {614400, 256, 614400},     // 640 x 320: the buffer holds 1,228,800 bytes
        {1501500, 64, 1501504},    // 1001 x 500
        {9, 1, 12},                // alignment 1 still uses 4
        {9, 0, 12},
        {0, 256, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(alignedVulkanSliceSize(c.bytes, c.alignment), c.slice) << c.bytes;
}

TEST(VulkanBuffers, MemoryTypeIsTheLowestAllowedIndexWithAllFlags) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = 3;
    memory.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    memory.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    memory.memoryTypes[2].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags coherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    EXPECT_EQ(findVulkanMemoryTypeIndex(memory, 0b111, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0u);
    EXPECT_EQ(findVulkanMemoryTypeIndex(memory, 0b111, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 1u);
    EXPECT_EQ(findVulkanMemoryTypeIndex(memory, 0b111, coherent), 2u);
    EXPECT_EQ(findVulkanMemoryTypeIndex(memory, 0b011, coherent), std::nullopt);
    // Bits past the type count never match.
    EXPECT_EQ(findVulkanMemoryTypeIndex(memory, 0b1000, 0), std::nullopt);
}

TEST(VulkanFrame, CopyOnlyWhenSizeAndChannelOrderMatch) {
    EXPECT_FALSE(vulkanFrameNeedsBlit({640, 320}, 640, 320, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_TRUE(vulkanFrameNeedsBlit({640, 320}, 640, 320, VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_TRUE(vulkanFrameNeedsBlit({1280, 640}, 640, 320, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(vulkanGroupCount(640), 80u);
    EXPECT_EQ(vulkanGroupCount(1001), 126u);
    EXPECT_EQ(vulkanGroupCount(1), 1u);
}

TEST(VulkanErrors, CallTextAndSignedResult) {
    EXPECT_EQ(vulkanCallFailureText("vkCreateInstance(&instInfo, nullptr, &vkCtx.instance)",
                                    VK_ERROR_INCOMPATIBLE_DRIVER),
              "Vulkan call failed: vkCreateInstance(&instInfo, nullptr, &vkCtx.instance) (VkResult=-9)");
    EXPECT_EQ(vulkanAcquisitionFailureText(VK_ERROR_SURFACE_LOST_KHR), "Vulkan acquisition failed: -1000000000");
    EXPECT_EQ(vulkanPresentationFailureText(VK_ERROR_DEVICE_LOST), "Vulkan presentation failed: -4");
    EXPECT_NO_THROW(checkVulkanCall(VK_SUCCESS, "x"));
    try {
        TAVRIN_VK_CHECK(VK_ERROR_OUT_OF_HOST_MEMORY);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan call failed: VK_ERROR_OUT_OF_HOST_MEMORY (VkResult=-1)");
    }
    // A positive status other than success is a failure too.
    EXPECT_THROW(checkVulkanCall(VK_INCOMPLETE, "vkEnumeratePhysicalDevices"), std::runtime_error);
}

}  // namespace
}  // namespace tavrin
