#include "win32/spirv/compute_harness.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/win32/vulkan_commands.h"
#include "render/vulkan/win32/vulkan_entry.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"

namespace tavrin::testing {
namespace {

// The back end loads no buffer-view entry points: the harness fetches them.
PFN_vkCreateBufferView createBufferView() {
    return reinterpret_cast<PFN_vkCreateBufferView>(vkGetInstanceProcAddr(vkCtx.instance, "vkCreateBufferView"));
}

PFN_vkDestroyBufferView destroyBufferView() {
    return reinterpret_cast<PFN_vkDestroyBufferView>(vkGetInstanceProcAddr(vkCtx.instance, "vkDestroyBufferView"));
}

void checked(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// Records with `record` into a new command buffer, submits it and waits until
// the queue is idle.
void runCommands(const std::function<void(VkCommandBuffer)>& record) {
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = vkCtx.commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    checked(vkAllocateCommandBuffers(vkCtx.device, &allocInfo, &cmd), "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    const VkResult submitted = vkQueueSubmit(vkCtx.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    const VkResult waited = submitted == VK_SUCCESS ? vkQueueWaitIdle(vkCtx.graphicsQueue) : submitted;
    vkFreeCommandBuffers(vkCtx.device, vkCtx.commandPool, 1, &cmd);
    checked(waited, "vkQueueSubmit");
}

LRESULT CALLBACK harnessWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

VulkanComputeDevice::VulkanComputeDevice() {
    static const ATOM windowClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = harnessWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"tavrinComputeHarnessClass";
        return RegisterClassW(&wc);
    }();
    (void)windowClass;
    HWND window = CreateWindowExW(0, L"tavrinComputeHarnessClass", L"tavrin compute harness",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 160, 120, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) throw std::runtime_error("CreateWindowExW failed");
    window_ = window;
    RECT client{};
    GetClientRect(window, &client);
    try {
        initVulkanRenderer(PresentTarget{window, client.right, client.bottom, false});
    } catch (...) {
        shutdownVulkanRenderer();
        DestroyWindow(window);
        throw;
    }
}

VulkanComputeDevice::~VulkanComputeDevice() {
    shutdownVulkanRenderer();
    DestroyWindow(static_cast<HWND>(window_));
}

HostBuffer::HostBuffer(std::span<const std::uint8_t> bytes, VkDeviceSize size, VkBufferUsageFlags usage) {
    createMappedVulkanBuffer(vkCtx.device, vkCtx.memoryProperties, std::max<VkDeviceSize>(size, bytes.size()), usage,
                             "vkMapMemory(harness buffer)", buffer);
    std::memset(buffer.mapping, 0, buffer.size);
    write(bytes);
}

HostBuffer::~HostBuffer() { destroyVulkanBuffer(vkCtx.device, buffer); }

void HostBuffer::write(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > buffer.size) throw std::logic_error("too many bytes for the buffer");
    if (!bytes.empty()) std::memcpy(buffer.mapping, bytes.data(), bytes.size());
}

TexelView::TexelView(const HostBuffer& buffer, VkFormat format) {
    VkBufferViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    info.buffer = buffer.buffer.buffer;
    info.format = format;
    info.offset = 0;
    info.range = VK_WHOLE_SIZE;
    checked(createBufferView()(vkCtx.device, &info, nullptr, &view), "vkCreateBufferView");
}

TexelView::~TexelView() {
    if (view != VK_NULL_HANDLE) destroyBufferView()(vkCtx.device, view, nullptr);
}

ComputeImage::ComputeImage(std::uint32_t width, std::uint32_t height, VkFormat format,
                           std::span<const std::uint8_t> texels, const VkClearColorValue& clear) {
    // An input is sampled by the program; an output is written by it, cleared
    // first and read back.
    const bool input = !texels.empty();
    const VkImageUsageFlags usage =
        input ? VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT
              : VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    try {
        createVulkanImage(vkCtx.device, vkCtx.memoryProperties, width, height, format, usage,
                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image);
        const HostBuffer staging(texels, 4, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        runCommands([&](VkCommandBuffer cmd) {
            recordVulkanImageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT);
            if (input) {
                VkBufferImageCopy region{};
                region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                region.imageExtent = {width, height, 1};
                vkCmdCopyBufferToImage(cmd, staging.buffer.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                       1, &region);
            } else {
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
            }
            recordVulkanImageBarrier(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        });
        image.layout = VK_IMAGE_LAYOUT_GENERAL;
    } catch (...) {
        destroyVulkanImage(vkCtx.device, image);
        throw;
    }
}

ComputeImage::~ComputeImage() { destroyVulkanImage(vkCtx.device, image); }

std::vector<std::uint8_t> ComputeImage::read(std::uint32_t bytesPerTexel) const {
    const VkDeviceSize bytes = VkDeviceSize{image.width} * image.height * bytesPerTexel;
    const HostBuffer readback({}, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    runCommands([&](VkCommandBuffer cmd) {
        recordVulkanMemoryBarrier(cmd, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                      VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {image.width, image.height, 1};
        vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_GENERAL, readback.buffer.buffer, 1, &region);
        recordVulkanMemoryBarrier(cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_PIPELINE_STAGE_HOST_BIT);
    });
    const auto* mapped = static_cast<const std::uint8_t*>(readback.buffer.mapping);
    return std::vector<std::uint8_t>(mapped, mapped + bytes);
}

ComputeProgramRun::ComputeProgramRun(std::span<const std::uint32_t> code, std::span<const ComputeResource> resources,
                                     std::uint32_t pushConstantBytes) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<VkDescriptorPoolSize> sizes;
    for (const ComputeResource& resource : resources) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = resource.binding;
        binding.descriptorType = resource.type;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        bindings.push_back(binding);
        sizes.push_back({resource.type, 1});
    }
    try {
        VkDescriptorSetLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
        layoutInfo.pBindings = bindings.data();
        checked(vkCreateDescriptorSetLayout(vkCtx.device, &layoutInfo, nullptr, &setLayout_),
                "vkCreateDescriptorSetLayout");
        const VkPushConstantRange pushRange{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushConstantBytes};
        VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
        pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &setLayout_;
        pipelineLayoutInfo.pushConstantRangeCount = pushConstantBytes > 0 ? 1 : 0;
        pipelineLayoutInfo.pPushConstantRanges = &pushRange;
        checked(vkCreatePipelineLayout(vkCtx.device, &pipelineLayoutInfo, nullptr, &pipelineLayout_),
                "vkCreatePipelineLayout");

        VkShaderModuleCreateInfo moduleInfo{};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        moduleInfo.codeSize = code.size_bytes();
        moduleInfo.pCode = code.data();
        VkShaderModule module = VK_NULL_HANDLE;
        checked(vkCreateShaderModule(vkCtx.device, &moduleInfo, nullptr, &module), "vkCreateShaderModule");
        VkComputePipelineCreateInfo pipelineInfo{};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = pipelineLayout_;
        const VkResult made =
            vkCreateComputePipelines(vkCtx.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_);
        vkDestroyShaderModule(vkCtx.device, module, nullptr);
        checked(made, "vkCreateComputePipelines");

        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
        poolInfo.pPoolSizes = sizes.data();
        checked(vkCreateDescriptorPool(vkCtx.device, &poolInfo, nullptr, &pool_), "vkCreateDescriptorPool");
        VkDescriptorSetAllocateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = pool_;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &setLayout_;
        checked(vkAllocateDescriptorSets(vkCtx.device, &setInfo, &set_), "vkAllocateDescriptorSets");
    } catch (...) {
        release();
        throw;
    }

    // Every info stays in place until the update.
    std::vector<VkDescriptorBufferInfo> bufferInfos(resources.size());
    std::vector<VkDescriptorImageInfo> imageInfos(resources.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const ComputeResource& resource = resources[i];
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set_;
        write.dstBinding = resource.binding;
        write.descriptorCount = 1;
        write.descriptorType = resource.type;
        if (resource.texelView != nullptr) {
            write.pTexelBufferView = &resource.texelView->view;
        } else if (resource.image != nullptr) {
            imageInfos[i].imageView = resource.image->image.view;
            imageInfos[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            write.pImageInfo = &imageInfos[i];
        } else if (resource.buffer != nullptr) {
            bufferInfos[i].buffer = resource.buffer->buffer.buffer;
            bufferInfos[i].offset = 0;
            bufferInfos[i].range = VK_WHOLE_SIZE;
            write.pBufferInfo = &bufferInfos[i];
        } else {
            throw std::logic_error("a resource without a buffer, view or image");
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(vkCtx.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

ComputeProgramRun::~ComputeProgramRun() { release(); }

void ComputeProgramRun::release() {
    if (pool_ != VK_NULL_HANDLE) vkDestroyDescriptorPool(vkCtx.device, pool_, nullptr);
    if (pipeline_ != VK_NULL_HANDLE) vkDestroyPipeline(vkCtx.device, pipeline_, nullptr);
    if (pipelineLayout_ != VK_NULL_HANDLE) vkDestroyPipelineLayout(vkCtx.device, pipelineLayout_, nullptr);
    if (setLayout_ != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(vkCtx.device, setLayout_, nullptr);
    pool_ = VK_NULL_HANDLE;
    pipeline_ = VK_NULL_HANDLE;
    pipelineLayout_ = VK_NULL_HANDLE;
    setLayout_ = VK_NULL_HANDLE;
}

void ComputeProgramRun::dispatch(std::uint32_t groupsX, std::uint32_t groupsY,
                                 std::span<const std::uint8_t> pushConstants, int dispatches) {
    runCommands([&](VkCommandBuffer cmd) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout_, 0, 1, &set_, 0, nullptr);
        if (!pushConstants.empty()) {
            vkCmdPushConstants(cmd, pipelineLayout_, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                               static_cast<std::uint32_t>(pushConstants.size()), pushConstants.data());
        }
        for (int n = 0; n < dispatches; ++n) {
            // After whatever touched the resources before: the last dispatch,
            // a clear, an upload or a read-back.
            recordVulkanMemoryBarrier(cmd, VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT,
                          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
            vkCmdDispatch(cmd, groupsX, groupsY, 1);
        }
    });
}

std::vector<std::uint32_t> withUnormStorageImages(std::span<const std::uint32_t> code) {
    constexpr std::uint32_t opTypeImage = 25;
    constexpr std::uint32_t storage = 2;     // "Sampled" operand: read and written without a sampler
    constexpr std::uint32_t rgba32f = 1;     // SPIR-V image formats
    constexpr std::uint32_t rgba8 = 4;
    std::vector<std::uint32_t> words(code.begin(), code.end());
    std::size_t i = 5;  // past the header
    while (i < words.size()) {
        const std::uint32_t count = words[i] >> 16;
        if (count == 0 || i + count > words.size()) throw std::runtime_error("malformed SPIR-V module");
        if ((words[i] & 0xFFFFu) == opTypeImage && count >= 9 && words[i + 7] == storage && words[i + 8] == rgba32f) {
            words[i + 8] = rgba8;
        }
        i += count;
    }
    return words;
}

}  // namespace tavrin::testing
