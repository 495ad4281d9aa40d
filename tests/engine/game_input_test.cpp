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

// The dungeon's calls among the other seams' events.
void recordDungeon(EngineState& state) {
    static RecordingDungeon dungeon;
    dungeon.note = [](const std::string& call) { Seams::note(call); };
    state.dungeon.module = &dungeon;
}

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
        Seams::install(state.platform);
        recordDungeon(state);
        state.platform.setGameCursor = [](EngineState& state) { Seams::note(state.busyCursor ? "cursor busy" : "cursor"); };
        clearLog();
        state.window.rendererReady = true;
        state.clientWidth = 640;
        state.clientHeight = 320;
        useScript(script);
    }
    void TearDown() override {
        state.session.qsxRuntime.reset();
        EngineTest::TearDown();
    }
    void useScript(const Script& s) {
        state.session.qsxRuntime.emplace(test::makeTestRuntime(s.finish()));
        ASSERT_TRUE(state.session.qsxRuntime->followTarget(1).ok());  // the main menu's loop
        state.mainMenu = true;
    }
    std::uint16_t at(const char* label) const { return script.labels.at(label); }
    void goTo(const char* label) { ASSERT_TRUE(state.session.qsxRuntime->followTarget(at(label)).ok()); }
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

StateFlags currentFlags(const EngineState& state) {
    return {state.mainMenu, state.session.gameMenuOpen, state.dungeon.raycasterParked, state.raycast.active};
}

bool operator==(const StateFlags& a, const StateFlags& b) {
    return a.mainMenu == b.mainMenu && a.menuOpen == b.menuOpen && a.parked == b.parked && a.dungeon == b.dungeon;
}

TEST_F(GameInputTest, ClicksDuringFadesTheDungeonOrTheDeathClipAreConsumedSilently) {
    const struct {
        const char* what;
        bool* flag;
    } cases[] = {{"fade", &state.screen.fadeInProgress}, {"dungeon", &state.raycast.active}, {"death clip", &state.dungeon.deathClipActive}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearLog();
        *c.flag = true;
        EXPECT_TRUE(handleLeftClick(state, rightHalfX, lowerY));
        EXPECT_TRUE(logSnapshot().empty());
        EXPECT_EQ(state.session.qsxRuntime->activeLoop(), 1);
        *c.flag = false;
    }
}

TEST_F(GameInputTest, ClickWithoutAScriptOrHotspotIsNotConsumed) {
    goTo("roomC");
    state.mainMenu = false;
    EXPECT_FALSE(handleLeftClick(state, rightHalfX, lowerY));
    EXPECT_TRUE(logHas("left click client=(500, 250) QSX-active=true"));
    state.session.qsxRuntime.reset();
    EXPECT_FALSE(handleLeftClick(state, rightHalfX, lowerY));
    EXPECT_TRUE(logHas("left click client=(500, 250) QSX-active=false"));
}

TEST_F(GameInputTest, NewGameHotspotStartsANewGameOnlyOnTheMainMenu) {
    state.dungeon.savedBasementPosition = BasementPosition{1, 2, 3};
    EXPECT_TRUE(handleLeftClick(state, leftHalfX, lowerY));
    EXPECT_FALSE(state.mainMenu);
    EXPECT_FALSE(state.dungeon.savedBasementPosition.has_value());
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("firstRoom"));
    EXPECT_FALSE(state.busyCursor);
    EXPECT_EQ(Seams::count("cursor busy"), 1);
    EXPECT_EQ(Seams::events.back(), "cursor");

    // Outside the main menu the same target is followed like any other.
    Seams::events.clear();
    goTo("main");
    EXPECT_TRUE(handleLeftClick(state, leftHalfX, lowerY));
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("firstRoom"));
    EXPECT_EQ(Seams::count("cursor busy"), 0);
}

