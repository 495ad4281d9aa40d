#include <gtest/gtest.h>

#include <filesystem>

#include "core/rl_index.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::writeFileBytes;

TEST(ReadRlIndex, ReadsRecordsInOrder) {
    TempDir dir;
    const std::vector<RlEntry> entries = {
        {"FH.VDX", 0, 100},
        {"TWELVECHARSX", 0x80000000u, 0xFFFFFFFFu},  // no NUL; top bits set
        {"", 7, 0},
    };
    testing::writeRlIndex(dir / "A.RL", entries);
    const auto got = readRlIndex(dir / "A.RL", true);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got.value(), entries);
    EXPECT_EQ(got.value()[1].offset, 2147483648ull);
    EXPECT_EQ(got.value()[1].length, 4294967295ull);
}

TEST(ReadRlIndex, EmptyFileIsAnEmptyIndex) {
    TempDir dir;
    writeFileBytes(dir / "E.RL", {});
    const auto got = readRlIndex(dir / "E.RL", false);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got.value().empty());
}

TEST(ReadRlIndex, TrailingSpacesGoOnlyWhenAsked) {
    TempDir dir;
    Bytes record = testing::encodeRlRecord({"AB  ", 1, 2});
    Bytes spaces = testing::encodeRlRecord({"    ", 3, 4});
    Bytes tab = testing::encodeRlRecord({"C\t ", 5, 6});
    Bytes all = record;
    all.insert(all.end(), spaces.begin(), spaces.end());
    all.insert(all.end(), tab.begin(), tab.end());
    writeFileBytes(dir / "S.RL", all);

    const auto trimmed = readRlIndex(dir / "S.RL", true);
    ASSERT_TRUE(trimmed.ok());
    EXPECT_EQ(trimmed.value()[0].name, "AB");
    EXPECT_EQ(trimmed.value()[1].name, "");
    EXPECT_EQ(trimmed.value()[2].name, "C\t");

    const auto raw = readRlIndex(dir / "S.RL", false);
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(raw.value()[0].name, "AB  ");
    EXPECT_EQ(raw.value()[1].name, "    ");
}

TEST(ReadRlIndex, ErrorsNameTheOperationAndThePath) {
    TempDir dir;
    writeFileBytes(dir / "odd.RL", Bytes(21, 0));
    fs::create_directory(dir / "folder.RL");
    struct Case {
        fs::path path;
        std::string prefix;
    } cases[] = {
        {dir / "missing.RL", "Failed to open RL file: "},
        {dir / "folder.RL", "Failed to open RL file: "},
        {dir / "odd.RL", "RL file size is not divisible by 20 bytes: "},
    };
    for (const Case& c : cases) {
        const auto got = readRlIndex(c.path, true);
        ASSERT_FALSE(got.ok()) << c.path;
        EXPECT_EQ(got.error(), c.prefix + c.path.string());
    }
}

}  // namespace
}  // namespace tavrin
