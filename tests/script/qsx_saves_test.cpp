#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

struct HookCall {
    bool loaded;
    std::uint8_t slot;
    fs::path path;
    Bytes bytes;
};

struct QsxSaves : ::testing::Test {
    TempDir dir{"qsx-saves"};
    std::vector<HookCall> calls;

    QsxRuntime load(std::int32_t mode = 0) {
        testing::writeFileBytes(dir / "SCRIPT.QSX", {0x0B});
        auto runtime = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), mode, 0, 0);
        EXPECT_TRUE(runtime.ok()) << (runtime.ok() ? "" : runtime.error());
        QsxRuntime rt = std::move(runtime.value());
        rt.setSaveHook([this](bool loaded, std::uint8_t slot, const fs::path& path, std::span<const std::uint8_t> b) {
            calls.push_back({loaded, slot, path, Bytes(b.begin(), b.end())});
            return Result<void>{};
        });
        return rt;
    }

    static Bytes pattern(std::size_t size, std::uint8_t seed) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
        return bytes;
    }
};

TEST_F(QsxSaves, FullSaveRoundTripsAndCallsTheHook) {
    QsxRuntime rt = load();
    const Bytes original = pattern(qsxVariableCount, 3);
    std::copy(original.begin(), original.end(), rt.variables().begin());
    ASSERT_TRUE(rt.saveGame(3).ok());
    EXPECT_EQ(testing::readFileBytes(dir / "save.3"), original);
    EXPECT_FALSE(fs::exists(dir / "save.3.tmp"));
    EXPECT_EQ(rt.slotFormats()[3], qsxSaveFormatFull);

    std::fill(rt.variables().begin(), rt.variables().end(), 0);
    ASSERT_TRUE(rt.loadGame(3).ok());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), rt.variables().begin()));

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].loaded);
    EXPECT_EQ(calls[0].slot, 3);
    EXPECT_EQ(calls[0].path, dir / "save.3");
    EXPECT_EQ(calls[0].bytes, original);
    EXPECT_TRUE(calls[1].loaded);
    EXPECT_EQ(calls[1].bytes, original);
}

TEST_F(QsxSaves, ProbeTakesTheNewerFormatAndTheFullOneOnATie) {
    testing::writeFileBytes(dir / "save.3", pattern(1315, 1));
    testing::writeFileBytes(dir / "divu.3", pattern(1024, 2));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "save.3", now - std::chrono::hours(1));
    fs::last_write_time(dir / "divu.3", now);
    QsxRuntime rt = load();
    EXPECT_EQ(rt.probeSaveFormat(3), qsxSaveFormatShort);
    fs::last_write_time(dir / "save.3", now);
    EXPECT_EQ(rt.probeSaveFormat(3), qsxSaveFormatFull);
    EXPECT_EQ(rt.probeSaveFormat(4), std::nullopt);
}

TEST_F(QsxSaves, WrongSizeIsNoSaveAndIsWrittenAnew) {
    testing::writeFileBytes(dir / "save.3", pattern(1316, 1));
    QsxRuntime rt = load();
    ASSERT_TRUE(rt.checkValidSaves().ok());
    EXPECT_EQ(rt.variables()[3], 0);
    const auto loaded = rt.loadGame(3);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Cannot find QSX save slot 3");
    ASSERT_TRUE(rt.saveGame(3).ok());
    EXPECT_EQ(fs::file_size(dir / "save.3"), 1315u);
}

TEST_F(QsxSaves, CheckValidSavesSetsPresenceAndCount) {
    testing::writeFileBytes(dir / "save.0", pattern(1315, 1));
    testing::writeFileBytes(dir / "DIVU.9", pattern(1024, 1));
    QsxRuntime rt = load();
    std::fill(rt.variables().begin(), rt.variables().begin() + 10, 7);
    ASSERT_TRUE(rt.checkValidSaves().ok());
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(rt.variables()[slot], slot == 0 || slot == 9 ? 1 : 0) << slot;
    EXPECT_EQ(rt.variables()[qsxVarSaveCount], 2);
    EXPECT_EQ(rt.slotFormats()[0], qsxSaveFormatFull);
    EXPECT_EQ(rt.slotFormats()[9], qsxSaveFormatShort);
    EXPECT_EQ(rt.slotFormats()[5], std::nullopt);
}

TEST_F(QsxSaves, FixedModesLookOnlyAtTheirOwnFormat) {
    testing::writeFileBytes(dir / "save.1", pattern(1315, 1));
    testing::writeFileBytes(dir / "divu.2", pattern(1024, 1));
    QsxRuntime full = load(qsxSaveFormatFull);
    ASSERT_TRUE(full.checkValidSaves().ok());
    EXPECT_EQ(full.variables()[1], 1);
    EXPECT_EQ(full.variables()[2], 0);
    QsxRuntime shortMode = load(qsxSaveFormatShort);
    ASSERT_TRUE(shortMode.checkValidSaves().ok());
    EXPECT_EQ(shortMode.variables()[1], 0);
    EXPECT_EQ(shortMode.variables()[2], 1);
}

