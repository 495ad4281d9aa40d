#include "render/vulkan/vulkan_context.h"

namespace tavrin {

VulkanContext vkCtx;

}  // namespace tavrin
