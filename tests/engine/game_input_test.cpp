#include "engine/game_input.h"

#include <algorithm>

#include "core/asset_root.h"
#include "core/log.h"
#include "engine/new_game.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"
#include "script/qsx_test_scripts.h"
#include "support/qsx_test_runtime.h"

namespace tavrin {
namespace {

using namespace testing;
using qsxtest::Script;

// Records the dungeon's hooks.
struct DungeonRecorder {
    static void install() {
        dungeonHooks.clearRaycastKeys = [] { Seams::note("clear keys"); };
        dungeonHooks.showDungeonCursor = [] { Seams::note("show cursor"); };
        dungeonHooks.hideDungeonCursor = [] { Seams::note("hide cursor"); };
        dungeonHooks.resumeGhostClock = [] { Seams::note("chase clock"); };
    }
};

Script& padTo(Script& s, std::uint16_t address) {
    while (s.here() < address) s.nop();
    return s;
}

// (The script's cursor bytes 1 and 2 name the game's kinds 2 and 1.)
// The game's shape: a main menu with a new-game hotspot (left half) and a
// room hotspot (right half); room B with the top bar leading to the menu and
// a hotspot to room C; the game menu's loop at its fixed address with Resume
// (top half of the band) and a hotspot whose cursor kind the game lacks.
Script gameScript(std::uint16_t topBar = showGameMenuTarget) {
    Script s;
    s.nop().label("main").loopStart();
    s.hotspotRect(0, 80, 319, 399, "newgame", 2).hotspotRect(320, 80, 639, 399, "roomB", 3).loopEnd();
    s.label("roomB").setEdgeTop("topbar", 0).nop().label("roomBLoop").loopStart();
    s.hotspotRect(0, 80, 639, 399, "roomC", 4).keyAction('k', "roomC").loopEnd();
    s.label("roomC").nop().label("roomCLoop").loopStart().loopEnd();
    padTo(s, newGameTarget).label("newgame").nop().label("firstRoom").loopStart().loopEnd();
    padTo(s, showGameMenuTarget).label("showMenu").jmp("menuLoop");
    padTo(s, gameMenuLoop).label("menuLoop").loopStart();
    s.hotspotRect(0, 80, 639, 200, "resume", 1).hotspotRect(0, 201, 639, 399, "roomC", 12).loopEnd();
    padTo(s, leaveGameMenuTarget).label("resume").jmp("roomB");
    s.labels["topbar"] = topBar;
    return s;
}

struct GameInputTest : EngineTest {
    Script script = gameScript();

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install();
        DungeonRecorder::install();
        enginePlatform.setGameCursor = [] { Seams::note(engineState.busyCursor ? "cursor busy" : "cursor"); };
        clearLog();
        rendererReady = true;
        engineState.clientWidth = 640;
        engineState.clientHeight = 320;
        useScript(script);
    }
    void TearDown() override {
        qsxRuntime.reset();
        EngineTest::TearDown();
    }
    void useScript(const Script& s) {
        qsxRuntime.emplace(test::makeTestRuntime(s.finish()));
        ASSERT_TRUE(qsxRuntime->followTarget(1).ok());  // the main menu's loop
        engineState.mainMenu = true;
    }
    std::uint16_t at(const char* label) const { return script.labels.at(label); }
    void goTo(const char* label) { ASSERT_TRUE(qsxRuntime->followTarget(at(label)).ok()); }
    static bool logHas(const std::string& text) {
        const std::vector<std::string> lines = logSnapshot();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Client points: the band's rows 80-399 are the client's rows 0-319.
    static constexpr int leftHalfX = 100, rightHalfX = 500, upperY = 40, lowerY = 250;
};

// The five menu states.
enum class MenuState { mainMenu, scene, menuOverScene, dungeon, menuOverDungeon };

struct StateFlags {
    bool mainMenu, menuOpen, parked, dungeon;
};

StateFlags flagsOf(MenuState state) {
    switch (state) {
        case MenuState::mainMenu: return {true, false, false, false};
        case MenuState::scene: return {false, false, false, false};
        case MenuState::menuOverScene: return {false, true, false, false};
        case MenuState::dungeon: return {false, false, false, true};
        case MenuState::menuOverDungeon: return {false, true, true, false};
    }
    return {};
}

StateFlags currentFlags() {
    return {engineState.mainMenu, gameMenuOpen, raycasterParked, engineState.raycast.active};
}

bool operator==(const StateFlags& a, const StateFlags& b) {
    return a.mainMenu == b.mainMenu && a.menuOpen == b.menuOpen && a.parked == b.parked && a.dungeon == b.dungeon;
}

TEST_F(GameInputTest, ClicksDuringFadesTheDungeonOrTheDeathClipAreConsumedSilently) {
    const struct {
        const char* what;
        bool* flag;
    } cases[] = {{"fade", &fadeInProgress}, {"dungeon", &engineState.raycast.active}, {"death clip", &deathClipActive}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        *c.flag = true;
        EXPECT_TRUE(handleLeftClick(rightHalfX, lowerY));
        EXPECT_TRUE(logSnapshot().empty());
        EXPECT_EQ(qsxRuntime->activeLoop(), 1);
        *c.flag = false;
    }
}

TEST_F(GameInputTest, ClickWithoutAScriptOrHotspotIsNotConsumed) {
    goTo("roomC");
    engineState.mainMenu = false;
    EXPECT_FALSE(handleLeftClick(rightHalfX, lowerY));
    EXPECT_TRUE(logHas("left click client=(500, 250) QSX-active=true"));
    qsxRuntime.reset();
    EXPECT_FALSE(handleLeftClick(rightHalfX, lowerY));
    EXPECT_TRUE(logHas("left click client=(500, 250) QSX-active=false"));
}

TEST_F(GameInputTest, NewGameHotspotStartsANewGameOnlyOnTheMainMenu) {
    savedBasementPosition = BasementPosition{1, 2, 3};
    EXPECT_TRUE(handleLeftClick(leftHalfX, lowerY));
    EXPECT_FALSE(engineState.mainMenu);
    EXPECT_FALSE(savedBasementPosition.has_value());
    EXPECT_EQ(qsxRuntime->activeLoop(), at("firstRoom"));
    EXPECT_FALSE(engineState.busyCursor);
    EXPECT_EQ(Seams::count("cursor busy"), 1);
    EXPECT_EQ(Seams::events.back(), "cursor");

    // Outside the main menu the same target is followed like any other.
    Seams::events.clear();
    goTo("main");
    EXPECT_TRUE(handleLeftClick(leftHalfX, lowerY));
    EXPECT_EQ(qsxRuntime->activeLoop(), at("firstRoom"));
    EXPECT_EQ(Seams::count("cursor busy"), 0);
}

TEST_F(GameInputTest, ScriptInputIsDroppedWhileASequencePlays) {
    goTo("roomB");
    engineState.mainMenu = false;
    transitionDepth = 1;
    EXPECT_TRUE(handleLeftClick(rightHalfX, lowerY));
    EXPECT_TRUE(handleEscape());
    handleKeyChar('k');
    EXPECT_EQ(qsxRuntime->activeLoop(), at("roomBLoop"));
    EXPECT_FALSE(gameMenuOpen);
    transitionDepth = 0;
    handleKeyChar('k');
    EXPECT_EQ(qsxRuntime->activeLoop(), at("roomCLoop"));
}

TEST_F(GameInputTest, EscapeInEachMenuState) {
    const struct {
        MenuState from;
        const char* at;  // the loop the runtime waits in
        StateFlags to;
        const char* loopAfter;
        const char* log;
        std::vector<std::string> events;  // the seam calls, in order
    } cases[] = {
        {MenuState::mainMenu, "main", flagsOf(MenuState::mainMenu), "main",
         "Escape ignored on main menu; save data and QSX state left unchanged", {"mix menu"}},
        {MenuState::scene, "roomB", flagsOf(MenuState::menuOverScene), "menuLoop", "Escape requested QSX top-bar action",
         {"mix gameplay", "mix menu", "mix menu"}},
        {MenuState::menuOverScene, "menuLoop", flagsOf(MenuState::scene), "roomBLoop", "Escape closing QSX game menu",
         {"mix menu", "mix gameplay", "mix gameplay"}},
        {MenuState::dungeon, "roomB", flagsOf(MenuState::menuOverDungeon), "menuLoop",
         "Escape parking raycaster and opening QSX game menu",
         {"mix gameplay", "clear keys", "mix menu", "show cursor", "reapply size", "mix menu"}},
        {MenuState::menuOverDungeon, "menuLoop", flagsOf(MenuState::dungeon), "roomBLoop",
         "QSX menu Resume returning to parked raycaster",
         {"mix menu", "stop music", "cd stop", "pcm stop", "chase clock", "mix gameplay", "hide cursor",
          "reapply size"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        resetEngine();
        Seams::install();
        DungeonRecorder::install();
        rendererReady = true;
        engineState.clientWidth = 640;
        engineState.clientHeight = 320;
        useScript(script);
        clearLog();
        if (std::string(c.at) != "main") goTo(c.at == std::string("menuLoop") ? "showMenu" : c.at);
        const StateFlags from = flagsOf(c.from);
        engineState.mainMenu = from.mainMenu;
        gameMenuOpen = from.menuOpen;
        raycasterParked = from.parked;
        engineState.raycast.active = from.dungeon;
        desiredBackgroundSong = "gu61";
        activeCdSelection = 4;
        Seams::events.clear();
        EXPECT_TRUE(handleEscape());
        EXPECT_TRUE(currentFlags() == c.to);
        EXPECT_EQ(qsxRuntime->activeLoop(), at(c.loopAfter));
        EXPECT_TRUE(logHas(c.log));
        // The menu's side effects, without the transition's song and hover.
        std::vector<std::string> seen;
        for (const std::string& e : Seams::events) {
            if (e != "hover" && e.rfind("song ", 0) != 0) seen.push_back(e);
        }
        EXPECT_EQ(seen, c.events);
        const bool resumed = c.from == MenuState::menuOverDungeon;
        EXPECT_EQ(activeCdSelection, resumed ? 0 : 4);
        EXPECT_EQ(desiredBackgroundSong, resumed ? "" : "gu61");
    }
}

TEST_F(GameInputTest, ResumeClickClosesTheMenuOrResumesTheDungeon) {
    for (const bool parked : {false, true}) {
        SCOPED_TRACE(parked);
        engineState.mainMenu = false;
        goTo("showMenu");
        gameMenuOpen = true;
        raycasterParked = parked;
        Seams::events.clear();
        EXPECT_TRUE(handleLeftClick(leftHalfX, upperY));
        EXPECT_FALSE(gameMenuOpen);
        EXPECT_FALSE(raycasterParked);
        EXPECT_EQ(engineState.raycast.active, parked);
        EXPECT_EQ(Seams::count("hide cursor"), parked ? 1 : 0);
        EXPECT_EQ(Seams::count("chase clock"), parked ? 1 : 0);
        EXPECT_EQ(Seams::events.front(), "mix gameplay");
        // Resuming the dungeon does not apply the script's transition.
        EXPECT_EQ(logHas("apply QSX transition"), !parked);
        engineState.raycast.active = false;
        clearLog();
    }
}

TEST_F(GameInputTest, MenuChoiceOtherThanResumeKeepsTheMenuOpen) {
    engineState.mainMenu = false;
    goTo("showMenu");
    gameMenuOpen = true;
    EXPECT_TRUE(handleLeftClick(leftHalfX, lowerY));
    EXPECT_TRUE(gameMenuOpen);
    EXPECT_EQ(qsxRuntime->activeLoop(), at("roomCLoop"));
}

TEST_F(GameInputTest, FailedFollowsAreUndone) {
    // The top bar leads past the script's end.
    script = gameScript(0xF000);
    useScript(script);
    goTo("roomB");
    engineState.mainMenu = false;

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(handleEscape());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: QSX top-bar target 0xF000: "), std::string::npos) << err;
    EXPECT_TRUE(currentFlags() == flagsOf(MenuState::scene));
    EXPECT_EQ(Seams::events.back(), "mix gameplay");

    engineState.raycast.active = true;
    Seams::events.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(handleEscape());
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: QSX raycaster menu target 0xF000: "), std::string::npos) << err;
    EXPECT_TRUE(currentFlags() == flagsOf(MenuState::dungeon));
    EXPECT_EQ(Seams::count("show cursor"), 1);
    EXPECT_EQ(Seams::count("hide cursor"), 1);
    EXPECT_EQ(Seams::events.back(), "reapply size");
}

TEST_F(GameInputTest, EscapeInTheDungeonWithoutAMenuToPark) {
    engineState.raycast.active = true;
    engineState.mainMenu = false;
    qsxRuntime.emplace(test::makeTestRuntime(Script{}.nop().loopStart().loopEnd().finish()));
    EXPECT_TRUE(handleEscape());
    EXPECT_TRUE(logHas("Escape could not find the parked QSX menu action"));
    qsxRuntime.reset();
    EXPECT_TRUE(handleEscape());
    EXPECT_TRUE(logHas("Escape ignored in standalone raycaster: no parked QSX game menu"));
    EXPECT_TRUE(engineState.raycast.active);
    EXPECT_FALSE(gameMenuOpen);
}

TEST_F(GameInputTest, EscapeIsIgnoredDuringFadesAndTheDeathClip) {
    goTo("roomB");
    engineState.mainMenu = false;
    for (bool* flag : {&fadeInProgress, &deathClipActive}) {
        *flag = true;
        EXPECT_TRUE(handleEscape());
        EXPECT_FALSE(gameMenuOpen);
        *flag = false;
    }
    EXPECT_TRUE(Seams::events.empty());
}

TEST_F(GameInputTest, HoverKinds) {
    const struct {
        const char* what;
        std::function<void()> set;
        int x, y;
        std::uint8_t kind;
    } cases[] = {
        {"new-game hotspot", [] {}, leftHalfX, lowerY, 1},
        {"room hotspot", [] {}, rightHalfX, lowerY, 3},
        {"window menu in use", [] { menuMode = true; }, leftHalfX, lowerY, 5},
        {"animating view", [] { engineState.viewAnimation.active = true; }, leftHalfX, lowerY, 5},
        {"a kind past the cursors", [this] { goTo("showMenu"); }, leftHalfX, lowerY, 5},
        {"the menu's resume", [this] { goTo("showMenu"); }, leftHalfX, upperY, 2},
        {"no input loop", [] { qsxRuntime.emplace(test::makeTestRuntime(Script{}.nop().finish())); }, leftHalfX,
         lowerY, 5},
        {"no script", [] { qsxRuntime.reset(); }, leftHalfX, lowerY, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useScript(script);
        menuMode = false;
        engineState.viewAnimation.active = false;
        c.set();
        EXPECT_EQ(hoverCursorKind(c.x, c.y), c.kind);
    }
    qsxRuntime.reset();
    EXPECT_EQ(hotspotCursorAt(0, 0), 5);
    EXPECT_FALSE(qsxInputActive());
}

TEST_F(GameInputTest, FallbackPhraseEntersTheFirstRoomView) {
    qsxRuntime.reset();
    engineState.mainMenu = true;
    engineState.requestedView = "INTRO:davedi";
    for (const char c : std::string("xyzMISTRALCOPPERFI")) handleKeyChar(c);
    EXPECT_TRUE(engineState.mainMenu);
    EXPECT_EQ(engineState.typedPhrase, "zmistralcopperfi");
    TempDir dir("tavrin-phrase");
    writeHvbPair(dir.path(), "FH", buildHvb({{"f_1fb.vdx", videoBytes(3)}}));
    const std::filesystem::path previousRoot = getAssetRoot();
    setAssetRoot(dir.path());
    handleKeyChar('N');
    setAssetRoot(previousRoot);
    EXPECT_FALSE(engineState.mainMenu);
    EXPECT_EQ(engineState.room, "FH");
    ASSERT_TRUE(engineState.viewVideo);
    EXPECT_EQ(engineState.viewFrame, 2u);  // the still shows the last frame
    EXPECT_EQ(Seams::events.back(), "hover");
    EXPECT_EQ(engineState.typedPhrase, "mistralcopperfin");

    // Outside the fallback intro, or in the dungeon, characters do nothing.
    engineState.typedPhrase.clear();
    engineState.mainMenu = false;
    handleKeyChar('m');
    EXPECT_EQ(engineState.typedPhrase, "");
    engineState.mainMenu = true;
    engineState.raycast.active = true;
    handleKeyChar('m');
    EXPECT_EQ(engineState.typedPhrase, "");
}

TEST_F(GameInputTest, KeyErrorsAreWarnings) {
    goTo("roomB");
    engineState.mainMenu = false;
    handleKeyChar('z');  // no key action: nothing
    EXPECT_EQ(qsxRuntime->activeLoop(), at("roomBLoop"));
    EXPECT_FALSE(logHas("apply QSX transition"));
    handleKeyChar('k');
    EXPECT_TRUE(logHas("apply QSX transition"));
}

TEST_F(GameInputTest, SolveReplies) {
    const struct {
        const char* what;
        std::function<void()> set;
        const char* log;
    } cases[] = {
        {"no script", [] { qsxRuntime.reset(); }, "No active puzzle to solve"},
        {"dungeon", [] { engineState.raycast.active = true; }, "No active puzzle to solve"},
        {"death clip", [] { deathClipActive = true; }, "No active puzzle to solve"},
        {"game menu", [] { gameMenuOpen = true; }, "No active puzzle to solve"},
        {"a sequence playing", [] { transitionDepth = 1; }, "Wait for the current sequence to finish, then type SOLVE"},
        {"not in a puzzle", [] {}, "solve: No active puzzle to solve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useScript(script);
        engineState.raycast.active = deathClipActive = gameMenuOpen = false;
        transitionDepth = 0;
        clearLog();
        c.set();
        solvePuzzle();
        EXPECT_TRUE(logHas(c.log));
        transitionDepth = 0;
    }
}

}  // namespace
}  // namespace tavrin