TEST_F(QsxSaves, UpperCaseSaveIsFoundAndOverwrittenUnderItsName) {
    testing::writeFileBytes(dir / "SAVE.3", pattern(1315, 1));
    QsxRuntime rt = load();
    ASSERT_TRUE(rt.checkValidSaves().ok());
    EXPECT_EQ(rt.variables()[3], 1);
    std::fill(rt.variables().begin(), rt.variables().end(), 0x42);
    ASSERT_TRUE(rt.saveGame(3).ok());
    EXPECT_EQ(testing::readFileBytes(dir / "SAVE.3"), Bytes(1315, 0x42));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // SCRIPT.QSX and SAVE.3: no second save file
}

TEST_F(QsxSaves, ShortFormatKeepsItsFormatAndClearsTheTail) {
    const Bytes shortSave = pattern(1024, 9);
    testing::writeFileBytes(dir / "divu.4", shortSave);
    QsxRuntime rt = load();
    std::fill(rt.variables().begin(), rt.variables().end(), 0xEE);
    ASSERT_TRUE(rt.loadGame(4).ok());
    EXPECT_TRUE(std::equal(shortSave.begin(), shortSave.end(), rt.variables().begin()));
    for (std::size_t i = 0x400; i < qsxVariableCount; ++i) ASSERT_EQ(rt.variables()[i], 0) << i;
    EXPECT_EQ(calls.back().bytes.size(), 1024u);
    // Saving the slot again keeps the short format.
    rt.variables()[0] = 0x99;
    ASSERT_TRUE(rt.saveGame(4).ok());
    EXPECT_EQ(fs::file_size(dir / "divu.4"), 1024u);
    EXPECT_FALSE(fs::exists(dir / "save.4"));
}

TEST_F(QsxSaves, SlotTenIsRejected) {
    QsxRuntime rt = load();
    for (auto result : {rt.loadGame(10), rt.saveGame(10)}) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Invalid QSX save slot 10");
    }
}

TEST_F(QsxSaves, TruncatedSaveKeepsWhatWasRead) {
    const Bytes part = pattern(1000, 5);
    testing::writeFileBytes(dir / "save.3", part);
    QsxRuntime rt = load(qsxSaveFormatFull);
    std::fill(rt.variables().begin(), rt.variables().end(), 0xEE);
    const auto loaded = rt.loadGame(3);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Truncated QSX save " + (dir / "save.3").string());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), rt.variables().begin()));
    EXPECT_EQ(rt.variables()[1000], 0xEE);
    EXPECT_TRUE(calls.empty());
}

TEST_F(QsxSaves, HookErrorFailsAfterTheWork) {
    testing::writeFileBytes(dir / "save.2", pattern(1315, 4));
    QsxRuntime rt = load();
    rt.setSaveHook([](bool, std::uint8_t, const fs::path&, std::span<const std::uint8_t>) -> Result<void> {
        return makeError("companion broke");
    });
    auto loaded = rt.loadGame(2);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "companion broke");
    EXPECT_EQ(rt.variables()[0], 4);  // already loaded
    // A hook that throws is reported the same way, never thrown to the engine.
    rt.setSaveHook([](bool, std::uint8_t, const fs::path&, std::span<const std::uint8_t>) -> Result<void> {
        throw std::runtime_error("hook threw");
    });
    auto saved = rt.saveGame(2);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "hook threw");
}

TEST_F(QsxSaves, FailedSaveKeepsThePreviousSave) {
    const Bytes previous = pattern(1315, 8);
    testing::writeFileBytes(dir / "save.5", previous);
    // The new file cannot be made: its temporary name is taken by a folder.
    fs::create_directories(dir / "save.5.tmp" / "busy");
    QsxRuntime rt = load();
    std::fill(rt.variables().begin(), rt.variables().end(), 0x11);
    const auto saved = rt.saveGame(5);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Cannot create " + (dir / "save.5").string());
    EXPECT_EQ(testing::readFileBytes(dir / "save.5"), previous);
    EXPECT_TRUE(calls.empty());
}

TEST_F(QsxSaves, AFolderNamedLikeTheSaveIsNeitherReadNorReplaced) {
    fs::create_directories(dir / "save.6" / "inside");
    QsxRuntime rt = load(qsxSaveFormatFull);
    const auto loaded = rt.loadGame(6);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Cannot open " + (dir / "save.6").string());
    const auto saved = rt.saveGame(6);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Cannot write " + (dir / "save.6").string());
    EXPECT_TRUE(fs::is_directory(dir / "save.6" / "inside"));
    EXPECT_FALSE(fs::exists(dir / "save.6.tmp"));
}

TEST_F(QsxSaves, ASaveLinkIsReplacedNotWrittenThrough) {
    TempDir elsewhere{"qsx-saves-outside"};
    const Bytes outside = pattern(1315, 6);
    testing::writeFileBytes(elsewhere / "victim", outside);
    fs::create_symlink(elsewhere / "victim", dir / "save.7");
    QsxRuntime rt = load();
    std::fill(rt.variables().begin(), rt.variables().end(), 0x22);
    ASSERT_TRUE(rt.saveGame(7).ok());
    EXPECT_EQ(testing::readFileBytes(elsewhere / "victim"), outside);
    EXPECT_FALSE(fs::is_symlink(dir / "save.7"));
    EXPECT_EQ(testing::readFileBytes(dir / "save.7"), Bytes(1315, 0x22));
}

}  // namespace
}  // namespace tavrin
