#include <gtest/gtest.h>

#include "render/letterbox.h"

namespace tavrin {
namespace {

TEST(LetterboxTarget, ScalesAndCentresThe2dPicture) {
    struct Case {
        std::uint32_t W, H;
        BlitTarget expected;
    };
    const Case cases[] = {
        {640, 320, {0, 0, 640, 320, false}},
        {1280, 640, {0, 0, 1280, 640, false}},          // exact 2:1, no bars
        {1280, 800, {0, 80, 1280, 720, true}},          // bars above and below
        {1600, 600, {200, 0, 1400, 600, true}},         // bars left and right
        {800, 800, {0, 200, 800, 600, true}},
        {641, 320, {0, 0, 640, 320, true}},             // one column left over
        {1, 1, {0, 0, 1, 1, false}},                    // never below 1 x 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(letterboxTarget(c.W, c.H, 640, 320, false), c.expected) << c.W << "x" << c.H;
    }
}

TEST(LetterboxTarget, RaycastViewCoversTheWholeImage) {
    EXPECT_EQ(letterboxTarget(1600, 600, 640, 320, true), (BlitTarget{0, 0, 1600, 600, false}));
    EXPECT_EQ(letterboxTarget(1280, 640, 1280, 640, true), (BlitTarget{0, 0, 1280, 640, false}));
}

TEST(LetterboxTarget, EmptyPictureCoversTheWholeImage) {
    EXPECT_EQ(letterboxTarget(800, 600, 0, 320, false), (BlitTarget{0, 0, 800, 600, false}));
}

}  // namespace
}  // namespace tavrin
