#include "engine/cd_track_command.h"

#include <algorithm>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/script_transitions.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

using namespace testing;

struct CdCommandTest : EngineTest {
    TempDir dir{"tavrin-cd"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        state.session.cdPreludePlayed = false;
        state.session.activeCdSelection = 0;
        state.window.rendererReady = true;
        previousRoot = getAssetRoot();
        setAssetRoot(dir.path());
    }
    void TearDown() override {
        setAssetRoot(previousRoot);
        state.session.cdPreludePlayed = false;
        state.session.activeCdSelection = 0;
        EngineTest::TearDown();
    }
    void writeTrack(int n) { writeFileBytes(dir / ("track" + std::to_string(n) + ".ogg"), Bytes(16, 1)); }
    static bool logHas(const std::string& text) {
        const std::vector<std::string> lines = logSnapshot();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST(CdTrackSelection, SelectionsGiveTheTrackBeforeThem) {
    const std::pair<int, std::uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {9, 8}, {0x61, 0x60},
                                                   {0x62, 0}, {0x63, 0x62}, {255, 254}};
    for (const auto& [selection, track] : cases) {
        EXPECT_EQ(cdTrackForSelection(static_cast<std::uint8_t>(selection)), track) << selection;
    }
}

TEST_F(CdCommandTest, FirstSelectionTwoPlaysThePreludeOnBlackThenTheTrack) {
    writeFileBytes(dir / "Kaslogo.vdx", videoBytes(3));
    writeTrack(1);
    playCdCommand(state, 2);
    EXPECT_TRUE(state.session.cdPreludePlayed);
    EXPECT_TRUE(state.screen.blackScreen);
    EXPECT_FALSE(state.screen.videoPlaying);
    EXPECT_TRUE(logHas("PLAYCD 02 native prelude: playing " + (dir / "Kaslogo.vdx").string() + " before track1.ogg"));
    EXPECT_GT(Seams::pumps, 0);
    EXPECT_EQ(state.session.activeCdSelection, 2);
    EXPECT_EQ(Seams::events.back(), "cd play track1.ogg");
    EXPECT_EQ(Seams::count("stop music"), 2);

    // The second time the track starts at once.
    Seams::events.clear();
    Seams::pumps = 0;
    clearLog();
    playCdCommand(state, 2);
    EXPECT_FALSE(logHas("prelude"));
    EXPECT_EQ(Seams::pumps, 0);
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"stop music", "cd play track1.ogg"}));
    EXPECT_EQ(state.session.activeCdSelection, 2);
}

TEST_F(CdCommandTest, MissingOrDamagedPreludeStillStartsTheTrack) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        state.session.cdPreludePlayed = false;
        Seams::events.clear();
        clearLog();
        if (damaged) {
            // A good first frame, then a bitmap cut short.
            ChunkSpec broken;
            broken.type = 0x20;
            broken.payload = bitmapPayloadRaw(160, 80, 8, Bytes(12, 0), Bytes(4, 0));
            writeFileBytes(dir / "Kaslogo.vdx",
                           buildVdx({bitmapChunk(solidPicture(1), greyPalette()), broken}));
        }
        writeTrack(1);
        ::testing::internal::CaptureStderr();
        playCdCommand(state, 2);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (damaged) {
            EXPECT_NE(err.find("WARNING: Failed to play Kaslogo.vdx: "), std::string::npos) << err;
        } else {
            EXPECT_TRUE(logHas("optional PLAYCD prelude not found: " + (dir / "Kaslogo.vdx").string()));
            EXPECT_EQ(err, "");
        }
        EXPECT_FALSE(state.screen.videoPlaying);
        EXPECT_EQ(state.session.activeCdSelection, 2);
        EXPECT_EQ(Seams::events.back(), "cd play track1.ogg");
    }
}

TEST_F(CdCommandTest, QuittingDuringThePreludeStartsNoTrack) {
    writeFileBytes(dir / "Kaslogo.vdx", videoBytes(30));
    writeTrack(1);
    Seams::quitAtPump = 2;
    playCdCommand(state, 2);
    EXPECT_EQ(Seams::count("cd play track1.ogg"), 0);
    EXPECT_EQ(state.session.activeCdSelection, 0);
    EXPECT_FALSE(state.screen.videoPlaying);
}

TEST_F(CdCommandTest, SelectionsZeroAndOneStopTheTrack) {
    for (const std::uint8_t selection : {0, 1}) {
        state.session.activeCdSelection = 5;
        Seams::cdPlaying = true;
        Seams::events.clear();
        playCdCommand(state, selection);
        EXPECT_EQ(Seams::events, (std::vector<std::string>{"stop music", "cd stop"}));
        EXPECT_EQ(state.session.activeCdSelection, 0);
    }
}

TEST_F(CdCommandTest, WaitSelectionCutsSelectionThreeAndWaitsOutOthers) {
    state.session.cdPreludePlayed = true;
    state.session.activeCdSelection = 3;
    Seams::cdPlaying = true;
    playCdCommand(state, 0x62);
    EXPECT_TRUE(logHas("PLAYCD 62 stopping active selection 03 immediately"));
    EXPECT_EQ(Seams::pumps, 0);
    EXPECT_EQ(Seams::events.back(), "cd stop");
    EXPECT_EQ(state.session.activeCdSelection, 0);

    clearLog();
    state.session.activeCdSelection = 5;
    Seams::cdPlaying = true;
    Seams::onPump = [](int pump) {
        if (pump == 6) Seams::cdPlaying = false;  // the track ends on its own
    };
    playCdCommand(state, 0x62);
    EXPECT_TRUE(logHas("PLAYCD 62 waiting for selection 05 to finish naturally"));
    EXPECT_EQ(Seams::pumps, 6);
    EXPECT_EQ(Seams::events.back(), "cd stop");
    EXPECT_EQ(state.session.activeCdSelection, 0);
}

TEST_F(CdCommandTest, WaitEndsWhenTheWindowCloses) {
    state.session.activeCdSelection = 5;
    Seams::cdPlaying = true;
    Seams::quitAtPump = 3;
    playCdCommand(state, 0x62);
    EXPECT_EQ(Seams::pumps, 3);
    EXPECT_EQ(state.session.activeCdSelection, 0);
}

TEST_F(CdCommandTest, MissingTrackWarnsWithTheSelectionAndThePath) {
    state.session.activeCdSelection = 4;
    ::testing::internal::CaptureStderr();
    playCdCommand(state, 9);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "WARNING: PLAYCD 09 cannot play " + (dir / "track8.ogg").string() + "\n");
    EXPECT_EQ(state.session.activeCdSelection, 0);
}

TEST_F(CdCommandTest, TransitionsCarryPlayCdAndPrintString) {
    state.session.cdPreludePlayed = true;
    writeTrack(4);
    QsxTransition transition;
    transition.commands = {PlayCdCommand{5}, PrintStringCommand{""}};
    applyQsxTransition(state, transition, false, nullptr);
    EXPECT_EQ(Seams::count("cd play track4.ogg"), 1);
    EXPECT_EQ(state.session.activeCdSelection, 5);
    // The text made the screen (no font here: nothing drawn on it).
    EXPECT_EQ(state.screenIndices.size(), 640u * 480);
}

}  // namespace
}  // namespace tavrin
