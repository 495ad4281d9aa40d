// Vulkan instance, device, swap chain and the context record's life cycle.

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "render/renderer_backend.h"
#include "render/vulkan/vulkan_check.h"
#include "render/vulkan/vulkan_choices.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"

namespace tavrin {
namespace {

constexpr char applicationName[] = "tavrin " TAVRIN_VERSION_TEXT;

bool familyCanPresent(VkPhysicalDevice device, VkSurfaceKHR surface, std::uint32_t family,
                      const VkQueueFamilyProperties& properties) {
    constexpr VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    if ((properties.queueFlags & needed) != needed) return false;
    VkBool32 supported = VK_FALSE;
    if (vkGetPhysicalDeviceSurfaceSupportKHR(device, family, surface, &supported) != VK_SUCCESS) return false;
    return supported == VK_TRUE;
}

std::vector<VkQueueFamilyProperties> queueFamilies(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    families.resize(count);
    return families;
}

bool listsSwapchainExtension(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    if (vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkExtensionProperties> extensions(count);
    const VkResult result = vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) return false;
    extensions.resize(std::min<std::size_t>(count, extensions.size()));
    return std::any_of(extensions.begin(), extensions.end(), [](const VkExtensionProperties& extension) {
        return std::strcmp(extension.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0;
    });
}

}  // namespace

std::uint64_t scoreVulkanDevice(const VulkanContext& vkCtx, VkPhysicalDevice physicalDevice) {
    VulkanDeviceFacts facts;
    const auto families = queueFamilies(physicalDevice);
    for (std::uint32_t family = 0; family < families.size() && !facts.presentableQueue; ++family) {
        facts.presentableQueue = familyCanPresent(physicalDevice, vkCtx.surface, family, families[family]);
    }
    facts.swapchainExtension = listsSwapchainExtension(physicalDevice);
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, VK_FORMAT_R8G8B8A8_UNORM, &formatProperties);
    facts.rgbaOptimalFeatures = formatProperties.optimalTilingFeatures;
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    facts.vendorId = properties.vendorID;
    facts.deviceType = properties.deviceType;
    facts.maxImageDimension2D = properties.limits.maxImageDimension2D;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &facts.memory);
    return scoreVulkanDeviceFacts(facts);
}

