#pragma once
// What the Vulkan back end holds between frames, grouped by resource. A
// default-constructed record holds nothing; the back end's functions receive
// the record they work on. Destroying a record frees only its vectors, never
// Vulkan objects: shutdown releases those (win32/vulkan_resources.h has the
// create and destroy pair of every resource).

#include <array>
#include <cstdint>
#include <vector>

#include "render/dungeon_path.h"
#include "render/vulkan/raycast_uploads.h"
#include "render/vulkan/vulkan_api.h"

namespace tavrin {

inline constexpr std::uint32_t vulkanFramesInFlight = 2;

// A buffer and its memory; `mapping` is set while the memory is mapped.
struct VulkanBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapping = nullptr;
    VkDeviceSize size = 0;  // bytes asked for at creation
};

// A 2-D image, its memory and one view over it, with the layout it is in
// after the last recorded command buffer.
struct VulkanImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

// A compute pipeline with its layouts, and a descriptor pool holding one set
// per frame in flight.
struct VulkanComputeProgram {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, vulkanFramesInFlight> descriptorSets{VK_NULL_HANDLE, VK_NULL_HANDLE};
};

// The swap chain, its images and, per image, the semaphore its present waits
// on (signalled by the frame's submission).
struct VulkanSwapchain {
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<VkImage> images;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{0, 0};
    std::vector<VkSemaphore> renderFinishedSemaphores;
    // Rebuild after this present: the surface no longer matches it exactly.
    bool outdated = false;
};

struct VulkanContext {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    VkDevice device = VK_NULL_HANDLE;
    // The chosen device's name and whether it is a software one (CPU type):
    // there the dungeon view is drawn on the processor (render/dungeon_path.h).
    DungeonDevice dungeonDevice;
    DungeonPathLog dungeonPathLog;
    std::uint32_t queueFamilyIndex = 0;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VulkanSwapchain swapchain;

    // Frames in flight: while the GPU works on one, the next is recorded.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffers[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkSemaphore imageAvailableSemaphores[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkFence inFlightFences[vulkanFramesInFlight] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    std::uint32_t currentFrame = 0;
    std::uint32_t imageIndex = 0;  // swap-chain image acquired for this frame

    // Texture set: the storage image every picture passes through, the RGB24
    // input it is converted from (one slice per frame in flight) and the
    // conversion program.
    VulkanImage texture;
    VulkanBuffer rgbInput;
    std::uint64_t rgbInputSize = 0;       // one picture: texture width x height x 3
    std::uint64_t rgbInputSliceSize = 0;  // distance between the slices
    VulkanComputeProgram rgbToImage;
    // Per frame in flight: the picture its slice holds, and whether the next
    // upload must carry every row.
    std::array<std::vector<std::uint8_t>, vulkanFramesInFlight> previousFrames;
    std::array<bool, vulkanFramesInFlight> forceFullUpload{true, true};

    // The dungeon view: its program (one descriptor set: the buffers it names
    // are made anew only while the device is idle), the device buffers of the
    // maze and the ghost block, the host-visible upload buffer (one slice per
    // frame in flight) and what the device holds from earlier frames (its
    // sizes count only while their buffers exist).
    VulkanComputeProgram raycast;
    VulkanBuffer tileMap;
    VulkanBuffer ghost;
    VulkanBuffer raycastUpload;
    RaycastUploadRecord raycastUploads;
    bool raycastDescriptorsDirty = true;

    // The dungeon view drawn on the processor while the raycast program is
    // missing: the frame is rendered into ordinary cached memory and copied
    // row by row, red and blue swapped, into its slice of the staging buffer
    // (mapped memory that is often write-combined, where scattered writes and
    // reads are slow). The staging buffer is made on demand at the texture's
    // size and goes with the texture set.
    VulkanBuffer raycastStaging;
    std::uint64_t raycastStagingSliceSize = 0;
    std::vector<std::uint8_t> processorFrame;
};

}  // namespace tavrin
