#include "engine/engine_run.h"

#include <algorithm>
#include <stdexcept>

#include "core/log.h"
#include "engine_test_support.h"

namespace tavrin {
namespace {

using testing::EngineTest;
using Calls = std::vector<std::string>;

struct FakeHost : EngineHost {
    Calls calls;
    int turns = 2;             // main-loop turns before the quit message
    bool bootResult = true;
    std::string failIn;        // the call that raises
    bool quitDuringBoot = false;
    EngineState* state = nullptr;  // the run's, for the boot that quits

    void note(const std::string& call) {
        calls.push_back(call);
        if (call == failIn) throw std::runtime_error(call + " failed");
    }
    void raiseTimerAndPriorities() override { note("raise"); }
    void restoreTimerAndPriorities() override { note("restore"); }
    void createMainWindow() override { note("create"); }
    void destroyMainWindow() override { note("destroy"); }
    bool bootScript() override {
        note("boot");
        if (quitDuringBoot) state->window.quitRequested = true;
        return bootResult;
    }
    bool cursorsLoad = true;
    bool loadCursors() override {
        note("cursors");
        return cursorsLoad;
    }
    void destroyCursors() override { note("destroy cursors"); }
    bool pumpMessages() override {
        note("pump");
        return turns-- > 0;
    }
    void presentFrame(bool force) override { note(force ? "present forced" : "present"); }
    void updateSceneMix() override { note("scene mix"); }
    void updateFrame() override { note("update"); }
    void saveConfiguration() override { note("save"); }
    void shutdownAudio() override { note("shutdown audio"); }
};

struct EngineRunTest : EngineTest {
    FakeHost host;
    void SetUp() override {
        EngineTest::SetUp();
        // Music has its own test below; here it only reads its settings.
        appConfig["midiEnabled"] = false;
        clearLog();
    }
    static Calls engineLog() {
        Calls lines;
        for (const std::string& line : logSnapshot()) {
            const auto tag = line.find("[  ENGINE] ");
            if (tag != std::string::npos) lines.push_back(line.substr(tag + 11));
        }
        return lines;
    }
};

const Calls shutdownCalls = {"save", "shutdown audio", "destroy cursors", "destroy", "restore"};

TEST_F(EngineRunTest, StartsRunsAndShutsDownInOrder) {
    state.room = "GA";
    runEngineWith(state, host);
    EXPECT_EQ(host.calls, (Calls{"raise", "create", "boot", "update", "present forced", "cursors", "pump", "scene mix",
                                 "update", "present", "pump", "scene mix", "update", "present", "pump", "save",
                                 "shutdown audio", "destroy cursors", "destroy", "restore"}));
    EXPECT_EQ(engineLog(), (Calls{"engine initialization begin", "window and renderer initialized",
                                  "music subsystem initialized", "engine shutdown complete"}));
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.appliedRoom, "GA");
    EXPECT_FALSE(state.mainMenu);  // the boot transition decides the menu, not the run
}

TEST_F(EngineRunTest, FailedBootFallsBackToTheIntroView) {
    host.bootResult = false;
    host.turns = 0;
    runEngineWith(state, host);
    EXPECT_TRUE(state.mainMenu);
    EXPECT_EQ(state.requestedView, "INTRO:davedi");
}

TEST_F(EngineRunTest, TheSceneMixStartsWithTheViewTheEngineStartsIn) {
    // The fake boot leaves the mix alone, so what the run set stays visible.
    const struct {
        bool dungeon;
        bool gameplay;
        float level;
    } cases[] = {{false, false, 1.0f}, {true, true, 0.8f}};
    for (const auto& c : cases) {
        SetUp();
        host = FakeHost{};
        host.turns = 0;
        musicMix.sceneGameplay = !c.gameplay;
        musicMix.sceneLevel = 0.5f;
        state.raycast.active = c.dungeon;
        runEngineWith(state, host);
        EXPECT_EQ(musicMix.sceneGameplay.load(), c.gameplay) << c.dungeon;
        EXPECT_EQ(musicMix.sceneLevel.load(), c.level) << c.dungeon;
    }
}

TEST_F(EngineRunTest, NoBootInTheDungeonViewOrWhileQuitting) {
    host.turns = 0;
    state.raycast.active = true;
    runEngineWith(state, host);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "boot"), 0);
    EXPECT_EQ(state.requestedView, "f_1bc;static");
}

