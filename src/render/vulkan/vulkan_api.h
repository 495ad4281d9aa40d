#pragma once
// The Vulkan types, without the loader's prototypes: every entry point is
// fetched at run time (vulkan_functions.h in the Windows build).

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>
