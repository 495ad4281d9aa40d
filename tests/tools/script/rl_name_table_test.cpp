#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/archive_fixtures.h"
#include "tools/script/rl_name_table.h"

namespace tavrin {
namespace {

using testing::TempDir;

std::vector<RlEntry> namedEntries(std::initializer_list<const char*> names) {
    std::vector<RlEntry> entries;
    std::uint64_t offset = 0;
    for (const char* name : names) {
        entries.push_back({name, offset, 10});
        offset += 10;
    }
    return entries;
}

TEST(RlNameTable, FolderWithoutIndexesGivesAnEmptyTableAndUnknownTexts) {
    TempDir data("rlnames");
    const RlNameIndex table = buildRlNameTable(data.path());
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(videoRefText(0x0402, table), "0x0402 (B[2]=?)");
    EXPECT_EQ(videoRefText(0x0000, table), "0x0000 (AT[0]=?)");
    EXPECT_EQ(videoRefText(0x53FF, table), "0x53FF (GAMWAV[1023]=?)");
    // Archive indexes 21 to 63 name no archive.
    EXPECT_EQ(videoRefText(0x5400, table), "0x5400 (UNKNOWN[0]=?)");
    EXPECT_EQ(videoRefText(0xFFFF, table), "0xFFFF (UNKNOWN[1023]=?)");
}

TEST(RlNameTable, NamesEveryEntryWithArchiveAndIndexAndTrimmedName) {
    TempDir data("rlnames");
    testing::writeRlIndex(data / "AT.RL", namedEntries({"INTRO.VDX   ", "HALL.VDX", "TWELVECHARSX"}));
    testing::writeRlIndex(data / "GAMWAV.RL", namedEntries({"A", "B"}));
    const RlNameIndex table = buildRlNameTable(data.path());
    const RlNameIndex expected = {
        {0x0000, "AT[0]=INTRO.VDX"},
        {0x0001, "AT[1]=HALL.VDX"},
        {0x0002, "AT[2]=TWELVECHARSX"},
        {0x5000, "GAMWAV[0]=A"},
        {0x5001, "GAMWAV[1]=B"},
    };
    EXPECT_EQ(table, expected);
    EXPECT_EQ(videoRefText(0x0000, table), "0x0000 (AT[0]=INTRO.VDX)");
    EXPECT_EQ(videoRefText(0x5001, table), "0x5001 (GAMWAV[1]=B)");
    // Past the end of a known archive: the unknown form.
    EXPECT_EQ(videoRefText(0x0003, table), "0x0003 (AT[3]=?)");
}

TEST(RlNameTable, OnlyTheFirst1024EntriesAreAddressable) {
    TempDir data("rlnames");
    std::vector<RlEntry> entries;
    for (int i = 0; i < 1500; ++i) entries.push_back({"E" + std::to_string(i), 0, 0});
    testing::writeRlIndex(data / "B.RL", entries);
    const RlNameIndex table = buildRlNameTable(data.path());
    EXPECT_EQ(table.size(), 1024u);
    EXPECT_EQ(table.at(0x0400), "B[0]=E0");
    EXPECT_EQ(table.at(0x07FF), "B[1023]=E1023");
    // 0x0800 is CH[0], not B[1024].
    EXPECT_EQ(table.count(0x0800), 0u);
}

TEST(RlNameTable, FindsTheIndexUnderEitherSpellingOfTheExtensionOrByCase) {
    TempDir data("rlnames");
    testing::writeRlIndex(data / "CH.rl", namedEntries({"ONE"}));
    testing::writeRlIndex(data / "dR.Rl", namedEntries({"TWO"}));
    const RlNameIndex table = buildRlNameTable(data.path());
    EXPECT_EQ(table.at(0x0800), "CH[0]=ONE");
    EXPECT_EQ(table.at(0x1000), "DR[0]=TWO");
}

TEST(RlNameTable, TwoFilesDifferingOnlyByCaseAreAmbiguous) {
    TempDir data("rlnames");
    testing::writeRlIndex(data / "b.rl", namedEntries({"X"}));
    testing::writeRlIndex(data / "B.Rl", namedEntries({"Y"}));
    if (std::filesystem::equivalent(data / "b.rl", data / "B.Rl")) GTEST_SKIP() << "case-insensitive file system";
    try {
        (void)buildRlNameTable(data.path());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Ambiguous RL filename in " + data.path().string() + ": B.RL");
    }
}

TEST(RlNameTable, TheExactSpellingWinsOverCaseVariants) {
    TempDir data("rlnames");
    testing::writeRlIndex(data / "B.RL", namedEntries({"EXACT"}));
    testing::writeRlIndex(data / "b.Rl", namedEntries({"X"}));
    testing::writeRlIndex(data / "B.rL", namedEntries({"Y"}));
    EXPECT_EQ(buildRlNameTable(data.path()).at(0x0400), "B[0]=EXACT");
}

TEST(RlNameTable, UnreadableIndexesAndFoldersAreLeftOut) {
    TempDir data("rlnames");
    testing::writeFileBytes(data / "AT.RL", testing::Bytes(21, 0x41));  // not a multiple of 20
    std::filesystem::create_directory(data / "K.RL");
    std::filesystem::create_directory(data / "k.rl.d");
    testing::writeRlIndex(data / "MU.RL", namedEntries({"SONG.XMI"}));
    const RlNameIndex table = buildRlNameTable(data.path());
    const RlNameIndex expected = {{0x4000, "MU[0]=SONG.XMI"}};
    EXPECT_EQ(table, expected);
    EXPECT_EQ(videoRefText(0x0000, table), "0x0000 (AT[0]=?)");
}

TEST(RlNameTable, AFolderThatCannotBeListedFailsWithTheFileSystemError) {
    TempDir data("rlnames");
    EXPECT_THROW((void)buildRlNameTable(data / "missing"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace tavrin