TEST_F(GameInputTest, ScriptInputIsDroppedWhileASequencePlays) {
    goTo("roomB");
    state.mainMenu = false;
    state.session.transitionDepth = 1;
    EXPECT_TRUE(handleLeftClick(state, rightHalfX, lowerY));
    EXPECT_TRUE(handleEscape(state));
    handleKeyChar(state, 'k');
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("roomBLoop"));
    EXPECT_FALSE(state.session.gameMenuOpen);
    state.session.transitionDepth = 0;
    handleKeyChar(state, 'k');
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("roomCLoop"));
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
         {"mix gameplay", "clear keys", "mix menu", "park", "reapply size", "mix menu"}},
        {MenuState::menuOverDungeon, "menuLoop", flagsOf(MenuState::dungeon), "roomBLoop",
         "QSX menu Resume returning to parked raycaster",
         {"mix menu", "stop music", "cd stop", "pcm stop", "mix gameplay", "resume", "reapply size"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        EngineTest::SetUp();
        Seams::install(state.platform);
        recordDungeon(state);
        state.window.rendererReady = true;
        state.clientWidth = 640;
        state.clientHeight = 320;
        useScript(script);
        clearLog();
        if (std::string(c.at) != "main") goTo(c.at == std::string("menuLoop") ? "showMenu" : c.at);
        const StateFlags from = flagsOf(c.from);
        state.mainMenu = from.mainMenu;
        state.session.gameMenuOpen = from.menuOpen;
        state.dungeon.raycasterParked = from.parked;
        state.raycast.active = from.dungeon;
        state.session.desiredBackgroundSong = "gu61";
        state.session.activeCdSelection = 4;
        Seams::events.clear();
        EXPECT_TRUE(handleEscape(state));
        EXPECT_TRUE(currentFlags(state) == c.to);
        EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at(c.loopAfter));
        EXPECT_TRUE(logHas(c.log));
        // The menu's side effects, without the transition's song and hover.
        std::vector<std::string> seen;
        for (const std::string& e : Seams::events) {
            if (e != "hover" && e.rfind("song ", 0) != 0) seen.push_back(e);
        }
        EXPECT_EQ(seen, c.events);
        const bool resumed = c.from == MenuState::menuOverDungeon;
        EXPECT_EQ(state.session.activeCdSelection, resumed ? 0 : 4);
        EXPECT_EQ(state.session.desiredBackgroundSong, resumed ? "" : "gu61");
    }
}

TEST_F(GameInputTest, ResumeClickClosesTheMenuOrResumesTheDungeon) {
    for (const bool parked : {false, true}) {
        SCOPED_TRACE(parked);
        state.mainMenu = false;
        goTo("showMenu");
        state.session.gameMenuOpen = true;
        state.dungeon.raycasterParked = parked;
        Seams::events.clear();
        EXPECT_TRUE(handleLeftClick(state, leftHalfX, upperY));
        EXPECT_FALSE(state.session.gameMenuOpen);
        EXPECT_FALSE(state.dungeon.raycasterParked);
        EXPECT_EQ(state.raycast.active, parked);
        EXPECT_EQ(Seams::count("resume"), parked ? 1 : 0);
        EXPECT_EQ(Seams::events.front(), "mix gameplay");
        // Resuming the dungeon does not apply the script's transition.
        EXPECT_EQ(logHas("apply QSX transition"), !parked);
        state.raycast.active = false;
        clearLog();
    }
}

TEST_F(GameInputTest, MenuChoiceOtherThanResumeKeepsTheMenuOpen) {
    state.mainMenu = false;
    goTo("showMenu");
    state.session.gameMenuOpen = true;
    EXPECT_TRUE(handleLeftClick(state, leftHalfX, lowerY));
    EXPECT_TRUE(state.session.gameMenuOpen);
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("roomCLoop"));
}

TEST_F(GameInputTest, FailedFollowsAreUndone) {
    // The top bar leads past the script's end.
    script = gameScript(0xF000);
    useScript(script);
    goTo("roomB");
    state.mainMenu = false;

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(handleEscape(state));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: QSX top-bar target 0xF000: "), std::string::npos) << err;
    EXPECT_TRUE(currentFlags(state) == flagsOf(MenuState::scene));
    EXPECT_EQ(Seams::events.back(), "mix gameplay");

    state.raycast.active = true;
    Seams::events.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(handleEscape(state));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: QSX raycaster menu target 0xF000: "), std::string::npos) << err;
    EXPECT_TRUE(currentFlags(state) == flagsOf(MenuState::dungeon));
    EXPECT_EQ(Seams::count("park"), 1);
    EXPECT_EQ(Seams::count("hide cursor"), 1);
    EXPECT_EQ(Seams::events.back(), "reapply size");
}

TEST_F(GameInputTest, EscapeInTheDungeonWithoutAMenuToPark) {
    state.raycast.active = true;
    state.mainMenu = false;
    state.session.qsxRuntime.emplace(test::makeTestRuntime(Script{}.nop().loopStart().loopEnd().finish()));
    EXPECT_TRUE(handleEscape(state));
    EXPECT_TRUE(logHas("Escape could not find the parked QSX menu action"));
    state.session.qsxRuntime.reset();
    EXPECT_TRUE(handleEscape(state));
    EXPECT_TRUE(logHas("Escape ignored in standalone raycaster: no parked QSX game menu"));
    EXPECT_TRUE(state.raycast.active);
    EXPECT_FALSE(state.session.gameMenuOpen);
}

