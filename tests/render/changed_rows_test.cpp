#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/changed_rows.h"

namespace tavrin {
namespace {

// A picture of w x h RGB24 pixels whose every byte depends on its position
// and on a seed, so that two seeds differ in every row.
std::vector<std::uint8_t> pattern(int w, int h, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + 1);
    return bytes;
}

std::vector<std::uint64_t> allRows(int h) {
    std::vector<std::uint64_t> rows;
    for (int r = 0; r < h; ++r) rows.push_back(static_cast<std::uint64_t>(r));
    return rows;
}

TEST(CollectChangedRows, IdenticalPictureYieldsNothingAndLeavesRetainedCopy) {
    const auto picture = pattern(640, 320, 1);
    std::vector<std::uint8_t> previous = picture;
    EXPECT_TRUE(collectChangedRows(picture, previous, 640, 320, false).empty());
    EXPECT_EQ(previous, picture);
}

TEST(CollectChangedRows, ForcedCallReportsEveryRowEvenWhenUnchanged) {
    const auto picture = pattern(8, 5, 1);
    std::vector<std::uint8_t> previous = picture;
    EXPECT_EQ(collectChangedRows(picture, previous, 8, 5, true), allRows(5));
    EXPECT_EQ(previous, picture);
}

TEST(CollectChangedRows, ReportsOnlyChangedRowsAndCopiesThem) {
    auto picture = pattern(640, 320, 1);
    std::vector<std::uint8_t> previous = picture;
    // Change one byte in rows 3, 4, 5, 9 and 319 (the last byte of the picture).
    for (int row : {3, 4, 5, 9}) picture[static_cast<std::size_t>(row) * 1920 + 100] ^= 0xFF;
    picture.back() ^= 0x01;
    EXPECT_EQ(collectChangedRows(picture, previous, 640, 320, false),
              (std::vector<std::uint64_t>{3, 4, 5, 9, 319}));
    EXPECT_EQ(previous, picture);
    // The same picture again: the retained copy caught up, nothing changes.
    EXPECT_TRUE(collectChangedRows(picture, previous, 640, 320, false).empty());
}

TEST(CollectChangedRows, ShortPictureReportsMissingRowsOnEveryUnforcedCall) {
    const auto full = pattern(4, 4, 2);
    // Two complete rows and half of the third.
    const std::vector<std::uint8_t> picture(full.begin(), full.begin() + 12 * 2 + 6);
    std::vector<std::uint8_t> previous = full;
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(collectChangedRows(picture, previous, 4, 4, false), (std::vector<std::uint64_t>{2, 3}));
        std::vector<std::uint8_t> expected(full.begin(), full.begin() + 24);
        expected.resize(48, 0);
        EXPECT_EQ(previous, expected);
    }
}

TEST(CollectChangedRows, ShortPictureForcedKeepsAvailableBytesThenZeros) {
    const auto full = pattern(4, 3, 3);
    const std::vector<std::uint8_t> picture(full.begin(), full.begin() + 17);
    std::vector<std::uint8_t> previous(36, 0xAA);
    EXPECT_EQ(collectChangedRows(picture, previous, 4, 3, true), allRows(3));
    std::vector<std::uint8_t> expected(picture);
    expected.resize(36, 0);
    EXPECT_EQ(previous, expected);
}

TEST(CollectChangedRows, WrongSizedRetainedCopyIsResizedFirst) {
    struct Case {
        std::size_t retained;
    };
    for (const Case c : {Case{0}, Case{5}, Case{12 * 3}, Case{1000}}) {
        std::vector<std::uint8_t> previous(c.retained, 0);
        // An all-zero picture: only rows the retained copy did not cover
        // already match; new bytes are zero, so nothing differs.
        const std::vector<std::uint8_t> zeros(4 * 6 * 3, 0);
        EXPECT_TRUE(collectChangedRows(zeros, previous, 4, 6, false).empty()) << c.retained;
        EXPECT_EQ(previous.size(), 72u);
        // A non-zero picture is compared against zero bytes in the new area.
        const auto picture = pattern(4, 6, 4);
        EXPECT_EQ(collectChangedRows(picture, previous, 4, 6, false), allRows(6)) << c.retained;
        EXPECT_EQ(previous, picture);
    }
}

TEST(CollectChangedRows, ResizeKeepsExistingBytes) {
    std::vector<std::uint8_t> previous{1, 2, 3, 4, 5, 6};
    const std::vector<std::uint8_t> picture{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    // Rows 0 and 1 (2 pixels wide) now; the kept bytes equal the picture's.
    EXPECT_TRUE(collectChangedRows(picture, previous, 2, 2, false).empty());
    EXPECT_EQ(previous, picture);
}

TEST(CollectChangedRows, EmptyAndNegativeSizesYieldNothing) {
    std::vector<std::uint8_t> previous{1, 2, 3};
    const auto picture = pattern(2, 2, 1);
    // Zero-width rows still count as rows when forced; nothing is retained.
    EXPECT_EQ(collectChangedRows(picture, previous, 0, 5, true), allRows(5));
    EXPECT_TRUE(previous.empty());
    EXPECT_TRUE(collectChangedRows(picture, previous, -4, 3, false).empty());
    EXPECT_TRUE(collectChangedRows(picture, previous, 3, -1, true).empty());
    EXPECT_TRUE(previous.empty());
}

TEST(CollectChangedRows, EachCallReturnsItsOwnList) {
    auto picture = pattern(2, 3, 1);
    std::vector<std::uint8_t> previous(picture.size(), 0);
    const auto first = collectChangedRows(picture, previous, 2, 3, false);
    picture[0] ^= 1;
    const auto second = collectChangedRows(picture, previous, 2, 3, false);
    EXPECT_EQ(first, allRows(3));
    EXPECT_EQ(second, (std::vector<std::uint64_t>{0}));
}

TEST(ResetPreviousFrame, ResizesKeepingBytesAndForcesNextUpload) {
    std::vector<std::uint8_t> previous{9, 8, 7};
    bool force = false;
    resetPreviousFrame(previous, force, 2, 2);
    EXPECT_TRUE(force);
    EXPECT_EQ(previous, (std::vector<std::uint8_t>{9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    resetPreviousFrame(previous, force, 640, 320);
    EXPECT_EQ(previous.size(), 614400u);
    resetPreviousFrame(previous, force, 1, 1);
    EXPECT_EQ(previous, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST(GroupRowRuns, GroupsConsecutiveRows) {
    struct Case {
        std::vector<std::uint64_t> rows;
        std::vector<RowRun> runs;
    };
    const Case cases[] = {
        {{}, {}},
        {{0}, {{0, 0}}},
        {{3, 4, 5, 9, 10}, {{3, 5}, {9, 10}}},
        {{0, 2, 4}, {{0, 0}, {2, 2}, {4, 4}}},
        {allRows(320), {{0, 319}}},
    };
    for (const Case& c : cases) EXPECT_EQ(groupRowRuns(c.rows), c.runs);
}

}  // namespace
}  // namespace tavrin
