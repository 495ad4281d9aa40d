#include "render/vulkan/win32/vulkan_resources.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {

std::uint32_t findVulkanMemoryType(const VkPhysicalDeviceMemoryProperties& memory, std::uint32_t typeBits,
                                   VkMemoryPropertyFlags required) {
    const auto index = findVulkanMemoryTypeIndex(memory, typeBits, required);
    if (!index) throw std::runtime_error("Failed memory type");
    return *index;
}

// The failure texts name the calls as the back end has always written them,
// with the context's fields of old.
void createVulkanBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                        VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryFlags, VulkanBuffer& buffer) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    checkVulkanCall(vkCreateBuffer(device, &info, nullptr, &buffer.buffer),
                    "vkCreateBuffer(vkCtx.device, &info, nullptr, &buffer)");
    buffer.size = size;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer.buffer, &requirements);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = findVulkanMemoryType(memory, requirements.memoryTypeBits, memoryFlags);
    checkVulkanCall(vkAllocateMemory(device, &alloc, nullptr, &buffer.memory),
                    "vkAllocateMemory(vkCtx.device, &alloc, nullptr, &memory)");
    checkVulkanCall(vkBindBufferMemory(device, buffer.buffer, buffer.memory, 0),
                    "vkBindBufferMemory(vkCtx.device, buffer, memory, 0)");
}

void createMappedVulkanBuffer(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, VkDeviceSize size,
                              VkBufferUsageFlags usage, std::string_view mapCallText, VulkanBuffer& buffer) {
    createVulkanBuffer(device, memory, size, usage,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer);
    checkVulkanCall(vkMapMemory(device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapping), mapCallText);
}

void destroyVulkanBuffer(VkDevice device, VulkanBuffer& buffer) {
    if (buffer.mapping != nullptr) vkUnmapMemory(device, buffer.memory);
    if (buffer.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer.buffer, nullptr);
    if (buffer.memory != VK_NULL_HANDLE) vkFreeMemory(device, buffer.memory, nullptr);
    buffer = VulkanBuffer{};
}

void createVulkanImage(VkDevice device, const VkPhysicalDeviceMemoryProperties& memory, std::uint32_t width,
                       std::uint32_t height, VkFormat format, VkImageUsageFlags usage,
                       VkMemoryPropertyFlags memoryFlags, VulkanImage& image) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = usage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    checkVulkanCall(vkCreateImage(device, &imageInfo, nullptr, &image.image),
                    "vkCreateImage(vkCtx.device, &imageInfo, nullptr, &vkCtx.textureImage)");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, image.image, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = findVulkanMemoryType(memory, requirements.memoryTypeBits, memoryFlags);
    checkVulkanCall(vkAllocateMemory(device, &allocInfo, nullptr, &image.memory),
                    "vkAllocateMemory(vkCtx.device, &allocInfo, nullptr, &vkCtx.textureImageMemory)");
    checkVulkanCall(vkBindImageMemory(device, image.image, image.memory, 0),
                    "vkBindImageMemory(vkCtx.device, vkCtx.textureImage, vkCtx.textureImageMemory, 0)");
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    checkVulkanCall(vkCreateImageView(device, &viewInfo, nullptr, &image.view),
                    "vkCreateImageView(vkCtx.device, &viewInfo, nullptr, &vkCtx.textureImageView)");
    image.width = width;
    image.height = height;
    image.layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

void destroyVulkanImage(VkDevice device, VulkanImage& image) {
    if (image.view != VK_NULL_HANDLE) vkDestroyImageView(device, image.view, nullptr);
    if (image.image != VK_NULL_HANDLE) vkDestroyImage(device, image.image, nullptr);
    if (image.memory != VK_NULL_HANDLE) vkFreeMemory(device, image.memory, nullptr);
    image = VulkanImage{};
}