TEST_F(GameInputTest, EscapeIsIgnoredDuringFadesAndTheDeathClip) {
    goTo("roomB");
    state.mainMenu = false;
    for (bool* flag : {&state.screen.fadeInProgress, &state.dungeon.deathClipActive}) {
        *flag = true;
        EXPECT_TRUE(handleEscape(state));
        EXPECT_FALSE(state.session.gameMenuOpen);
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
        {"window menu in use", [this] { state.window.menuMode = true; }, leftHalfX, lowerY, 5},
        {"animating view", [this] { state.viewAnimation.active = true; }, leftHalfX, lowerY, 5},
        {"a kind past the cursors", [this] { goTo("showMenu"); }, leftHalfX, lowerY, 5},
        {"the menu's resume", [this] { goTo("showMenu"); }, leftHalfX, upperY, 2},
        {"no input loop", [this] { state.session.qsxRuntime.emplace(test::makeTestRuntime(Script{}.nop().finish())); }, leftHalfX,
         lowerY, 5},
        {"no script", [this] { state.session.qsxRuntime.reset(); }, leftHalfX, lowerY, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useScript(script);
        state.window.menuMode = false;
        state.viewAnimation.active = false;
        c.set();
        EXPECT_EQ(hoverCursorKind(state, c.x, c.y), c.kind);
    }
    state.session.qsxRuntime.reset();
    EXPECT_EQ(hotspotCursorAt(state, 0, 0), 5);
    EXPECT_FALSE(qsxInputActive(state));
}

TEST_F(GameInputTest, FallbackPhraseEntersTheFirstRoomView) {
    state.session.qsxRuntime.reset();
    state.mainMenu = true;
    state.requestedView = "INTRO:davedi";
    for (const char c : std::string("xyzMISTRALCOPPERFI")) handleKeyChar(state, c);
    EXPECT_TRUE(state.mainMenu);
    EXPECT_EQ(state.typedPhrase, "zmistralcopperfi");
    TempDir dir("tavrin-phrase");
    writeHvbPair(dir.path(), "FH", buildHvb({{"f_1fb.vdx", videoBytes(3)}}));
    const std::filesystem::path previousRoot = getAssetRoot();
    setAssetRoot(dir.path());
    handleKeyChar(state, 'N');
    setAssetRoot(previousRoot);
    EXPECT_FALSE(state.mainMenu);
    EXPECT_EQ(state.room, "FH");
    ASSERT_TRUE(state.viewVideo);
    EXPECT_EQ(state.viewFrame, 2u);  // the still shows the last frame
    EXPECT_EQ(Seams::events.back(), "hover");
    EXPECT_EQ(state.typedPhrase, "mistralcopperfin");

    // Outside the fallback intro, or in the dungeon, characters do nothing.
    state.typedPhrase.clear();
    state.mainMenu = false;
    handleKeyChar(state, 'm');
    EXPECT_EQ(state.typedPhrase, "");
    state.mainMenu = true;
    state.raycast.active = true;
    handleKeyChar(state, 'm');
    EXPECT_EQ(state.typedPhrase, "");
}

TEST_F(GameInputTest, KeyErrorsAreWarnings) {
    goTo("roomB");
    state.mainMenu = false;
    handleKeyChar(state, 'z');  // no key action: nothing
    EXPECT_EQ(state.session.qsxRuntime->activeLoop(), at("roomBLoop"));
    EXPECT_FALSE(logHas("apply QSX transition"));
    handleKeyChar(state, 'k');
    EXPECT_TRUE(logHas("apply QSX transition"));
}

TEST_F(GameInputTest, SolveReplies) {
    const struct {
        const char* what;
        std::function<void()> set;
        const char* log;
    } cases[] = {
        {"no script", [this] { state.session.qsxRuntime.reset(); }, "No active puzzle to solve"},
        {"dungeon", [this] { state.raycast.active = true; }, "No active puzzle to solve"},
        {"death clip", [this] { state.dungeon.deathClipActive = true; }, "No active puzzle to solve"},
        {"game menu", [this] { state.session.gameMenuOpen = true; }, "No active puzzle to solve"},
        {"a sequence playing", [this] { state.session.transitionDepth = 1; }, "Wait for the current sequence to finish, then type SOLVE"},
        {"not in a puzzle", [] {}, "solve: No active puzzle to solve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useScript(script);
        state.raycast.active = state.dungeon.deathClipActive = state.session.gameMenuOpen = false;
        state.session.transitionDepth = 0;
        clearLog();
        c.set();
        solvePuzzle(state);
        EXPECT_TRUE(logHas(c.log));
        state.session.transitionDepth = 0;
    }
}

}  // namespace
}  // namespace tavrin