void initVulkanRenderer(VulkanContext& vkCtx, const PresentTarget& target) {
    loadVulkanGlobalFunctions();

    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = applicationName;
    appInfo.applicationVersion = VK_MAKE_API_VERSION(0, 1, 0, 1120);
    appInfo.pEngineName = applicationName;
    appInfo.engineVersion = VK_MAKE_API_VERSION(0, 1, 0, 1120);
    appInfo.apiVersion = VK_API_VERSION_1_0;
    const char* const instanceExtensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_WIN32_SURFACE_EXTENSION_NAME};
    VkInstanceCreateInfo instInfo{};
    instInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instInfo.pApplicationInfo = &appInfo;
    instInfo.enabledExtensionCount = 2;
    instInfo.ppEnabledExtensionNames = instanceExtensions;
    TAVRIN_VK_CHECK(vkCreateInstance(&instInfo, nullptr, &vkCtx.instance));
    loadVulkanInstanceFunctions(vkCtx.instance);

    const auto pfnCreateWin32SurfaceKHR = reinterpret_cast<PFN_vkCreateWin32SurfaceKHR>(
        vkGetInstanceProcAddr(vkCtx.instance, "vkCreateWin32SurfaceKHR"));
    if (pfnCreateWin32SurfaceKHR == nullptr) throw std::runtime_error("Failed to get vkCreateWin32SurfaceKHR");
    VkWin32SurfaceCreateInfoKHR surfInfo{};
    surfInfo.sType = VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR;
    surfInfo.hinstance = GetModuleHandleW(nullptr);
    surfInfo.hwnd = static_cast<HWND>(target.window);
    TAVRIN_VK_CHECK(pfnCreateWin32SurfaceKHR(vkCtx.instance, &surfInfo, nullptr, &vkCtx.surface));

    std::uint32_t devCount = 0;
    TAVRIN_VK_CHECK(vkEnumeratePhysicalDevices(vkCtx.instance, &devCount, nullptr));
    if (devCount == 0) throw std::runtime_error("No Vulkan-capable GPU found");
    std::vector<VkPhysicalDevice> devs(devCount);
    TAVRIN_VK_CHECK(vkEnumeratePhysicalDevices(vkCtx.instance, &devCount, devs.data()));
    devs.resize(devCount);

    // A later device wins only with a strictly higher score: among equals the
    // first enumerated stays.
    std::uint64_t bestScore = 0;
    vkCtx.physicalDevice = devs.front();
    for (VkPhysicalDevice candidate : devs) {
        const std::uint64_t score = scoreVulkanDevice(vkCtx, candidate);
        if (score > bestScore) {
            bestScore = score;
            vkCtx.physicalDevice = candidate;
        }
    }
    if (scoreVulkanDevice(vkCtx, vkCtx.physicalDevice) == 0) {
        throw std::runtime_error("No Vulkan GPU supports graphics and presentation");
    }

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(vkCtx.physicalDevice, &properties);
    vkGetPhysicalDeviceMemoryProperties(vkCtx.physicalDevice, &vkCtx.memoryProperties);
    vulkanDebugOutput(std::string("Selected high-performance Vulkan adapter: ") + properties.deviceName + "\n");
    vkCtx.dungeonDevice = DungeonDevice{properties.deviceName, vulkanSoftwareDevice(properties.deviceType)};

    const auto families = queueFamilies(vkCtx.physicalDevice);
    for (std::uint32_t family = 0; family < families.size(); ++family) {
        if (familyCanPresent(vkCtx.physicalDevice, vkCtx.surface, family, families[family])) {
            vkCtx.queueFamilyIndex = family;
            break;
        }
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = vkCtx.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    const char* const deviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo devInfo{};
    devInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    devInfo.queueCreateInfoCount = 1;
    devInfo.pQueueCreateInfos = &queueInfo;
    devInfo.enabledExtensionCount = 1;
    devInfo.ppEnabledExtensionNames = deviceExtensions;
    TAVRIN_VK_CHECK(vkCreateDevice(vkCtx.physicalDevice, &devInfo, nullptr, &vkCtx.device));
    vkGetDeviceQueue(vkCtx.device, vkCtx.queueFamilyIndex, 0, &vkCtx.graphicsQueue);

    createVulkanSwapchain(vkCtx, vulkanClientSize(target.clientWidth), vulkanClientSize(target.clientHeight));

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = vkCtx.queueFamilyIndex;
    TAVRIN_VK_CHECK(vkCreateCommandPool(vkCtx.device, &poolInfo, nullptr, &vkCtx.commandPool));
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = vkCtx.commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = vulkanFramesInFlight;
    TAVRIN_VK_CHECK(vkAllocateCommandBuffers(vkCtx.device, &allocInfo, vkCtx.commandBuffers));

    VkSemaphoreCreateInfo semInfo{};
    semInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;  // the first wait of each slot returns at once
    for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
        TAVRIN_VK_CHECK(vkCreateSemaphore(vkCtx.device, &semInfo, nullptr, &vkCtx.imageAvailableSemaphores[i]));
        TAVRIN_VK_CHECK(vkCreateFence(vkCtx.device, &fenceInfo, nullptr, &vkCtx.inFlightFences[i]));
    }

    if (target.raycastActive) {
        recreateVulkanTextureSet(vkCtx, vulkanClientSize(target.clientWidth), vulkanClientSize(target.clientHeight));
    } else {
        recreateVulkanTextureSet(vkCtx, 640, 320);
    }
    presentScale = presentScaleFor(target.clientWidth, target.raycastActive);
}

