#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/log.h"
#include "script/qsx_runtime.h"
#include "support/archive_fixtures.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using test::QsxScriptBuilder;
using test::makeTestRuntime;

TEST(QsxRuntimeRecord, FreshRuntime) {
    const QsxRuntime runtime;
    EXPECT_EQ(runtime.activeLoop(), 0);
    EXPECT_FALSE(runtime.inChildScript());
    EXPECT_EQ(runtime.randomState() & 1u, 1u);
    EXPECT_LT(runtime.randomState(), 0x1000000u);
    EXPECT_EQ(runtime.callDepth(), 0u);
    EXPECT_FALSE(runtime.ended());
    for (std::uint8_t v : runtime.variables()) EXPECT_EQ(v, 0);
    for (const EdgeHotspot& edge : runtime.edgeHotspots()) EXPECT_EQ(edge, EdgeHotspot{});
    EXPECT_EQ(runtime.lastMove(), (MicroscopeMove{0, 0, microscopeClone}));
    EXPECT_EQ(runtime.microscopeState().turns, 0);
    for (const auto& format : runtime.slotFormats()) EXPECT_FALSE(format.has_value());
}

TEST(QsxRuntimeRecord, RandomSequenceFromStateOne) {
    QsxRuntime runtime;
    runtime.seedRandom(1);
    EXPECT_EQ(runtime.randomState(), 1u);
    const std::uint32_t expected[] = {0x010080, 0x805020, 0x201508, 0x088512, 0x120151};
    for (std::uint32_t value : expected) EXPECT_EQ(runtime.nextRandom(), value);
}

TEST(QsxRuntimeRecord, SeedIsMadeOddAnd24Bit) {
    QsxRuntime runtime;
    runtime.seedRandom(0xFF123456);
    EXPECT_EQ(runtime.randomState(), 0x123457u);
    runtime.seedRandom(0);
    EXPECT_EQ(runtime.randomState(), 1u);
}

TEST(QsxRuntimeRecord, RuntimesAreSeededDifferently) {
    std::set<std::uint32_t> seeds;
    for (int i = 0; i < 8; ++i) seeds.insert(QsxRuntime{}.randomState());
    EXPECT_GT(seeds.size(), 1u);
}

TEST(QsxRuntimeRecord, CopyIsIndependent) {
    QsxScriptBuilder b;
    b.opVar(0x1F, 5).call(0x0006).end();  // INC #5; CALL 6; ENDSCRIPT; (6:) INPUTLOOPSTART
    b.inputLoop();
    QsxRuntime original = makeTestRuntime(b);
    QsxRuntime copy = original;
    ASSERT_TRUE(QsxRuntimeTestAccess::run(copy, 0).ok());
    EXPECT_EQ(copy.variables()[5], 1);
    EXPECT_EQ(copy.callDepth(), 1u);
    EXPECT_EQ(copy.activeLoop(), 6);
    EXPECT_EQ(original.variables()[5], 0);
    EXPECT_EQ(original.callDepth(), 0u);
    EXPECT_EQ(original.activeLoop(), 0);
    EXPECT_EQ(copy.script().data(), original.script().data());  // the script bytes are shared
}

TEST(QsxRuntimeRecord, InMemoryScriptsAreBounded) {
    Result<QsxRuntime> empty = makeQsxRuntimeFromBytes({}, "x.qsx", {});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "QSX script is empty");
    Result<QsxRuntime> large = makeQsxRuntimeFromBytes(std::vector<std::uint8_t>(0x10000, 0), "x.qsx", {});
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error(), "QSX exceeds the 16-bit script address space");
    Result<QsxRuntime> largest = makeQsxRuntimeFromBytes(std::vector<std::uint8_t>(0xFFFF, 0), "x.qsx", {}, 1, 1, 1);
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest->script().size(), 0xFFFFu);
    EXPECT_EQ(largest->saveFormatMode(), 1);
    EXPECT_EQ(largest->hotspotPolicy(), 1);
    EXPECT_EQ(largest->microscopePolicy(), 1);
}

