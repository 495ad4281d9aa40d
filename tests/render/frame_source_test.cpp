#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/frame_source.h"

namespace tavrin {
namespace {

std::vector<std::uint8_t> installedPicture(614400, 7);

TEST(FrameSource, EmptyUntilTheEngineInstallsOne) {
    presentedFrameSource = nullptr;
    EXPECT_TRUE(currentViewPicture().empty());
    presentedFrameSource = [] { return PresentedFrame(installedPicture); };
    const PresentedFrame picture = currentViewPicture();
    EXPECT_EQ(picture.data(), installedPicture.data());
    EXPECT_EQ(picture.size(), presentedFrameBytes);
    presentedFrameSource = nullptr;
}

}  // namespace
}  // namespace tavrin
