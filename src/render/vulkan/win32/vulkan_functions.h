#pragma once
// The Vulkan entry points the back end calls, fetched at run time from the
// system's vulkan-1.dll (mingw has no import library for it). They carry the
// API's own names inside namespace tavrin, so every call reads as written in
// the API and its checked text quotes it that way.

#ifndef VK_USE_PLATFORM_WIN32_KHR
#define VK_USE_PLATFORM_WIN32_KHR
#endif
#include <windows.h>

#include <string>

#include "render/vulkan/vulkan_api.h"
#include <vulkan/vulkan_win32.h>

// Fetched with vkGetInstanceProcAddr(nullptr, ...).
#define TAVRIN_VK_GLOBAL_FUNCTIONS(X) X(vkCreateInstance)

// Fetched with vkGetInstanceProcAddr(instance, ...) once the instance exists.
#define TAVRIN_VK_INSTANCE_FUNCTIONS(X)       \
    X(vkDestroyInstance)                      \
    X(vkEnumeratePhysicalDevices)             \
    X(vkGetPhysicalDeviceProperties)          \
    X(vkGetPhysicalDeviceMemoryProperties)    \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceFormatProperties)    \
    X(vkEnumerateDeviceExtensionProperties)   \
    X(vkCreateDevice)                         \
    X(vkDestroySurfaceKHR)                    \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)   \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)   \
    X(vkDestroyDevice)                        \
    X(vkGetDeviceQueue)                       \
    X(vkDeviceWaitIdle)                       \
    X(vkCreateSwapchainKHR)                   \
    X(vkDestroySwapchainKHR)                  \
    X(vkGetSwapchainImagesKHR)                \
    X(vkAcquireNextImageKHR)                  \
    X(vkQueuePresentKHR)                      \
    X(vkQueueSubmit)                          \
    X(vkQueueWaitIdle)                        \
    X(vkCreateCommandPool)                    \
    X(vkDestroyCommandPool)                   \
    X(vkAllocateCommandBuffers)               \
    X(vkFreeCommandBuffers)                   \
    X(vkResetCommandBuffer)                   \
    X(vkBeginCommandBuffer)                   \
    X(vkEndCommandBuffer)                     \
    X(vkCreateSemaphore)                      \
    X(vkDestroySemaphore)                     \
    X(vkCreateFence)                          \
    X(vkDestroyFence)                         \
    X(vkWaitForFences)                        \
    X(vkResetFences)                          \
    X(vkCreateImage)                          \
    X(vkDestroyImage)                         \
    X(vkGetImageMemoryRequirements)           \
    X(vkBindImageMemory)                      \
    X(vkCreateImageView)                      \
    X(vkDestroyImageView)                     \
    X(vkCreateBuffer)                         \
    X(vkDestroyBuffer)                        \
    X(vkGetBufferMemoryRequirements)          \
    X(vkBindBufferMemory)                     \
    X(vkAllocateMemory)                       \
    X(vkFreeMemory)                           \
    X(vkMapMemory)                            \
    X(vkUnmapMemory)                          \
    X(vkCreateDescriptorSetLayout)            \
    X(vkDestroyDescriptorSetLayout)           \
    X(vkCreatePipelineLayout)                 \
    X(vkDestroyPipelineLayout)                \
    X(vkCreateShaderModule)                   \
    X(vkDestroyShaderModule)                  \
    X(vkCreateComputePipelines)               \
    X(vkDestroyPipeline)                      \
    X(vkCreateDescriptorPool)                 \
    X(vkDestroyDescriptorPool)                \
    X(vkAllocateDescriptorSets)               \
    X(vkUpdateDescriptorSets)                 \
    X(vkCmdPipelineBarrier)                   \
    X(vkCmdBindPipeline)                      \
    X(vkCmdBindDescriptorSets)                \
    X(vkCmdPushConstants)                     \
    X(vkCmdDispatch)                          \
    X(vkCmdCopyBuffer)                        \
    X(vkCmdCopyBufferToImage)                 \
    X(vkCmdCopyImageToBuffer)                 \
    X(vkCmdClearColorImage)                   \
    X(vkCmdCopyImage)                         \
    X(vkCmdBlitImage)

namespace tavrin {

extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
#define TAVRIN_VK_DECLARE(name) extern PFN_##name name;
TAVRIN_VK_GLOBAL_FUNCTIONS(TAVRIN_VK_DECLARE)
TAVRIN_VK_INSTANCE_FUNCTIONS(TAVRIN_VK_DECLARE)
#undef TAVRIN_VK_DECLARE

// Loads vulkan-1.dll (once per process) and fetches the global entry points.
// Raises "Failed to load vulkan-1.dll" when the system has no Vulkan loader.
void loadVulkanGlobalFunctions();

// Fetches every instance and device entry point through the instance.
// Raises "Failed to get <name>" when one is missing.
void loadVulkanInstanceFunctions(VkInstance instance);

// Back to null entry points (after the instance is destroyed).
void clearVulkanInstanceFunctions();

// Writes text to the debugger output (UTF-8 in, UTF-16 out).
void vulkanDebugOutput(const std::string& text);

}  // namespace tavrin