TEST_F(EngineRunTest, QuitDuringBootSkipsTheLoopButShutsDownCompletely) {
    host.quitDuringBoot = true;
    host.state = &state;
    runEngineWith(state, host);
    EXPECT_EQ(host.calls,
              (Calls{"raise", "create", "boot", "save", "shutdown audio", "destroy cursors", "destroy", "restore"}));
    EXPECT_FALSE(state.running);
    EXPECT_EQ(engineLog().back(), "engine shutdown complete");
}

TEST_F(EngineRunTest, ShutdownRunsInFullWhateverRaised) {
    const struct {
        const char* failIn;
        Calls before;
    } cases[] = {
        {"create", {"raise", "create"}},
        {"boot", {"raise", "create", "boot"}},
        {"update", {"raise", "create", "boot", "update"}},
        {"present forced", {"raise", "create", "boot", "update", "present forced"}},
        {"cursors", {"raise", "create", "boot", "update", "present forced", "cursors"}},
        {"present", {"raise", "create", "boot", "update", "present forced", "cursors", "pump", "scene mix", "update",
                     "present"}},
    };
    for (const auto& c : cases) {
        SetUp();
        host = FakeHost{};
        host.failIn = c.failIn;
        try {
            runEngineWith(state, host);
            ADD_FAILURE() << "no error from " << c.failIn;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string(c.failIn) + " failed");
        }
        Calls expected = c.before;
        expected.insert(expected.end(), shutdownCalls.begin(), shutdownCalls.end());
        EXPECT_EQ(host.calls, expected) << c.failIn;
        EXPECT_EQ(engineLog().back(), "engine shutdown complete") << c.failIn;
    }
}

TEST_F(EngineRunTest, FailingShutdownStepDoesNotStopTheOthers) {
    host.turns = 0;
    host.failIn = "save";
    EXPECT_THROW(runEngineWith(state, host), std::runtime_error);
    EXPECT_EQ(host.calls, (Calls{"raise", "create", "boot", "update", "present forced", "cursors", "pump", "save",
                                 "shutdown audio", "destroy cursors", "destroy", "restore"}));

    SetUp();
    host = FakeHost{};
    host.turns = 0;
    host.failIn = "destroy";
    EXPECT_THROW(runEngineWith(state, host), std::runtime_error);
    EXPECT_EQ(host.calls.back(), "restore");
    EXPECT_EQ(engineLog().back(), "engine shutdown complete");
}

TEST_F(EngineRunTest, CursorsThatCannotBeBuiltLeaveTheSystemCursors) {
    host.turns = 1;
    host.cursorsLoad = false;
    ::testing::internal::CaptureStderr();
    runEngineWith(state, host);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: Failed to initialize cursors, using system defaults\n");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "present"), 1);
}

TEST_F(EngineRunTest, UpdaterAcknowledgesAfterTheCursorsAndBeforeTheLoop) {
    host.turns = 1;
    setUpdaterAcknowledgementHook([this] { host.note("acknowledge"); });
    runEngineWith(state, host);
    EXPECT_EQ(host.calls, (Calls{"raise", "create", "boot", "update", "present forced", "cursors", "acknowledge",
                                 "pump", "scene mix", "update", "present", "pump", "save", "shutdown audio",
                                 "destroy cursors", "destroy",
                                 "restore"}));

    // A failed acknowledgement ends the start-up; the shutdown still runs.
    SetUp();
    host = FakeHost{};
    host.failIn = "acknowledge";
    EXPECT_THROW(runEngineWith(state, host), std::runtime_error);
    EXPECT_EQ(host.calls, (Calls{"raise", "create", "boot", "update", "present forced", "cursors", "acknowledge",
                                 "save", "shutdown audio", "destroy cursors", "destroy", "restore"}));
    setUpdaterAcknowledgementHook(nullptr);
}

TEST_F(EngineRunTest, TheRunsOwnErrorWinsOverAShutdownError) {
    host.failIn = "present";
    struct Host : FakeHost {
        void saveConfiguration() override {
            note("save");
            throw std::runtime_error("disk full");
        }
    } failing;
    failing.failIn = "present";
    try {
        runEngineWith(state, failing);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "present failed");
    }
    EXPECT_EQ(failing.calls.back(), "restore");
}

}  // namespace
}  // namespace tavrin

#include "engine/script_boot.h"