void createVulkanComputeProgram(VkDevice device, std::span<const VulkanProgramBinding> bindings,
                                std::uint32_t pushConstantBytes, std::span<const std::uint32_t> code,
                                std::uint32_t setCount, VulkanComputeProgram& program) {
    if (setCount < 1 || setCount > vulkanFramesInFlight) throw std::logic_error("Bad descriptor set count");
    std::vector<VkDescriptorSetLayoutBinding> layoutBindings(bindings.size());
    for (std::uint32_t i = 0; i < layoutBindings.size(); ++i) {
        layoutBindings[i].binding = i;
        layoutBindings[i].descriptorType = bindings[i].type;
        layoutBindings[i].descriptorCount = 1;
        layoutBindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo dsl{};
    dsl.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    dsl.bindingCount = static_cast<std::uint32_t>(layoutBindings.size());
    dsl.pBindings = layoutBindings.data();
    checkVulkanCall(vkCreateDescriptorSetLayout(device, &dsl, nullptr, &program.setLayout),
                    "vkCreateDescriptorSetLayout(vkCtx.device, &dsl, nullptr, &vkCtx.computeDescSetLayout)");

    VkPushConstantRange pushRange{};
    pushRange.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    pushRange.offset = 0;
    pushRange.size = pushConstantBytes;
    VkPipelineLayoutCreateInfo pl{};
    pl.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &program.setLayout;
    pl.pushConstantRangeCount = pushConstantBytes > 0 ? 1 : 0;
    pl.pPushConstantRanges = &pushRange;
    checkVulkanCall(vkCreatePipelineLayout(device, &pl, nullptr, &program.pipelineLayout),
                    "vkCreatePipelineLayout(vkCtx.device, &pl, nullptr, &vkCtx.computePipelineLayout)");

    VkShaderModuleCreateInfo sm{};
    sm.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    sm.codeSize = code.size_bytes();
    sm.pCode = code.data();
    VkShaderModule module = VK_NULL_HANDLE;
    checkVulkanCall(vkCreateShaderModule(device, &sm, nullptr, &module),
                    "vkCreateShaderModule(vkCtx.device, &sm, nullptr, &module)");
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = program.pipelineLayout;
    const VkResult pipelineResult =
        vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &program.pipeline);
    vkDestroyShaderModule(device, module, nullptr);
    checkVulkanCall(pipelineResult, "pipelineResult");

    std::vector<VkDescriptorPoolSize> sizes;
    for (const VulkanProgramBinding& binding : bindings) sizes.push_back({binding.type, setCount});
    VkDescriptorPoolCreateInfo dp{};
    dp.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dp.maxSets = setCount;
    dp.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    dp.pPoolSizes = sizes.data();
    checkVulkanCall(vkCreateDescriptorPool(device, &dp, nullptr, &program.descriptorPool),
                    "vkCreateDescriptorPool(vkCtx.device, &dp, nullptr, &vkCtx.computeDescPool)");

    std::array<VkDescriptorSetLayout, vulkanFramesInFlight> layouts;
    layouts.fill(program.setLayout);
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = program.descriptorPool;
    ai.descriptorSetCount = setCount;
    ai.pSetLayouts = layouts.data();
    checkVulkanCall(vkAllocateDescriptorSets(device, &ai, program.descriptorSets.data()),
                    "vkAllocateDescriptorSets(vkCtx.device, &ai, vkCtx.computeDescSets)");
}

VkWriteDescriptorSet vulkanStorageBufferWrite(VkDescriptorSet set, std::uint32_t binding,
                                              const VkDescriptorBufferInfo& info) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    return write;
}

VkWriteDescriptorSet vulkanStorageImageWrite(VkDescriptorSet set, std::uint32_t binding,
                                             const VkDescriptorImageInfo& info) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    write.pImageInfo = &info;
    return write;
}

void destroyVulkanComputeProgram(VkDevice device, VulkanComputeProgram& program) {
    if (program.descriptorPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, program.descriptorPool, nullptr);
    if (program.pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, program.pipeline, nullptr);
    if (program.pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, program.pipelineLayout, nullptr);
    if (program.setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, program.setLayout, nullptr);
    program = VulkanComputeProgram{};
}

void destroyVulkanSwapchain(VkDevice device, VulkanSwapchain& swapchain) {
    for (VkSemaphore semaphore : swapchain.renderFinishedSemaphores) {
        if (semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device, semaphore, nullptr);
    }
    if (swapchain.swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device, swapchain.swapchain, nullptr);
    swapchain = VulkanSwapchain{};
}

}  // namespace tavrin
