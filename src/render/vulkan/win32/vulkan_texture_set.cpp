// The texture set: the storage image every picture passes through, the RGB24
// input buffer that feeds it, the processor staging buffer and the compute
// pipelines; plus the memory-type choice and buffer creation every Vulkan
// buffer of the back end uses.

#include <stdexcept>

#include "render/changed_rows.h"
#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"

namespace tavrin {
namespace {

// Releases a buffer and its memory, unmapping the memory first when `mapped`
// points at its mapping; every handle is left null.
void destroyBuffer(VkBuffer& buffer, VkDeviceMemory& memory, void** mapped = nullptr) {
    if (mapped != nullptr && *mapped != nullptr) {
        vkUnmapMemory(vkCtx.device, memory);
        *mapped = nullptr;
    }
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(vkCtx.device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
    }
    if (memory != VK_NULL_HANDLE) {
        vkFreeMemory(vkCtx.device, memory, nullptr);
        memory = VK_NULL_HANDLE;
    }
}

void destroyRgbInputBuffer() {
    destroyBuffer(vkCtx.rgbInputBuffer, vkCtx.rgbInputBufferMemory, &vkCtx.mappedRGBInput);
}

void createRgbInputBuffer(std::uint32_t width, std::uint32_t height) {
    destroyRgbInputBuffer();
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vkCtx.physicalDevice, &properties);
    vkCtx.rgbInputSize = std::uint64_t{width} * height * 3;
    vkCtx.rgbInputSliceSize =
        alignedVulkanSliceSize(vkCtx.rgbInputSize, properties.limits.minStorageBufferOffsetAlignment);

    createVulkanBuffer(vulkanFramesInFlight * vkCtx.rgbInputSliceSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                       vkCtx.rgbInputBuffer, vkCtx.rgbInputBufferMemory);
    TAVRIN_VK_CHECK(vkMapMemory(vkCtx.device, vkCtx.rgbInputBufferMemory, 0, VK_WHOLE_SIZE, 0, &vkCtx.mappedRGBInput));
}

void writeRgbComputeDescriptors() {
    if (vkCtx.computeDescSets[0] == VK_NULL_HANDLE) return;
    for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
        VkDescriptorBufferInfo bufferInfo{};
        bufferInfo.buffer = vkCtx.rgbInputBuffer;
        bufferInfo.offset = i * vkCtx.rgbInputSliceSize;
        bufferInfo.range = vkCtx.rgbInputSize;
        VkDescriptorImageInfo imageInfo{};
        imageInfo.imageView = vkCtx.textureImageView;
        imageInfo.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        VkWriteDescriptorSet writes[2]{};
        writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[0].dstSet = vkCtx.computeDescSets[i];
        writes[0].dstBinding = 0;
        writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[1].dstSet = vkCtx.computeDescSets[i];
        writes[1].dstBinding = 1;
        writes[1].descriptorCount = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[1].pImageInfo = &imageInfo;
        vkUpdateDescriptorSets(vkCtx.device, 2, writes, 0, nullptr);
    }
}