namespace tavrin {
namespace {

TEST_F(EngineRunTest, ScriptPoliciesAreExactlyDosOrWindows) {
    const struct {
        nlohmann::json value;
        std::optional<int> policy;
    } cases[] = {{"dos", 0}, {"windows", 1}, {"Windows", std::nullopt}, {"DOS", std::nullopt},
                 {1, std::nullopt}, {nullptr, std::nullopt}, {" dos", std::nullopt}};
    for (const auto& c : cases) {
        appConfig["qsxHotspotPolicy"] = c.value;
        EXPECT_EQ(readQsxPolicy("qsxHotspotPolicy"), c.policy) << c.value.dump();
    }
    appConfig.erase("qsxHotspotPolicy");
    EXPECT_EQ(readQsxPolicy("qsxHotspotPolicy"), 0);
}

TEST_F(EngineRunTest, BadPolicyStopsTheBootWithAWarning) {
    appConfig["qsxHotspotPolicy"] = 1;
    setSceneMix(true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(bootQsxScript(state));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: qsxHotspotPolicy must be dos or windows\n");
    const auto log = logSnapshot();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("[     QSX] microscope policy: dos"), std::string::npos);
    // The mix was set for the main menu before anything could fail.
    EXPECT_FALSE(musicMix.sceneGameplay.load());
    EXPECT_EQ(musicMix.sceneLevel.load(), 1.0f);
}

}  // namespace
}  // namespace tavrin

#include <filesystem>
#include <fstream>

#include "core/asset_root.h"
#include "support/qsx_script_builder.h"

namespace tavrin {
namespace {

struct ScriptBootTest : EngineRunTest {
    std::filesystem::path folder;
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineRunTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("tavrin-boot-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        previousRoot = getAssetRoot();
        setAssetRoot(folder);
        state.session.qsxRuntime.reset();
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        setAssetRoot(previousRoot);
        std::filesystem::remove_all(folder);
        EngineRunTest::TearDown();
    }
    void writeScript(const test::QsxScriptBuilder& script, const char* name = "SCRIPT.QSX") {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(script.bytes().data()),
                  static_cast<std::streamsize>(script.bytes().size()));
    }
    std::string bootWarnings() {
        ::testing::internal::CaptureStderr();
        lastResult = bootQsxScript(state);
        return ::testing::internal::GetCapturedStderr();
    }
    bool lastResult = false;
};

TEST_F(ScriptBootTest, BootThatQueuesAVideoKeepsTheRuntimeAndShowsTheMenu) {
    test::QsxScriptBuilder script;
    script.videoRef(0x0001).inputLoop().end();
    writeScript(script, "script.qsx");  // found whatever the case of its name
    state.screen.previousVideoWasTransition = true;
    // The boot transition is applied: its video (no archive here) is reported.
    EXPECT_EQ(bootWarnings(), "WARNING: Unresolved QSX video ref 0x0001\n");
    EXPECT_TRUE(lastResult);
    EXPECT_TRUE(state.session.qsxRuntime.has_value());
    EXPECT_TRUE(state.mainMenu);
    EXPECT_FALSE(state.screen.previousVideoWasTransition);
}

TEST_F(ScriptBootTest, BootWithoutAVideoFallsBack) {
    test::QsxScriptBuilder script;
    script.inputLoop().end();
    writeScript(script);
    EXPECT_EQ(bootWarnings(), "WARNING: SCRIPT.QSX boot emitted no VIDEOREF commands\n");
    EXPECT_FALSE(lastResult);
    EXPECT_FALSE(state.session.qsxRuntime.has_value());
}

TEST_F(ScriptBootTest, MissingOrFailingScriptFallsBackWithItsOwnWarning) {
    std::string warning = bootWarnings();
    EXPECT_FALSE(lastResult);
    EXPECT_EQ(warning.rfind("WARNING: ", 0), 0u) << warning;
    EXPECT_NE(warning.find("SCRIPT.QSX"), std::string::npos) << warning;
    EXPECT_FALSE(state.session.qsxRuntime.has_value());

    test::QsxScriptBuilder script;
    script.raw({0xFF, 0xFF, 0xFF});  // no instruction the runtime knows
    writeScript(script);
    warning = bootWarnings();
    EXPECT_FALSE(lastResult);
    EXPECT_EQ(warning.rfind("WARNING: ", 0), 0u) << warning;
    EXPECT_FALSE(state.session.qsxRuntime.has_value());
}

}  // namespace
}  // namespace tavrin

