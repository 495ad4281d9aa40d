#pragma once
// Runs compute programs given as SPIR-V on the Vulkan device the back end
// opens (Mesa's CPU device on the Wine bench), each with its own descriptor
// layout: the bindings are numbered as the program declares them, so the
// Direct3D 11 programs compiled to SPIR-V keep their register ranges and the
// Vulkan programs their own. Used by the tests that hold the Direct3D 11
// programs against the Vulkan ones and by the benchmark that times them.

#include <cstdint>
#include <span>
#include <vector>

#include "render/vulkan/vulkan_api.h"
#include "render/vulkan/vulkan_context.h"

namespace tavrin::testing {

// The Vulkan back end started on a small hidden window of its own; shut down
// and the window destroyed at the end. One at a time.
class VulkanComputeDevice {
public:
    VulkanComputeDevice();
    ~VulkanComputeDevice();
    VulkanComputeDevice(const VulkanComputeDevice&) = delete;
    VulkanComputeDevice& operator=(const VulkanComputeDevice&) = delete;

private:
    void* window_ = nullptr;
};

// A host-visible buffer holding `bytes` (zero-padded to `size` when larger);
// released with its owner.
struct HostBuffer {
    VulkanBuffer buffer;
    HostBuffer(std::span<const std::uint8_t> bytes, VkDeviceSize size, VkBufferUsageFlags usage);
    ~HostBuffer();
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    void write(std::span<const std::uint8_t> bytes);
};

// A view of a buffer as texels of `format`, for a uniform texel buffer.
struct TexelView {
    VkBufferView view = VK_NULL_HANDLE;
    TexelView(const HostBuffer& buffer, VkFormat format);
    ~TexelView();
    TexelView(const TexelView&) = delete;
    TexelView& operator=(const TexelView&) = delete;
};

// A 2-D image made and filled from tightly packed rows (`texels` empty: the
// image is cleared to `clear`), left in GENERAL layout for a compute program
// to read or write.
struct ComputeImage {
    VulkanImage image;
    ComputeImage(std::uint32_t width, std::uint32_t height, VkFormat format, std::span<const std::uint8_t> texels,
                 const VkClearColorValue& clear = {});
    ~ComputeImage();
    ComputeImage(const ComputeImage&) = delete;
    ComputeImage& operator=(const ComputeImage&) = delete;
    // Its texels, tightly packed rows, once the device is idle.
    std::vector<std::uint8_t> read(std::uint32_t bytesPerTexel) const;
};

// One resource of a program: at `binding`, a descriptor of `type` naming
// `buffer` (storage or uniform buffer), `texelView` (uniform texel buffer)
// or `image` (sampled or storage image).
struct ComputeResource {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    const HostBuffer* buffer = nullptr;
    const TexelView* texelView = nullptr;
    const ComputeImage* image = nullptr;
};

// A compute pipeline over one set holding exactly `resources`, with
// `pushConstantBytes` of push constants; its set written once.
class ComputeProgramRun {
public:
    ComputeProgramRun(std::span<const std::uint32_t> code, std::span<const ComputeResource> resources,
                      std::uint32_t pushConstantBytes);
    ~ComputeProgramRun();
    ComputeProgramRun(const ComputeProgramRun&) = delete;
    ComputeProgramRun& operator=(const ComputeProgramRun&) = delete;

    // Records `dispatches` dispatches of groupsX x groupsY groups (each after
    // the last one's writes), submits them and waits for the queue.
    void dispatch(std::uint32_t groupsX, std::uint32_t groupsY, std::span<const std::uint8_t> pushConstants = {},
                  int dispatches = 1);

private:
    void release();

    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
};

// Compiled HLSL declares every writable texture as 32-bit float RGBA, while
// Direct3D converts through the view's own format: the module with each such
// storage image declared as 8-bit unorm RGBA, the format the texture has.
std::vector<std::uint32_t> withUnormStorageImages(std::span<const std::uint32_t> code);

}  // namespace tavrin::testing
