#include "dungeon/ghost_chase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/pcm_mix.h"
#include "core/log.h"
#include "dungeon/raycast_keys.h"
#include "dungeon_test_support.h"
#include "engine/engine_instance.h"

namespace tavrin {
namespace {

using testing::DungeonClock;
using testing::DungeonPlatformRecorder;
using testing::gridFromRows;

// Everything the chase asks of the sound, the console, the script and the
// videos, recorded.
struct ChaseFakes {
    static inline std::vector<std::string> calls;
    static inline bool consoleOpen = false;
    static inline bool pcmPlaying = false;
    static inline GhostClip lastClip;
    static inline double lateral = 0, forward = 0;
    static inline bool occluded = false;
    static inline int positions = 0;
    static inline int positionsAtPlay = -1;
    static inline bool quitDuringClip = false;
    static inline bool deathFlagDuringClip = false;
    static inline bool dungeonActiveDuringClip = true;
    static inline double clipSeconds = 2.0;
    static inline GhostAsset asset;
    static inline const char* loaderError = nullptr;
    static inline std::atomic<int> loads{0};
    static inline std::vector<std::uint8_t> soundVideoPcm;
    static inline bool soundResolves = true;
    static inline bool soundLoads = true;

    static void install() {
        calls.clear();
        consoleOpen = pcmPlaying = occluded = quitDuringClip = deathFlagDuringClip = false;
        dungeonActiveDuringClip = true;
        lastClip.reset();
        lateral = forward = 0;
        positions = 0;
        positionsAtPlay = -1;
        clipSeconds = 2.0;
        asset = plainAsset(0.0);
        loaderError = nullptr;
        loads = 0;
        soundVideoPcm = {9, 8, 7};
        soundResolves = soundLoads = true;
        GhostChaseServices& services = ghostChaseServices;
        services.isConsoleOpen = [] { return consoleOpen; };
        services.pcmPlaying = [] { return pcmPlaying; };
        services.playPcmEffect = [](GhostClip clip) {
            calls.push_back("playPcmEffect");
            lastClip = clip;
            pcmPlaying = true;
        };
        services.playPcmEffectAt = [](GhostClip clip) {
            calls.push_back("playPcmEffectAt");
            positionsAtPlay = positions;
            lastClip = clip;
            pcmPlaying = true;
        };
        services.stopPcm = [] {
            calls.push_back("stopPcm");
            pcmPlaying = false;
        };
        services.setPcmPosition = [](double x, double y, bool hidden) {
            lateral = x;
            forward = y;
            occluded = hidden;
            ++positions;
        };
        services.playQsxVideo = [](EngineState&, const QsxVideoCommand& command) {
            calls.push_back("playQsxVideo " + std::to_string(command.reference) + " " + std::to_string(command.flags) +
                            " " + std::to_string(command.rateOverride));
            deathFlagDuringClip = engineState.dungeon.deathClipActive;
            dungeonActiveDuringClip = engineState.raycast.active;
            DungeonClock::advance(clipSeconds);
            if (quitDuringClip) engineState.window.quitRequested = true;
            return true;
        };
        services.resolveResource = [](const EngineState&, std::uint16_t reference) -> std::optional<ResourceName> {
            if (!soundResolves || reference != ghostSoundReference) return std::nullopt;
            ResourceName name;
            name.archive = "MC";
            const std::string entry = "m_sound.vdx";
            std::copy(entry.begin(), entry.end(), name.entry.begin());
            return name;
        };
        services.loadVideo = [](std::string_view archive, std::string_view name) -> Result<VdxVideo> {
            calls.push_back("loadVideo " + std::string(archive) + " " + std::string(name));
            if (!soundLoads) return makeError("VDX not found in RL: " + std::string(name));
            VdxVideo video;
            video.decoded = true;
            video.pcm = soundVideoPcm;
            return video;
        };
        services.loadGhostAsset = [] {
            ++loads;
            if (loaderError != nullptr) throw std::runtime_error(loaderError);
            return asset;
        };
    }