#include "audio/music_mix.h"
#include "audio/music_state.h"
#include "audio/music_test_support.h"
#include "support/spectrum.h"

namespace tavrin {
namespace {

// The run with music on the simulated device: started after the window, the
// fixed intro's song through the configured engine, shut down before the
// cursors and the window go.
struct EngineMusicTest : EngineRunTest {
    testing::FakeAudioDevice device;
    testing::ScopedAudioDevice installed{device};
    testing::TempDir data{"tavrin-engine-music"};
    std::filesystem::path previousRoot;

    void SetUp() override {
        EngineRunTest::SetUp();
        testing::resetAudioState();
        testing::resetMusicState();
        appConfig["midiEnabled"] = true;
        // The whole way down: the library's own players.
        installAudioPlayers(nullptr);
        embeddedSoundFontReader = &testing::defaultSoundFontResource;
        std::vector<testing::HvbMember> members;
        for (const testing::TestSong& song : testing::testSongs()) members.push_back({song.entry, song.bytes});
        testing::writeHvbPair(data.path(), "XMI", testing::buildHvb(members));
        previousRoot = getAssetRoot();
        setAssetRoot(data.path());
    }
    void TearDown() override {
        shutdownMusic();
        testing::resetMusicState();
        testing::resetAudioState();
        embeddedSoundFontReader = &readEmbeddedSoundFontResource;
        setAssetRoot(previousRoot);
        EngineRunTest::TearDown();
    }
};

struct MusicHost : FakeHost {
    testing::FakeAudioDevice* device = nullptr;
    double heardHz = 0;
    bool playingInLoop = false;
    bool pumpMessages() override {
        note("pump");
        // The song plays while the loop runs: one turn, long enough to hear it.
        // The device holds the song after 60 periods (0.6 s of its 1 s), so
        // that it still sounds when it is looked at however long this thread
        // waited; the device plays at the engine's pace and would otherwise
        // run through the rest of it in a few milliseconds.
        EXPECT_TRUE(testing::eventually([&] {
            const auto stream = device->lastStream();
            return stream && stream->playedFrames() >= 22050;
        }));
        playingInLoop = musicState.musicPlaying.load();
        const std::vector<float> mono = testing::channelOf(device->lastStream()->playedSamples(), 0);
        heardHz = testing::peakFrequency(std::vector<float>(mono.begin() + 441, mono.begin() + 8820), 44100);
        // The song goes on to its end or the shutdown's stop as it would.
        device->releaseStall();
        return false;
    }
};

TEST_F(EngineMusicTest, TheFallbackIntroPlaysItsSongUntilTheShutdown) {
    for (const char* mode : {"opl3", "wavetable"}) {
        SCOPED_TRACE(mode);
        appConfig["midiMode"] = mode;
        MusicHost host;
        host.device = &device;
        host.bootResult = false;
        device.stallAfter(60);
        testing::LogWatch log;
        runEngineWith(state, host);
        EXPECT_EQ(host.calls, (Calls{"raise", "create", "boot", "update", "present forced", "cursors", "pump", "save",
                                     "shutdown audio", "destroy cursors", "destroy", "restore"}));
        EXPECT_TRUE(host.playingInLoop);
        const double expected = std::string(mode) == "wavetable" ? testing::soundFontNoteHz(73, 69, 44100) : 440.0;
        EXPECT_NEAR(host.heardHz / expected, 1.0, 0.01);
        const std::vector<std::string> music = log.texts("MUSIC");
        const auto at = [&](const std::string& line) {
            return std::find(music.begin(), music.end(), line) - music.begin();
        };
        ASSERT_LT(at("music initialization begin"), at("play XMI 'gu61' transient=false loop=false"));
        EXPECT_LT(at("play XMI 'gu61' transient=false loop=false"), at("music shutdown begin"));
        EXPECT_LT(at("music shutdown begin"), static_cast<std::ptrdiff_t>(music.size()));
        EXPECT_EQ(musicState.backgroundSong, "gu61");
        // Nothing is left running.
        EXPECT_FALSE(oplEngine.thread.joinable());
        EXPECT_FALSE(wavetableEngine.thread.joinable());
        EXPECT_TRUE(device.lastStream()->released);
        testing::resetMusicState();
    }
}

}  // namespace
}  // namespace tavrin
