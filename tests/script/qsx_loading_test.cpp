#include <gtest/gtest.h>

#include "core/log.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

TEST(QsxLoading, LoadsTheScriptWithItsSettings) {
    TempDir dir{"qsx-load"};
    testing::writeFileBytes(dir / "SCRIPT.QSX", {0x00, 0x0B, 0x13});
    auto loaded = loadQsxScript(dir / "SCRIPT.QSX", dir.path(), 2, 1, 1);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const QsxRuntime& rt = loaded.value();
    EXPECT_EQ(rt.script().size(), 3u);
    EXPECT_EQ(rt.script()[1], 0x0B);
    EXPECT_EQ(rt.scriptPath(), dir / "SCRIPT.QSX");
    EXPECT_EQ(rt.dataDirectory(), dir.path());
    EXPECT_EQ(rt.saveFormatMode(), 2);
    EXPECT_EQ(rt.microscopePolicy(), 1);
    EXPECT_EQ(rt.hotspotPolicy(), 1);
    EXPECT_EQ(rt.activeLoop(), 0);
    EXPECT_FALSE(rt.inChildScript());
    const auto log = logSnapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("loaded SCRIPT.QSX (3 bytes) from " + (dir / "SCRIPT.QSX").string()), std::string::npos);
}

TEST(QsxLoading, RejectsEmptyMissingAndOversizedScripts) {
    TempDir dir{"qsx-load"};
    testing::writeFileBytes(dir / "empty.qsx", {});
    testing::writeFileBytes(dir / "huge.qsx", Bytes(0x10000, 0x00));
    testing::writeFileBytes(dir / "largest.qsx", Bytes(0xFFFF, 0x00));

    auto empty = loadQsxScript(dir / "empty.qsx", dir.path(), 0, 0, 0);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "Cannot size " + (dir / "empty.qsx").string());

    auto missing = loadQsxScript(dir / "none.qsx", dir.path(), 0, 0, 0);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Cannot open " + (dir / "none.qsx").string());

    // Return addresses are 16 bits: a script of 64 KiB could not return to its end.
    auto huge = loadQsxScript(dir / "huge.qsx", dir.path(), 0, 0, 0);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "QSX script " + (dir / "huge.qsx").string() +
                                " is too large for 16-bit script addresses (65536 bytes, at most 65535)");
    EXPECT_TRUE(loadQsxScript(dir / "largest.qsx", dir.path(), 0, 0, 0).ok());
}

}  // namespace
}  // namespace tavrin