TEST(QsxResults, FlagsApplyToOneVideoAndCommandsKeepOrder) {
    QsxScriptBuilder b;
    b.op(0x03).videoRef(0x1234).opWord(0x02, 0x0042).videoRef(0x1235).inputLoop();
    QsxRuntime runtime = makeTestRuntime(b);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    const QsxTransition t = QsxRuntimeTestAccess::take(runtime);
    ASSERT_EQ(t.videos.size(), 2u);
    EXPECT_EQ(t.videos[0], (QsxVideoCommand{0x1234, 0x0200, 0}));
    EXPECT_EQ(t.videos[1], (QsxVideoCommand{0x1235, 0, 0}));
    ASSERT_EQ(t.commands.size(), 3u);
    EXPECT_EQ(t.commands[0], QsxCommand(QsxVideoCommand{0x1234, 0x0200, 0}));
    EXPECT_EQ(t.commands[1], QsxCommand(PlaySongCommand{0x0042}));
    EXPECT_EQ(t.commands[2], QsxCommand(QsxVideoCommand{0x1235, 0, 0}));
    EXPECT_FALSE(t.ended);
    EXPECT_TRUE(runtime.pendingVideos().empty());
    EXPECT_TRUE(runtime.pendingCommands().empty());

    const auto lines = logSnapshot();
    bool logged = false;
    for (const std::string& line : lines) logged |= line.ends_with("queue VIDEO ref=0x1234 flags=0x0200 rate=0");
    EXPECT_TRUE(logged);
}

TEST(QsxResults, RateOverrideDoesNotSurviveTheRun) {
    QsxScriptBuilder b;
    b.opByte(0x48, 15).end();
    b.inputLoop();
    QsxRuntime runtime = makeTestRuntime(b);
    Result<bool> first = QsxRuntimeTestAccess::run(runtime, 0);
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(*first);
    EXPECT_EQ(runtime.rateOverride(), 15);
    const QsxTransition t = QsxRuntimeTestAccess::take(runtime);
    EXPECT_TRUE(t.videos.empty());
    EXPECT_TRUE(t.commands.empty());
    EXPECT_TRUE(t.ended);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 3).ok());
    EXPECT_EQ(runtime.rateOverride(), 0);
    EXPECT_FALSE(runtime.ended());
}

TEST(QsxResults, RateOverrideTravelsWithTheNextVideo) {
    QsxScriptBuilder b;
    b.opByte(0x48, 12).op(0x05).videoRef(0x0401).videoRef(0x0402).inputLoop();
    QsxRuntime runtime = makeTestRuntime(b);
    ASSERT_TRUE(QsxRuntimeTestAccess::run(runtime, 0).ok());
    ASSERT_EQ(runtime.pendingVideos().size(), 2u);
    EXPECT_EQ(runtime.pendingVideos()[0], (QsxVideoCommand{0x0401, 0x0100, 12}));
    EXPECT_EQ(runtime.pendingVideos()[1], (QsxVideoCommand{0x0402, 0, 0}));
}

TEST(QsxResourceNames, EntryNameAndStem) {
    ResourceName name;
    name.archive = "AT";
    const char full[] = "ABCDEFGHIJKL";
    std::copy(full, full + 12, name.entry.begin());
    EXPECT_EQ(resourceEntryName(name), "ABCDEFGHIJKL");
    EXPECT_EQ(resourceEntryStem(name), "ABCDEFGHIJKL");
    name.entry = {};
    const char dotted[] = "at2.vdx";
    std::copy(dotted, dotted + 7, name.entry.begin());
    EXPECT_EQ(resourceEntryName(name), "at2.vdx");
    EXPECT_EQ(resourceEntryStem(name), "at2");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(QsxRuntimeRecord, CopyEnteringAChildScriptLeavesTheOriginalInTheParent) {
    testing::TempDir dir{"qsx-copy-child"};
    testing::writeFileBytes(dir / "child.qsx", {0x18, 0x03, 0x00, 0x0B});  // CALL 3; (3:) INPUTLOOPSTART
    test::QsxScriptBuilder parent;
    parent.inputLoop().op(0x3F).text("CHILD.QSX").inputLoop();
    QsxRuntime original = test::makeTestRuntime(parent.bytes(), "SCRIPT.QSX", dir.path());
    ASSERT_TRUE(QsxRuntimeTestAccess::run(original, 0).ok());

    QsxRuntime copy = original;
    Result<bool> entered = QsxRuntimeTestAccess::run(copy, 1);
    ASSERT_TRUE(entered.ok()) << entered.error();
    EXPECT_TRUE(copy.inChildScript());
    EXPECT_EQ(copy.scriptPath().filename(), "child.qsx");
    EXPECT_EQ(copy.callDepth(), 1u);
    EXPECT_EQ(copy.activeLoop(), 3);

    EXPECT_FALSE(original.inChildScript());
    EXPECT_EQ(original.scriptPath().filename(), "SCRIPT.QSX");
    EXPECT_EQ(original.callDepth(), 0u);
    EXPECT_EQ(original.activeLoop(), 0);
    EXPECT_EQ(original.script().size(), parent.bytes().size());
}

}  // namespace
}  // namespace tavrin
