#include <gtest/gtest.h>

#include "render/renderer_backend.h"

namespace tavrin {
namespace {

TEST(PresentScale, IsClientWidthOver640In2dAndOneInRaycast) {
    struct Case {
        std::int32_t width;
        bool raycast;
        float scale;
    };
    for (const Case& c : {Case{1280, false, 2.0f}, Case{960, false, 1.5f}, Case{640, false, 1.0f},
                          Case{1280, true, 1.0f}, Case{333, true, 1.0f}, Case{0, false, 0.0f}}) {
        EXPECT_FLOAT_EQ(presentScaleFor(c.width, c.raycast), c.scale) << c.width;
    }
}

TEST(PresentScale, StartsAtOne) { EXPECT_FLOAT_EQ(presentScale, 1.0f); }

TEST(RendererBackendTable, IdentifiersAndShape) {
    EXPECT_EQ(static_cast<int>(RendererBackend::Vulkan), 0);
    EXPECT_EQ(static_cast<int>(RendererBackend::DirectX), 1);
    EXPECT_EQ(rendererBackends.size(), 4u);
    EXPECT_EQ(rendererBackends[0].size(), 2u);
}

TEST(RendererBackendTable, NativeBuildHasNoBackEnd) {
    // The native build has no window: every slot is empty and no back end
    // can be selected; lookups outside the table give null too.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 2; ++column) {
            EXPECT_EQ(rendererOperation(static_cast<RendererOperation>(row), static_cast<RendererBackend>(column)),
                      nullptr);
        }
    }
    EXPECT_FALSE(rendererBackendAvailable(RendererBackend::Vulkan));
    EXPECT_FALSE(rendererBackendAvailable(RendererBackend::DirectX));
    EXPECT_EQ(rendererOperation(RendererOperation::initialise, static_cast<RendererBackend>(2)), nullptr);
    EXPECT_EQ(rendererOperation(RendererOperation::initialise, static_cast<RendererBackend>(-1)), nullptr);
    EXPECT_EQ(rendererOperation(static_cast<RendererOperation>(4), RendererBackend::Vulkan), nullptr);
    EXPECT_EQ(rendererResize(RendererBackend::Vulkan), nullptr);
}

}  // namespace
}  // namespace tavrin
