#include "engine/basement_companion.h"

#include <functional>
#include <numbers>

#include <fmt/format.h>

#include "playback_test_support.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;

std::string readText(const std::filesystem::path& path) {
    const Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(BasementCompanionFormat, DigestIsFnv1a64) {
    EXPECT_EQ(fnv1a64({}), 0xcbf29ce484222325ull);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(fnv1a64(a), 0xaf63dc4c8601ec8cull);
    const std::string foobar = "foobar";
    EXPECT_EQ(fnv1a64(std::span(reinterpret_cast<const std::uint8_t*>(foobar.data()), foobar.size())),
              0x85944171f73967e8ull);
}

TEST(BasementCompanionFormat, PathAppendsToTheWholeFileName) {
    EXPECT_EQ(basementCompanionPath("dir/save.3"), std::filesystem::path("dir/save.3.tavrin"));
    EXPECT_EQ(basementCompanionPath("divu.0"), std::filesystem::path("divu.0.tavrin"));
}

TEST(BasementCompanionFormat, ParseKeepsOnlyAnExactFiniteMatch) {
    const Bytes save(1315, 7);
    const std::string good = formatBasementCompanion(save, {12.5f, 100.25f, 1.5707964f});
    ASSERT_EQ(good.size(), 62u);
    Bytes edited = save;
    edited[100] ^= 1;
    const std::string digest = fmt::format("{:016x}", fnv1a64(save));
    const struct {
        const char* what;
        std::string text;
        Bytes bytes;
        bool kept;
    } cases[] = {
        {"exact", good, save, true},
        {"an edited save byte", good, edited, false},
        {"another version", "tavrin-basement-2 " + good.substr(18), save, false},
        {"infinite x", "tavrin-basement-1 " + digest + " 7f800000 42c88000 3fc90fdb\n", save, false},
        {"NaN angle", "tavrin-basement-1 " + digest + " 41480000 42c88000 7fc00000\n", save, false},
        {"a field cut short", "tavrin-basement-1 " + digest + " 41480000 42c88000\n", save, false},
        {"a signed field", "tavrin-basement-1 " + digest + " -1480000 42c88000 3fc90fdb\n", save, false},
        {"a field too wide", "tavrin-basement-1 " + digest + " 141480000 42c88000 3fc90fdb\n", save, false},
        {"empty", "", save, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<BasementPosition> pose = parseBasementCompanion(c.text, c.bytes);
        ASSERT_EQ(pose.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(pose->x, 12.5f);
            EXPECT_EQ(pose->y, 100.25f);
            EXPECT_EQ(pose->angle, 1.5707964f);
        }
    }
}

TEST(BasementCompanionFormat, AnAngleBeyondOneTurnIsBroughtWithinIt) {
    // A hand-edited angle of 2^29 radians once hung the map overlay, which
    // brought it into range a turn at a time.
    const Bytes save(1315, 7);
    const std::string prefix = fmt::format("tavrin-basement-1 {:016x} 41480000 42c88000 ", fnv1a64(save));
    const float turn = static_cast<float>(2.0 * std::numbers::pi);
    const struct {
        const char* bits;
        float angle;  // -1: only checked to lie within the turn
    } cases[] = {
        {"00000000", 0.0f},
        {"3fc90fdb", 1.5707964f},
        {"40c90fda", 6.2831850f},  // the largest float below 2 pi: unchanged
        {"bf000000", static_cast<float>(2.0 * std::numbers::pi - 0.5)},
        {"80000000", 0.0f},
        {"4e000000", -1.0f},
        {"ce000000", -1.0f},
        {"7f7fffff", -1.0f},
        {"ff7fffff", -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::optional<BasementPosition> pose = parseBasementCompanion(prefix + c.bits + "\n", save);
        ASSERT_TRUE(pose.has_value());
        if (c.angle >= 0.0f) EXPECT_EQ(pose->angle, c.angle);
        EXPECT_GE(pose->angle, 0.0f);
        EXPECT_LT(pose->angle, turn);
    }
}

struct CompanionTest : EngineTest {
    TempDir dir{"tavrin-companion"};
    BasementGrid grid{};

    void SetUp() override {
        EngineTest::SetUp();
        state.session.qsxRuntime.emplace(test::makeTestRuntime(qsxScript({"2A"}), "SCRIPT.QSX", dir.path()));
        state.session.qsxRuntime->setSaveHook([this](bool loaded, std::uint8_t slot, const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes) {
            return writeBasementCompanion(state, loaded, slot, path, bytes);
        });
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        EngineTest::TearDown();
    }
    void parkDungeon() {
        state.raycast.map = &grid;
        state.raycast.player.x = 12.5f;
        state.raycast.player.y = 100.25f;
        state.raycast.player.angle = 1.5707964f;
        state.dungeon.raycasterParked = true;
        state.session.gameMenuOpen = true;
    }
    std::filesystem::path companion() const { return dir / "save.3.tavrin"; }
};

TEST_F(CompanionTest, SaveParkedBehindTheMenuWritesThePoseLine) {
    parkDungeon();
    ASSERT_TRUE(state.session.qsxRuntime->saveGame(3).ok());
    const Bytes save = readFileBytes(dir / "save.3");
    ASSERT_EQ(save.size(), 1315u);
    const std::string line = readText(companion());
    EXPECT_EQ(line, fmt::format("tavrin-basement-1 {:016x} 41480000 42c88000 3fc90fdb\n", fnv1a64(save)));
    EXPECT_FALSE(std::filesystem::exists(dir / "save.3.tavrin.tmp"));

    // Loading it gives the pose back and ends the parking.
    ASSERT_TRUE(state.session.qsxRuntime->loadGame(3).ok());
    EXPECT_FALSE(state.dungeon.raycasterParked);
    ASSERT_TRUE(state.dungeon.savedBasementPosition.has_value());
    EXPECT_EQ(state.dungeon.savedBasementPosition->x, 12.5f);
    EXPECT_EQ(state.dungeon.savedBasementPosition->y, 100.25f);
    EXPECT_EQ(state.dungeon.savedBasementPosition->angle, 1.5707964f);
}

TEST_F(CompanionTest, SavesOutsideTheParkedMenuRemoveTheCompanion) {
    const struct {
        const char* what;
        bool parked, menu, map;
    } cases[] = {
        {"a 2-D scene", false, false, false},
        {"menu over a 2-D scene", false, true, true},
        {"parked without the menu", true, false, true},
        {"no maze set up", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileText(companion(), "stale");
        state.dungeon.raycasterParked = c.parked;
        state.session.gameMenuOpen = c.menu;
        state.raycast.map = c.map ? &grid : nullptr;
        ASSERT_TRUE(state.session.qsxRuntime->saveGame(3).ok());
        EXPECT_FALSE(std::filesystem::exists(companion()));
        // A missing companion is no error either.
        EXPECT_TRUE(state.session.qsxRuntime->saveGame(3).ok());
    }
}

TEST_F(CompanionTest, LoadClearsThePoseAndIgnoresBadCompanions) {
    parkDungeon();
    ASSERT_TRUE(state.session.qsxRuntime->saveGame(3).ok());
    const std::string line = readText(companion());
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(companion()); }},
        {"edited save byte",
         [&] {
             Bytes save = readFileBytes(dir / "save.3");
             save[500] ^= 0x40;
             writeFileBytes(dir / "save.3", save);
         }},
        {"unreadable (a folder)",
         [&] {
             std::filesystem::remove(companion());
             std::filesystem::create_directory(companion());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileText(companion(), line);
        c.damage();
        state.dungeon.savedBasementPosition = BasementPosition{1, 2, 3};
        state.dungeon.raycasterParked = true;
        EXPECT_TRUE(state.session.qsxRuntime->loadGame(3).ok());
        EXPECT_FALSE(state.dungeon.savedBasementPosition.has_value());
        EXPECT_FALSE(state.dungeon.raycasterParked);
        std::filesystem::remove_all(companion());
        parkDungeon();
        ASSERT_TRUE(state.session.qsxRuntime->saveGame(3).ok());
    }
}

TEST_F(CompanionTest, FailuresBecomeTheSaveErrorAndKeepTheOldCompanion) {
    // The temporary file cannot be created: the old companion stays whole.
    parkDungeon();
    writeFileText(companion(), "old companion\n");
    std::filesystem::create_directory(dir / "save.3.tavrin.tmp");
    writeFileText(dir / "save.3.tavrin.tmp" / "x", "x");
    Result<void> saved = state.session.qsxRuntime->saveGame(3);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Cannot write basement save companion " + companion().string());
    EXPECT_EQ(readText(companion()), "old companion\n");
    std::filesystem::remove_all(dir / "save.3.tavrin.tmp");

    // The companion's place is a folder: it cannot be replaced, and no
    // temporary file is left behind.
    std::filesystem::remove(companion());
    std::filesystem::create_directory(companion());
    writeFileText(companion() / "x", "x");
    saved = state.session.qsxRuntime->saveGame(3);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Cannot write basement save companion " + companion().string());
    EXPECT_FALSE(std::filesystem::exists(dir / "save.3.tavrin.tmp"));

    // The same folder cannot be removed by a 2-D save.
    state.dungeon.raycasterParked = false;
    saved = state.session.qsxRuntime->saveGame(3);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Cannot remove basement save companion " + companion().string());
}

}  // namespace
}  // namespace tavrin