void createRgbComputePipeline() {
    VkDescriptorSetLayoutBinding bindings[2]{};
    bindings[0].binding = 0;
    bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    bindings[0].descriptorCount = 1;
    bindings[0].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    bindings[1].binding = 1;
    bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    bindings[1].descriptorCount = 1;
    bindings[1].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    VkDescriptorSetLayoutCreateInfo dsl{};
    dsl.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    dsl.bindingCount = 2;
    dsl.pBindings = bindings;
    TAVRIN_VK_CHECK(vkCreateDescriptorSetLayout(vkCtx.device, &dsl, nullptr, &vkCtx.computeDescSetLayout));

    VkPushConstantRange pushRange{};
    pushRange.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    pushRange.offset = 0;
    pushRange.size = 8;  // width, height
    VkPipelineLayoutCreateInfo pl{};
    pl.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &vkCtx.computeDescSetLayout;
    pl.pushConstantRangeCount = 1;
    pl.pPushConstantRanges = &pushRange;
    TAVRIN_VK_CHECK(vkCreatePipelineLayout(vkCtx.device, &pl, nullptr, &vkCtx.computePipelineLayout));

    const auto program = rgbToImageProgram();
    VkShaderModuleCreateInfo sm{};
    sm.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    sm.codeSize = program.size_bytes();
    sm.pCode = program.data();
    VkShaderModule module = VK_NULL_HANDLE;
    TAVRIN_VK_CHECK(vkCreateShaderModule(vkCtx.device, &sm, nullptr, &module));

    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = vkCtx.computePipelineLayout;
    const VkResult pipelineResult =
        vkCreateComputePipelines(vkCtx.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vkCtx.computePipeline);
    vkDestroyShaderModule(vkCtx.device, module, nullptr);
    TAVRIN_VK_CHECK(pipelineResult);

    VkDescriptorPoolSize sizes[2]{};
    sizes[0].type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    sizes[0].descriptorCount = vulkanFramesInFlight;
    sizes[1].type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    sizes[1].descriptorCount = vulkanFramesInFlight;
    VkDescriptorPoolCreateInfo dp{};
    dp.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dp.maxSets = vulkanFramesInFlight;
    dp.poolSizeCount = 2;
    dp.pPoolSizes = sizes;
    TAVRIN_VK_CHECK(vkCreateDescriptorPool(vkCtx.device, &dp, nullptr, &vkCtx.computeDescPool));

    const VkDescriptorSetLayout layouts[vulkanFramesInFlight] = {vkCtx.computeDescSetLayout,
                                                                 vkCtx.computeDescSetLayout};
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = vkCtx.computeDescPool;
    ai.descriptorSetCount = vulkanFramesInFlight;
    ai.pSetLayouts = layouts;
    TAVRIN_VK_CHECK(vkAllocateDescriptorSets(vkCtx.device, &ai, vkCtx.computeDescSets));
    writeRgbComputeDescriptors();
}

void createVulkanTextureSet(std::uint32_t width, std::uint32_t height) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    TAVRIN_VK_CHECK(vkCreateImage(vkCtx.device, &imageInfo, nullptr, &vkCtx.textureImage));
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(vkCtx.device, vkCtx.textureImage, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = findVulkanMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    TAVRIN_VK_CHECK(vkAllocateMemory(vkCtx.device, &allocInfo, nullptr, &vkCtx.textureImageMemory));
    TAVRIN_VK_CHECK(vkBindImageMemory(vkCtx.device, vkCtx.textureImage, vkCtx.textureImageMemory, 0));
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = vkCtx.textureImage;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    TAVRIN_VK_CHECK(vkCreateImageView(vkCtx.device, &viewInfo, nullptr, &vkCtx.textureImageView));

    destroyStagingBuffer();
    vkCtx.stagingRowPitch = std::uint64_t{width} * 4;
    createRgbInputBuffer(width, height);
    if (vkCtx.computePipeline == VK_NULL_HANDLE) createRgbComputePipeline();
    writeRgbComputeDescriptors();
    // A raycast pipeline that failed before is tried again at every rebuild.
    if (vkCtx.raycastPipeline == VK_NULL_HANDLE) createVulkanRaycastPipeline();

    for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
        bool force = false;
        resetPreviousFrame(vkCtx.previousFrames[i], force, static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height));
        vkCtx.forceFullUpload[i] = force;
    }
    vkCtx.raycastDescriptorsDirty = true;
    vkCtx.textureWidth = width;
    vkCtx.textureHeight = height;
    vkCtx.textureLayout = VK_IMAGE_LAYOUT_UNDEFINED;
}

}  // namespace

std::uint32_t findVulkanMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags required) {
    const auto index = findVulkanMemoryTypeIndex(vkCtx.memoryProperties, typeBits, required);
    if (!index) throw std::runtime_error("Failed memory type");
    return *index;
}

void createVulkanBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags memoryFlags,
                        VkBuffer& buffer, VkDeviceMemory& memory) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    TAVRIN_VK_CHECK(vkCreateBuffer(vkCtx.device, &info, nullptr, &buffer));
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(vkCtx.device, buffer, &requirements);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = requirements.size;
    alloc.memoryTypeIndex = findVulkanMemoryType(requirements.memoryTypeBits, memoryFlags);
    TAVRIN_VK_CHECK(vkAllocateMemory(vkCtx.device, &alloc, nullptr, &memory));
    TAVRIN_VK_CHECK(vkBindBufferMemory(vkCtx.device, buffer, memory, 0));
}

void recreateDeviceBuffer(VkDeviceSize size, VkBuffer& buffer, VkDeviceMemory& memory) {
    destroyBuffer(buffer, memory);
    createVulkanBuffer(size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                       VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffer, memory);
}

void recreateVulkanTextureSet(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    if (vkCtx.textureImage != VK_NULL_HANDLE) TAVRIN_VK_CHECK(vkDeviceWaitIdle(vkCtx.device));
    destroyVulkanTextureSet();
    destroyStagingBuffer();
    createVulkanTextureSet(width, height);
}

void destroyVulkanTextureSet() {
    if (vkCtx.textureImageView != VK_NULL_HANDLE) {
        vkDestroyImageView(vkCtx.device, vkCtx.textureImageView, nullptr);
        vkCtx.textureImageView = VK_NULL_HANDLE;
    }
    if (vkCtx.textureImage != VK_NULL_HANDLE) {
        vkDestroyImage(vkCtx.device, vkCtx.textureImage, nullptr);
        vkCtx.textureImage = VK_NULL_HANDLE;
    }
    if (vkCtx.textureImageMemory != VK_NULL_HANDLE) {
        vkFreeMemory(vkCtx.device, vkCtx.textureImageMemory, nullptr);
        vkCtx.textureImageMemory = VK_NULL_HANDLE;
    }
    vkCtx.textureLayout = VK_IMAGE_LAYOUT_UNDEFINED;
}

void destroyStagingBuffer() {
    destroyBuffer(vkCtx.stagingBuffer, vkCtx.stagingBufferMemory, &vkCtx.mappedStagingData);
}

void destroyVulkanPipelines() {
    const VkDevice device = vkCtx.device;
    destroyRgbInputBuffer();
    if (vkCtx.computeDescPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, vkCtx.computeDescPool, nullptr);
    if (vkCtx.computePipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, vkCtx.computePipeline, nullptr);
    if (vkCtx.computePipelineLayout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device, vkCtx.computePipelineLayout, nullptr);
    }
    if (vkCtx.computeDescSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, vkCtx.computeDescSetLayout, nullptr);
    }
    vkCtx.computeDescPool = VK_NULL_HANDLE;
    vkCtx.computePipeline = VK_NULL_HANDLE;
    vkCtx.computePipelineLayout = VK_NULL_HANDLE;
    vkCtx.computeDescSetLayout = VK_NULL_HANDLE;
    vkCtx.computeDescSets[0] = vkCtx.computeDescSets[1] = VK_NULL_HANDLE;

    destroyBuffer(vkCtx.raycastUploadBuffer, vkCtx.raycastUploadMemory, &vkCtx.mappedRaycastUpload);
    destroyBuffer(vkCtx.ghostBuffer, vkCtx.ghostMemory);
    destroyBuffer(vkCtx.tileMapBuffer, vkCtx.tileMapMemory);
    if (vkCtx.raycastDescPool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, vkCtx.raycastDescPool, nullptr);
    if (vkCtx.raycastPipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, vkCtx.raycastPipeline, nullptr);
    if (vkCtx.raycastPipelineLayout != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device, vkCtx.raycastPipelineLayout, nullptr);
    }
    if (vkCtx.raycastDescSetLayout != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, vkCtx.raycastDescSetLayout, nullptr);
    }
    vkCtx.raycastDescPool = VK_NULL_HANDLE;
    vkCtx.raycastPipeline = VK_NULL_HANDLE;
    vkCtx.raycastPipelineLayout = VK_NULL_HANDLE;
    vkCtx.raycastDescSetLayout = VK_NULL_HANDLE;
    vkCtx.raycastDescSet = VK_NULL_HANDLE;
}

}  // namespace tavrin