void createVulkanSwapchain(VulkanContext& vkCtx, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return;
    if (vkCtx.swapchain.swapchain != VK_NULL_HANDLE) TAVRIN_VK_CHECK(vkDeviceWaitIdle(vkCtx.device));

    VkSurfaceCapabilitiesKHR caps{};
    TAVRIN_VK_CHECK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vkCtx.physicalDevice, vkCtx.surface, &caps));
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
        throw std::runtime_error("Vulkan surface does not support transfer presentation");
    }

    std::uint32_t formatCount = 0;
    TAVRIN_VK_CHECK(vkGetPhysicalDeviceSurfaceFormatsKHR(vkCtx.physicalDevice, vkCtx.surface, &formatCount, nullptr));
    if (formatCount == 0) throw std::runtime_error("No Vulkan surface formats");
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    TAVRIN_VK_CHECK(vkGetPhysicalDeviceSurfaceFormatsKHR(vkCtx.physicalDevice, vkCtx.surface, &formatCount, formats.data()));
    formats.resize(formatCount);

    const auto blitTarget = [&vkCtx](VkFormat format) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(vkCtx.physicalDevice, format, &properties);
        return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT) != 0;
    };
    const auto chosenFormat = chooseVulkanSurfaceFormat(formats, blitTarget);
    if (!chosenFormat) throw std::runtime_error("No Vulkan UNORM surface supports image blitting");

    // A minimised window reports a 0 x 0 extent: keep what exists and present
    // nothing until the window has a size again.
    const VkExtent2D extent = chooseVulkanSwapchainExtent(caps, width, height);
    if (extent.width == 0 || extent.height == 0) return;

    VulkanSwapchain& current = vkCtx.swapchain;
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = vkCtx.surface;
    info.minImageCount = chooseVulkanImageCount(caps);
    info.imageFormat = chosenFormat->format;
    info.imageColorSpace = chosenFormat->colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = chooseVulkanCompositeAlpha(caps);
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    info.oldSwapchain = current.swapchain;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    TAVRIN_VK_CHECK(vkCreateSwapchainKHR(vkCtx.device, &info, nullptr, &swapchain));

    // The old swap chain goes with its semaphores; the new one gets its own.
    destroyVulkanSwapchain(vkCtx.device, current);
    current.swapchain = swapchain;
    current.extent = extent;
    current.format = chosenFormat->format;

    std::uint32_t count = 0;
    TAVRIN_VK_CHECK(vkGetSwapchainImagesKHR(vkCtx.device, swapchain, &count, nullptr));
    current.images.resize(count);
    checkVulkanCall(vkGetSwapchainImagesKHR(vkCtx.device, swapchain, &count, current.images.data()),
                    "vkGetSwapchainImagesKHR(vkCtx.device, swapchain, &count, vkCtx.swapchainImages.data())");
    current.images.resize(count);

    current.renderFinishedSemaphores.assign(current.images.size(), VK_NULL_HANDLE);
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    for (VkSemaphore& semaphore : current.renderFinishedSemaphores) {
        TAVRIN_VK_CHECK(vkCreateSemaphore(vkCtx.device, &semaphoreInfo, nullptr, &semaphore));
    }
    current.outdated = false;
}

void resizeVulkanRenderer(VulkanContext& vkCtx, const PresentTarget& target, std::uint32_t width,
                          std::uint32_t height) {
    // Not initialised: nothing to adapt. The device, not the swap chain, says
    // so: a window that started minimised has a device but no swap chain yet,
    // and its first real size must create one.
    if (vkCtx.device == VK_NULL_HANDLE || width == 0 || height == 0) return;
    createVulkanSwapchain(vkCtx, width, height);
    if (target.raycastActive) {
        recreateVulkanTextureSet(vkCtx, vkCtx.swapchain.extent.width, vkCtx.swapchain.extent.height);
    } else if (vkCtx.texture.width != 640 || vkCtx.texture.height != 320) {
        recreateVulkanTextureSet(vkCtx, 640, 320);
    }
}

void shutdownVulkanRenderer(VulkanContext& vkCtx) {
    if (vkCtx.device != VK_NULL_HANDLE) {
        (void)vkDeviceWaitIdle(vkCtx.device);
        destroyVulkanRaycastResources(vkCtx);
        destroyVulkanTextureSet(vkCtx);
        destroyVulkanSwapchain(vkCtx.device, vkCtx.swapchain);
    }
    if (vkCtx.surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(vkCtx.instance, vkCtx.surface, nullptr);
    if (vkCtx.device != VK_NULL_HANDLE) {
        for (std::uint32_t i = 0; i < vulkanFramesInFlight; ++i) {
            if (vkCtx.imageAvailableSemaphores[i] != VK_NULL_HANDLE) {
                vkDestroySemaphore(vkCtx.device, vkCtx.imageAvailableSemaphores[i], nullptr);
            }
            if (vkCtx.inFlightFences[i] != VK_NULL_HANDLE) vkDestroyFence(vkCtx.device, vkCtx.inFlightFences[i], nullptr);
        }
        // The pool frees its command buffers.
        if (vkCtx.commandPool != VK_NULL_HANDLE) vkDestroyCommandPool(vkCtx.device, vkCtx.commandPool, nullptr);
        vkDestroyDevice(vkCtx.device, nullptr);
    }
    if (vkCtx.instance != VK_NULL_HANDLE && vkDestroyInstance != nullptr) vkDestroyInstance(vkCtx.instance, nullptr);
    vkCtx = VulkanContext{};
    clearVulkanInstanceFunctions();
}

}  // namespace tavrin
