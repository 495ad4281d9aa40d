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

// Cursors made before any back end has initialised are made at this scale.
TEST(PresentScale, BeforeAnyBackEndThePictureIsAtItsOwnSize) { EXPECT_FLOAT_EQ(presentScale, 1.0f); }

TEST(RendererBackendTable, NativeBuildHasNoBackEnd) {
    // The native build has no window: both records are empty and no back end
    // can be selected; identifiers outside the table find no record.
    for (const RendererOperations& operations : rendererBackends) {
        EXPECT_EQ(operations.initialise, nullptr);
        EXPECT_EQ(operations.presentRaycast, nullptr);
        EXPECT_EQ(operations.presentFrame, nullptr);
        EXPECT_EQ(operations.resize, nullptr);
        EXPECT_EQ(operations.shutdown, nullptr);
    }
    EXPECT_FALSE(rendererBackendAvailable(rendererBackends, RendererBackend::Vulkan));
    EXPECT_FALSE(rendererBackendAvailable(rendererBackends, RendererBackend::DirectX));
    EXPECT_EQ(rendererOperations(rendererBackends, static_cast<RendererBackend>(2)), nullptr);
    EXPECT_EQ(rendererOperations(rendererBackends, static_cast<RendererBackend>(-1)), nullptr);
    EXPECT_EQ(rendererOperations(rendererBackends, RendererBackend::DirectX), &rendererBackends[1]);
}

void initialise(const PresentTarget&) {}
void presentFrame(const PresentTarget&, PresentedFrame) {}
void shutdown() {}

TEST(RendererBackendTable, EachIdentifierSelectsItsOwnRecord) {
    const RendererOperations complete{.initialise = initialise, .presentFrame = presentFrame, .shutdown = shutdown};
    const RendererBackendTable vulkanOnly{complete, RendererOperations{}};
    const RendererBackendTable directXOnly{RendererOperations{}, complete};
    EXPECT_EQ(rendererOperations(vulkanOnly, RendererBackend::Vulkan), &vulkanOnly[0]);
    EXPECT_EQ(rendererOperations(vulkanOnly, RendererBackend::DirectX), &vulkanOnly[1]);
    EXPECT_TRUE(rendererBackendAvailable(vulkanOnly, RendererBackend::Vulkan));
    EXPECT_FALSE(rendererBackendAvailable(vulkanOnly, RendererBackend::DirectX));
    EXPECT_FALSE(rendererBackendAvailable(directXOnly, RendererBackend::Vulkan));
    EXPECT_TRUE(rendererBackendAvailable(directXOnly, RendererBackend::DirectX));
}

TEST(RendererBackendTable, ABackEndIsAvailableWithInitialiseFramePresentAndShutdown) {
    const RendererOperations complete{.initialise = initialise, .presentFrame = presentFrame, .shutdown = shutdown};
    const RendererBackendTable table{complete, complete};
    EXPECT_TRUE(rendererBackendAvailable(table, RendererBackend::Vulkan));
    for (int missing = 0; missing < 3; ++missing) {
        RendererOperations partial = complete;
        if (missing == 0) partial.initialise = nullptr;
        if (missing == 1) partial.presentFrame = nullptr;
        if (missing == 2) partial.shutdown = nullptr;
        EXPECT_FALSE(rendererBackendAvailable(RendererBackendTable{complete, partial}, RendererBackend::DirectX))
            << missing;
    }
}

}  // namespace
}  // namespace tavrin
