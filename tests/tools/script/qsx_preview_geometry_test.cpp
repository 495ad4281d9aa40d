#include <gtest/gtest.h>

#include <string>

#include "tools/script/qsx_preview_geometry.h"

namespace tavrin {
namespace {

TEST(QsxPreviewGeometry, FitsTheGameScreenAtFourToThreeCentred) {
    struct Case {
        int width, height;
        QsxPaneRect expected;
    };
    const Case cases[] = {
        {800, 400, {133, 0, 666, 400}},  // twice as wide as high: bars left and right
        {640, 480, {0, 0, 640, 480}},
        {400, 800, {0, 250, 400, 550}},  // tall: bars above and below
        {675, 771, {0, 132, 675, 638}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(fitGameRect(c.width, c.height), c.expected);
    }
}

TEST(QsxPreviewGeometry, MapsGameRectanglesIntoTheFittedRectangle) {
    const QsxPaneRect fitted = fitGameRect(800, 400);
    EXPECT_EQ(gameToClient(fitted, 0, 0, 640, 480), fitted);
    EXPECT_EQ(gameToClient(fitted, 0, 80, 640, 400), (QsxPaneRect{133, 66, 666, 333}));
    EXPECT_EQ(gameToClient(fitted, 320, 240, 320, 240), (QsxPaneRect{399, 200, 399, 200}));
}

TEST(QsxPreviewGeometry, HotspotsAreDrawnAsExclusiveRectangles) {
    const QsxPaneRect fitted{0, 0, 640, 480};
    QsxHotspot right;
    right.left = 576;
    right.top = 80;
    right.right = 639;
    right.bottom = 399;
    // The inclusive right edge 639 reaches 640, the fitted rectangle's edge.
    EXPECT_EQ(hotspotPaneRect(fitted, right), (QsxPaneRect{576, 80, 640, 400}));
    const QsxPaneRect half = fitGameRect(320, 240);
    EXPECT_EQ(hotspotPaneRect(half, right), (QsxPaneRect{288, 40, 320, 200}));
    // The largest extents stop at 0xFFFF instead of wrapping.
    QsxHotspot huge;
    huge.right = 0xFFFF;
    huge.bottom = 0xFFFF;
    EXPECT_EQ(hotspotPaneRect(fitted, huge), (QsxPaneRect{0, 0, 0xFFFF, 0xFFFF}));
}

TEST(QsxPreviewGeometry, GameVideosCoverTheMiddleBandOtherVideosTheScreen) {
    EXPECT_EQ(videoGameRows(320).top, 80);
    EXPECT_EQ(videoGameRows(320).bottom, 400);
    EXPECT_EQ(videoGameRows(480).top, 0);
    EXPECT_EQ(videoGameRows(480).bottom, 480);
    EXPECT_EQ(videoGameRows(200).bottom, 480);
}

}  // namespace
}  // namespace tavrin
