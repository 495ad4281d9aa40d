#include <gtest/gtest.h>

#include "core/log.h"
#include "script/qsx_archives.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<RlEntry> named(std::initializer_list<const char*> names) {
    std::vector<RlEntry> entries;
    std::uint64_t offset = 0;
    for (const char* n : names) {
        entries.push_back({n, offset, 10});
        offset += 10;
    }
    return entries;
}

struct QsxResources : ::testing::Test {
    TempDir dir{"qsx-res"};

    QsxRuntime runtime(std::string_view scriptName = "SCRIPT.QSX") {
        testing::writeFileBytes(dir / scriptName, {0x0B});
        auto rt = loadQsxScript(dir / scriptName, dir.path(), 0, 0, 0);
        EXPECT_TRUE(rt.ok());
        return std::move(rt.value());
    }
};

TEST(QsxArchives, TableHasTheTwentyOneArchivesInOrder) {
    const auto names = qsxArchiveNames();
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[0], "AT");
    EXPECT_EQ(names[9], "INTRO");
    EXPECT_EQ(names[19], "XMI");
    EXPECT_EQ(names[20], "GAMWAV");
}

TEST_F(QsxResources, ReferenceSelectsArchiveAndRecord) {
    testing::writeRlIndex(dir / "AT.RL", named({"first.vdx", "second.vdx"}));
    testing::writeRlIndex(dir / "INTRO.RL", named({"a", "b", "c", "davedi.vdx"}));
    QsxRuntime rt = runtime();
    struct Case {
        std::uint16_t reference;
        std::optional<std::string> archive, entry, stem;
    };
    const Case cases[] = {
        {0x0000, "AT", "first.vdx", "first"},
        {0x0001, "AT", "second.vdx", "second"},
        {static_cast<std::uint16_t>(9 << 10 | 3), "INTRO", "davedi.vdx", "davedi"},
        {static_cast<std::uint16_t>(9 << 10 | 4), std::nullopt, std::nullopt, std::nullopt},  // past the end
        {0x03FF, std::nullopt, std::nullopt, std::nullopt},
        {static_cast<std::uint16_t>(21 << 10), std::nullopt, std::nullopt, std::nullopt},
        {static_cast<std::uint16_t>(63 << 10 | 5), std::nullopt, std::nullopt, std::nullopt},
        {static_cast<std::uint16_t>(1 << 10), std::nullopt, std::nullopt, std::nullopt},  // no B.RL
    };
    for (const auto& c : cases) {
        const auto name = rt.resolveResource(c.reference);
        ASSERT_EQ(name.has_value(), c.archive.has_value()) << std::hex << c.reference;
        if (!name) continue;
        EXPECT_EQ(name->archive, *c.archive);
        EXPECT_EQ(resourceEntryName(*name), *c.entry);
        EXPECT_EQ(resourceEntryStem(*name), *c.stem);
        EXPECT_EQ(name->entry[12], '\0');
    }
    const auto log = logSnapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("resolve ref=0x2403 archive=INTRO index=3 -> davedi.vdx"), std::string::npos)
        << log.back();
}

TEST_F(QsxResources, IndexIsFoundWhateverTheCaseOfItsName) {
    testing::writeRlIndex(dir / "at.rl", named({"lower.vdx"}));
    testing::writeRlIndex(dir / "Mu.Rl", named({"mixed"}));
    QsxRuntime rt = runtime();
    ASSERT_TRUE(rt.resolveResource(0).has_value());
    EXPECT_EQ(resourceEntryName(*rt.resolveResource(0)), "lower.vdx");
    const auto mu = rt.resolveResource(static_cast<std::uint16_t>(16 << 10));
    ASSERT_TRUE(mu.has_value());
    EXPECT_EQ(resourceEntryName(*mu), "mixed");
    EXPECT_EQ(mu->archive, "MU");
}

TEST_F(QsxResources, FolderNamedLikeAnIndexResolvesNothing) {
    fs::create_directories(dir / "AT.RL");
    QsxRuntime rt = runtime();
    EXPECT_FALSE(rt.resolveResource(0).has_value());
}

TEST_F(QsxResources, TwelveByteNameHasNoNulOfItsOwn) {
    testing::writeRlIndex(dir / "AT.RL", named({"abcdefgh.vdx"}));
    QsxRuntime rt = runtime();
    const auto name = rt.resolveResource(0);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(resourceEntryName(*name), "abcdefgh.vdx");
    EXPECT_EQ(resourceEntryStem(*name), "abcdefgh");
}

TEST_F(QsxResources, NamedVideoPrefersTheArchiveOfTheCurrentScript) {
    testing::writeRlIndex(dir / "AT.RL", named({"x.vdx", "Door.VDX", "y"}));
    testing::writeRlIndex(dir / "MC.RL", named({"door.vdx"}));
    testing::writeRlIndex(dir / "B.RL", named({"twice", "z", "twice.vdx", ""}));
    {
        QsxRuntime rt = runtime("at.qsx");
        const auto ref = resolveNamedVideo(rt, "door");
        ASSERT_TRUE(ref.ok()) << ref.error();
        EXPECT_EQ(ref.value(), 0x0001);
    }
    QsxRuntime main = runtime();
    const auto ambiguous = resolveNamedVideo(main, "door");
    ASSERT_FALSE(ambiguous.ok());
    EXPECT_EQ(ambiguous.error(), "Ambiguous named QSX video 'door'");
    const auto missing = resolveNamedVideo(main, "nothing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Cannot resolve named QSX video 'nothing'");
    const auto single = resolveNamedVideo(main, "y");
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single.value(), 0x0002);
    // Twice in the script's own archive: the later entry wins.
    QsxRuntime b = runtime("B.QSX");
    const auto twice = resolveNamedVideo(b, "twice");
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice.value(), (1 << 10) | 2);
}

TEST_F(QsxResources, NamedVideoIgnoresEntriesPastTheAddressableRange) {
    std::vector<RlEntry> entries(1025, RlEntry{"filler", 0, 0});
    entries[1024].name = "late";
    testing::writeRlIndex(dir / "K.RL", entries);
    testing::writeFileBytes(dir / "LA.RL", {1, 2, 3});  // unreadable index: skipped
    QsxRuntime rt = runtime();
    const auto late = resolveNamedVideo(rt, "late");
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "Cannot resolve named QSX video 'late'");
}

}  // namespace
}  // namespace tavrin
