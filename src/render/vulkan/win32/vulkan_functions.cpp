#include "render/vulkan/win32/vulkan_functions.h"

#include <stdexcept>
#include <string>

#include "core/win32/wide_text.h"

namespace tavrin {

PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define TAVRIN_VK_DEFINE(name) PFN_##name name = nullptr;
TAVRIN_VK_GLOBAL_FUNCTIONS(TAVRIN_VK_DEFINE)
TAVRIN_VK_INSTANCE_FUNCTIONS(TAVRIN_VK_DEFINE)
#undef TAVRIN_VK_DEFINE

namespace {

template <class Function>
void fetch(VkInstance instance, Function& slot, const char* name) {
    slot = reinterpret_cast<Function>(vkGetInstanceProcAddr(instance, name));
    if (slot == nullptr) throw std::runtime_error(std::string("Failed to get ") + name);
}

}  // namespace

void loadVulkanGlobalFunctions() {
    if (vkGetInstanceProcAddr == nullptr) {
        // The module stays loaded for the life of the process: a later
        // initialise (after a back-end switch) fetches from it again.
        HMODULE module = LoadLibraryW(L"vulkan-1.dll");
        if (module == nullptr) throw std::runtime_error("Failed to load vulkan-1.dll");
        vkGetInstanceProcAddr =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(reinterpret_cast<void*>(GetProcAddress(module, "vkGetInstanceProcAddr")));
        if (vkGetInstanceProcAddr == nullptr) throw std::runtime_error("Failed to get vkGetInstanceProcAddr");
    }
#define TAVRIN_VK_FETCH(name) fetch(VK_NULL_HANDLE, name, #name);
    TAVRIN_VK_GLOBAL_FUNCTIONS(TAVRIN_VK_FETCH)
#undef TAVRIN_VK_FETCH
}

void loadVulkanInstanceFunctions(VkInstance instance) {
#define TAVRIN_VK_FETCH(name) fetch(instance, name, #name);
    TAVRIN_VK_INSTANCE_FUNCTIONS(TAVRIN_VK_FETCH)
#undef TAVRIN_VK_FETCH
}

void clearVulkanInstanceFunctions() {
#define TAVRIN_VK_CLEAR(name) name = nullptr;
    TAVRIN_VK_INSTANCE_FUNCTIONS(TAVRIN_VK_CLEAR)
#undef TAVRIN_VK_CLEAR
}

void vulkanDebugOutput(const std::string& text) { OutputDebugStringW(widen(text).c_str()); }

}  // namespace tavrin