    // Two actor frames whose sprite shows from `actorStart` seconds on.
    static GhostAsset plainAsset(double actorStart) {
        GhostAsset made;
        made.frames.resize(2);
        for (GhostFrame& frame : made.frames) {
            frame.width = frame.height = 256;
            frame.rgba.assign(ghostSpriteBytes, 200);
        }
        made.audio = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
        made.actorStartTime = actorStart;
        made.actorEndFrame = 2;
        made.loadId = 77;
        return made;
    }
};

// An open floor with the start marker at (30, 60) facing north.
const BasementGrid& openFloor() {
    static const BasementGrid grid = [] {
        BasementGrid made{};
        made[60][30] = 0xF0;
        return made;
    }();
    return grid;
}

bool logHas(const std::string& text) {
    for (const std::string& line : logSnapshot()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class GhostChase : public testing::DungeonTest {
protected:
    void SetUp() override {
        DungeonTest::SetUp();
        ChaseFakes::install();
        ghostChase.loader = std::future<GhostAsset>();
        ghostChase = GhostChaseState{};
        resetDistanceField(ghostChase.distanceField);
        engineState.window.quitRequested = false;
        engineState.dungeon.deathClipActive = false;
        engineState.dungeon.savedBasementPosition.reset();
        clearLog();
        enterRaycastMode(engineState, runtime(), openFloor());
        DungeonPlatformRecorder::calls.clear();
    }
    void TearDown() override {
        shutdownGhostChase();
        ghostChaseServices = defaultGhostChaseServices();
        engineState.window.quitRequested = false;
        engineState.dungeon.deathClipActive = false;
        DungeonTest::TearDown();
    }

    // Reference 0x3C57, its loader finished.
    static void arm() {
        handleRaycastVideoRef(engineState, QsxVideoCommand{ghostResetReference, 0, 0});
        ASSERT_TRUE(ghostChase.loader.valid());
        ghostChase.loader.wait();
    }

    static void tick(double seconds) {
        DungeonClock::advance(seconds);
        updateGhostChase(engineState);
    }

    // Armed, loaded and spawned.
    static void spawn() {
        arm();
        updateGhostChase(engineState);  // arms the clock and collects the asset
        tick(1.0);
        ASSERT_TRUE(ghostChase.active);
    }

    static float ghostDistance() {
        const RaycastPlayer& player = engineState.raycast.player;
        return std::hypot(ghostChase.ghostX - player.x, ghostChase.ghostY - player.y);
    }
};

TEST_F(GhostChase, IdleArmedChasingDeathArmed) {
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_FALSE(isGhostVisible());
    updateGhostChase(engineState);
    EXPECT_FALSE(ghostChase.armTime) << "idle: nothing counts down";

    arm();
    EXPECT_TRUE(ghostChase.armed);
    EXPECT_EQ(ChaseFakes::loads, 1);
    updateGhostChase(engineState);
    ASSERT_TRUE(ghostChase.armTime);
    EXPECT_EQ(*ghostChase.armTime, DungeonClock::now);
    ASSERT_TRUE(ghostChase.asset);
    EXPECT_FALSE(ghostChase.loader.valid()) << "the result was taken";
    tick(0.999);
    EXPECT_FALSE(isGhostVisible()) << "not before a second";
    tick(0.001);
    ASSERT_TRUE(isGhostVisible());
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_DOUBLE_EQ(ghostChase.elapsed, 0.0);
    // Behind the player (facing north: larger y), 6..12 away.
    EXPECT_GT(ghostChase.ghostY, engineState.raycast.player.y);
    EXPECT_GE(ghostDistance(), 6.0f);
    EXPECT_LE(ghostDistance(), 12.0f);
    // Its sound placed first, then played positioned.
    EXPECT_EQ(ChaseFakes::positionsAtPlay, 1) << "placed before it plays";
    EXPECT_GT(ChaseFakes::forward, 0.0 - 12.0);
    EXPECT_LT(ChaseFakes::forward, -5.0) << "the sound comes from behind";
    ASSERT_EQ(ChaseFakes::calls, std::vector<std::string>{"playPcmEffectAt"});
    EXPECT_EQ(ChaseFakes::lastClip, ghostChase.asset->audio);

    // Standing still, the player is caught.
    int ticks = 0;
    while (isGhostVisible() && ticks < 400) {
        tick(1.0 / 30);
        ++ticks;
    }
    EXPECT_FALSE(isGhostVisible());
    EXPECT_LT(ticks, 400);
    EXPECT_GT(ticks, 30) << "at most 6 cells a second";
    EXPECT_EQ(ChaseFakes::calls, (std::vector<std::string>{"playPcmEffectAt", "stopPcm", "playQsxVideo 15443 0 0",
                                                           "stopPcm"}));
    EXPECT_TRUE(ChaseFakes::deathFlagDuringClip);
    EXPECT_FALSE(ChaseFakes::dungeonActiveDuringClip) << "the clip plays outside the dungeon view";
    EXPECT_FALSE(engineState.dungeon.deathClipActive);
    EXPECT_TRUE(logHas("[  ENGINE] Ghost contact: death clip, then restart dungeon chase"));
    // Restarted: at the start cell, armed, counting from the clip's end.
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 30.5f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.y, 60.5f);
    EXPECT_TRUE(ghostChase.armed);
    ASSERT_TRUE(ghostChase.armTime);
    EXPECT_EQ(*ghostChase.armTime, DungeonClock::now);
    EXPECT_TRUE(ghostChase.asset) << "the asset stays for the next ghost";
    EXPECT_EQ(ChaseFakes::loads, 1);

    // The next ghost a second later, without another load.
    tick(0.5);
    EXPECT_FALSE(isGhostVisible());
    tick(0.5);
    EXPECT_TRUE(isGhostVisible());
}

TEST_F(GhostChase, QuittingDuringTheDeathClipLeavesTheChaseIdle) {
    spawn();
    ChaseFakes::quitDuringClip = true;
    ghostChase.ghostX = engineState.raycast.player.x;
    ghostChase.ghostY = engineState.raycast.player.y + 0.3f;
    tick(0.5);
    EXPECT_FALSE(isGhostVisible());
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_FALSE(engineState.raycast.active) << "the dungeon is not restarted";
    EXPECT_FALSE(engineState.dungeon.deathClipActive);
}

TEST_F(GhostChase, AfterTwoDeathsParkingShowsTheCursor) {
    for (int death = 0; death < 2; ++death) {
        if (death == 0) {
            spawn();
        } else {
            tick(1.0);
            ASSERT_TRUE(isGhostVisible());
        }
        ghostChase.ghostX = engineState.raycast.player.x;
        ghostChase.ghostY = engineState.raycast.player.y + 0.3f;
        tick(0.5);
        ASSERT_TRUE(engineState.raycast.active);
    }
    ASSERT_TRUE(dungeonCursorHidden(runtime()));
    DungeonPlatformRecorder::calls.clear();
    showDungeonCursor(runtime());  // parked behind the game menu
    EXPECT_EQ(DungeonPlatformRecorder::calls, std::vector<std::string>{"ShowCursor(TRUE)"});
    EXPECT_FALSE(dungeonCursorHidden(runtime()));
}

TEST_F(GhostChase, TheCountdownStartsOnlyOnceNoClipPlays) {
    ChaseFakes::pcmPlaying = true;
    arm();
    updateGhostChase(engineState);
    EXPECT_FALSE(ghostChase.armTime);
    tick(3.0);
    EXPECT_FALSE(isGhostVisible());
    ChaseFakes::pcmPlaying = false;
    tick(0.0);
    ASSERT_TRUE(ghostChase.armTime);
    tick(0.99);
    EXPECT_FALSE(isGhostVisible());
    tick(0.01);
    EXPECT_TRUE(isGhostVisible());
}

TEST_F(GhostChase, ALoaderErrorIsLoggedAndDisarms) {
    ChaseFakes::loaderError = "VDX not found in RL: m_ghostb";
    arm();
    updateGhostChase(engineState);
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_FALSE(ghostChase.asset);
    EXPECT_TRUE(logHas("[  ENGINE] Ghost preparation: VDX not found in RL: m_ghostb"));
    tick(2.0);
    EXPECT_FALSE(isGhostVisible());
}

TEST_F(GhostChase, NoSpawnPointKeepsTheChaseArmed) {
    // A dead end behind the player: the way runs north only.
    static const BasementGrid deadEnd = [] {
        BasementGrid made{};
        for (auto& row : made) row.fill(1);
        for (int y = 30; y < 60; ++y) made[y][30] = 0;
        made[60][30] = 0xF0;
        return made;
    }();
    enterRaycastMode(engineState, runtime(), deadEnd);
    arm();
    updateGhostChase(engineState);
    tick(1.5);
    EXPECT_FALSE(isGhostVisible());
    EXPECT_TRUE(ghostChase.armed);
}

TEST_F(GhostChase, TheConsoleFreezesTheChase) {
    spawn();
    tick(0.1);
    const double elapsed = ghostChase.elapsed;
    const float x = ghostChase.ghostX, y = ghostChase.ghostY;
    ChaseFakes::consoleOpen = true;
    raycastKeyDown(runtime().raycastKeys, 'W');
    tick(5.0);
    EXPECT_DOUBLE_EQ(ghostChase.elapsed, elapsed);
    EXPECT_FLOAT_EQ(ghostChase.ghostX, x);
    EXPECT_FLOAT_EQ(ghostChase.ghostY, y);
    EXPECT_FALSE(runtime().raycastKeys['W']) << "held keys are released";
    ChaseFakes::consoleOpen = false;
    tick(0.05);
    EXPECT_NEAR(ghostChase.elapsed, elapsed + 0.05, 1e-9) << "the time with the console open does not count";
}

TEST_F(GhostChase, TheConsoleHoldsBackTheSpawn) {
    arm();
    updateGhostChase(engineState);
    ChaseFakes::consoleOpen = true;
    tick(2.0);
    EXPECT_FALSE(isGhostVisible());
    ChaseFakes::consoleOpen = false;
    tick(0.0);
    EXPECT_TRUE(isGhostVisible()) << "the countdown ran on";
}

// The ghost's move in one tick of `seconds` at full fade, straight at the player.
float moveInOneTick(double seconds) {
    ghostChase.ghostX = engineState.raycast.player.x;
    ghostChase.ghostY = engineState.raycast.player.y + 5.0f;
    ghostChase.elapsed = 1.0;
    const float before = ghostChase.ghostY;
    DungeonClock::advance(seconds);
    updateGhostChase(engineState);
    return before - ghostChase.ghostY;
}

TEST_F(GhostChase, SpeedFollowsTheWalkingSpeedBetween1Point5And6) {
    spawn();
    engineState.raycast.walkSpeed = 0.2f;
    EXPECT_NEAR(moveInOneTick(0.1), 0.6f, 1e-4);
    engineState.raycast.walkSpeed = 0.02f;
    EXPECT_NEAR(moveInOneTick(0.1), 0.15f, 1e-4) << "the floor of 1.5, not 0.78";
    engineState.raycast.walkSpeed = 0.1f;
    EXPECT_NEAR(moveInOneTick(0.1), 0.39f, 1e-4);
    EXPECT_FLOAT_EQ(ghostSpeed(0.2f), 6.0f);
    EXPECT_FLOAT_EQ(ghostSpeed(0.02f), 1.5f);
}

TEST_F(GhostChase, ALongFrameMovesAsATenthButCountsInFull) {
    spawn();
    const double before = 1.0;
    EXPECT_NEAR(moveInOneTick(0.5), 0.6f, 1e-4);
    EXPECT_NEAR(ghostChase.elapsed, before + 0.5, 1e-9);
}

TEST_F(GhostChase, BeforeTheSpriteShowsTheGhostNeitherMovesNorKills) {
    ChaseFakes::asset = ChaseFakes::plainAsset(1.0);
    spawn();
    ghostChase.ghostX = engineState.raycast.player.x;
    ghostChase.ghostY = engineState.raycast.player.y;
    tick(0.5);
    tick(0.4);
    EXPECT_TRUE(isGhostVisible()) << "no contact while the fade is 0";
    EXPECT_FLOAT_EQ(ghostChase.ghostY, engineState.raycast.player.y);
    tick(0.2);
    EXPECT_FALSE(isGhostVisible()) << "caught once the sprite shows";
}

TEST_F(GhostChase, APlayerWhoRunsThroughTheGhostInOneTickIsCaught) {
    spawn();
    ghostChase.elapsed = 1.0;
    RaycastPlayer& player = engineState.raycast.player;
    ghostChase.ghostX = player.x;
    ghostChase.ghostY = player.y - 1.0f;
    updateGhostChase(engineState);  // the player's position at this tick
    // The ghost is frozen in place by a zero-length tick; the player jumps
    // across it.
    ghostChase.ghostX = player.x;
    ghostChase.ghostY = player.y - 1.0f;
    player.y -= 2.0f;
    updateGhostChase(engineState);
    EXPECT_FALSE(isGhostVisible());
    EXPECT_EQ(std::count(ChaseFakes::calls.begin(), ChaseFakes::calls.end(), "playQsxVideo 15443 0 0"), 1);
}

TEST_F(GhostChase, Reference3C57DuringAChaseRemovesTheGhostAndLoadsAgain) {
    spawn();
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostResetReference, 0, 0});
    EXPECT_FALSE(isGhostVisible());
    EXPECT_TRUE(ghostChase.armed);
    EXPECT_FALSE(ghostChase.asset);
    EXPECT_FALSE(ghostChase.armTime);
    EXPECT_EQ(ghostChase.distanceField.grid, nullptr);
    ghostChase.loader.wait();
    EXPECT_EQ(ChaseFakes::loads, 2);
}

TEST_F(GhostChase, TheGhostsSoundIsPlacedAroundTheListenerAndMutedBehindWalls) {
    spawn();
    RaycastPlayer& player = engineState.raycast.player;
    player.angle = 0.0f;  // facing east
    ghostChase.ghostX = player.x;
    ghostChase.ghostY = player.y + 3.0f;  // to the right
    updateGhostSound(engineState.raycast);
    EXPECT_NEAR(ChaseFakes::lateral, 3.0, 1e-5);
    EXPECT_NEAR(ChaseFakes::forward, 0.0, 1e-5);
    EXPECT_FALSE(ChaseFakes::occluded);

    // A wall across the way.
    static BasementGrid walled = openFloor();
    walled[62][30] = 1;
    engineState.raycast.map = &walled;
    updateGhostSound(engineState.raycast);
    EXPECT_TRUE(ChaseFakes::occluded);
    // Just beyond the wall's face by 0.1 is still heard in the clear.
    ghostChase.ghostY = 62.0f + 0.1f - 0.001f;
    updateGhostSound(engineState.raycast);
    EXPECT_FALSE(ChaseFakes::occluded);

    const PositionalGains clear = positionalGains(3.0, 0.0, false);
    const PositionalGains hidden = positionalGains(3.0, 0.0, true);
    EXPECT_NEAR(hidden.left, 0.3 * clear.left, 1e-6);
    EXPECT_NEAR(hidden.right, 0.3 * clear.right, 1e-6);
}

TEST_F(GhostChase, Reference5037PlaysItsVideosSoundCentred) {
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostSoundReference, 0, 0});
    EXPECT_EQ(ChaseFakes::calls, (std::vector<std::string>{"loadVideo MC m_sound", "playPcmEffect"}));
    ASSERT_NE(ChaseFakes::lastClip, nullptr);
    EXPECT_EQ(*ChaseFakes::lastClip, ChaseFakes::soundVideoPcm);
    EXPECT_FALSE(ghostChase.armed) << "only the sound";

    ChaseFakes::calls.clear();
    ChaseFakes::soundVideoPcm.clear();
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostSoundReference, 0, 0});
    EXPECT_EQ(ChaseFakes::calls, std::vector<std::string>{"loadVideo MC m_sound"}) << "a silent video plays nothing";

    ChaseFakes::calls.clear();
    ChaseFakes::soundLoads = false;
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostSoundReference, 0, 0});
    EXPECT_TRUE(logHas("[  ENGINE] VDX not found in RL: m_sound"));

    ChaseFakes::calls.clear();
    ChaseFakes::soundResolves = false;
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostSoundReference, 0, 0});
    EXPECT_TRUE(ChaseFakes::calls.empty()) << "an unresolved reference does nothing";
}

TEST_F(GhostChase, TheGrateExitAndTheResumeResetTheirParts) {
    spawn();
    resetGhostChase();
    EXPECT_FALSE(isGhostVisible());
    EXPECT_FALSE(ghostChase.armed);
    EXPECT_FALSE(ghostChase.armTime);

    ChaseFakes::pcmPlaying = false;  // the first ghost's sound is over
    spawn();
    DungeonClock::advance(30.0);  // parked behind the game menu
    resumeGhostClock();
    const double before = ghostChase.elapsed;
    tick(0.02);
    EXPECT_NEAR(ghostChase.elapsed, before + 0.02, 1e-9);
}

TEST_F(GhostChase, ShutdownWaitsForARunningLoader) {
    static std::atomic<bool> finished{false};
    finished = false;
    ghostChaseServices.loadGhostAsset = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
        return ChaseFakes::asset;
    };
    handleRaycastVideoRef(engineState, QsxVideoCommand{ghostResetReference, 0, 0});
    shutdownGhostChase();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ghostChase.loader.valid());
    EXPECT_FALSE(ghostChase.asset);
}

}  // namespace
}  // namespace tavrin
