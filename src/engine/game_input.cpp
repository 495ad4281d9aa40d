#include "engine/game_input.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/log.h"
#include "engine/dungeon_hooks.h"
#include "engine/engine_audio.h"
#include "engine/engine_platform.h"
#include "engine/engine_state.h"
#include "engine/frame_pacing.h"
#include "engine/new_game.h"
#include "engine/scene_mix.h"
#include "engine/script_transitions.h"
#include "video/cursors.h"

namespace tavrin {
namespace {

constexpr std::uint8_t noScriptCursor = 5;
constexpr std::uint8_t defaultHoverKind = defaultCursorKind;

// A transition already runs (its modal loops pump messages): a script run
// from here would apply a nested transition, and the outer one would then
// paint its room over whatever the inner one showed.
bool sequenceRunning() { return transitionDepth > 0; }

void applyTransition(const QsxTransition& transition) { applyQsxTransition(transition, false, nullptr); }

void showCursorForMenu() {
    if (dungeonHooks.showDungeonCursor != nullptr) dungeonHooks.showDungeonCursor();
}

void hideCursorForDungeon() {
    if (dungeonHooks.hideDungeonCursor != nullptr) dungeonHooks.hideDungeonCursor();
}

bool escapeInGameMenu() {
    const bool inMenu = qsxRuntime && qsxRuntime->activeLoop() == gameMenuLoop;
    const std::uint16_t target = inMenu ? leaveGameMenuTarget : showGameMenuTarget;
    appendLog("INPUT", inMenu ? "Escape closing QSX game menu" : "Escape returning to QSX game menu");
    if (!qsxRuntime) return true;
    const Result<QsxTransition> followed = qsxRuntime->followTarget(target);
    if (!followed) {
        std::fprintf(stderr, "WARNING: QSX Escape target 0x%04X: %s\n", target, followed.error().c_str());
        return true;
    }
    if (inMenu) {
        gameMenuOpen = false;
        if (raycasterParked) {
            resumeParkedRaycaster();
            return true;
        }
        audioSetSceneMix(true);
    }
    applyTransition(*followed);
    return true;
}

bool escapeInDungeon() {
    if (!qsxRuntime) {
        appendLog("INPUT", "Escape ignored in standalone raycaster: no parked QSX game menu");
        return true;
    }
    const std::optional<std::uint16_t> target = qsxRuntime->topBarTarget();
    if (!target) {
        appendLog("INPUT", "Escape could not find the parked QSX menu action");
        return true;
    }
    appendLog("INPUT", "Escape parking raycaster and opening QSX game menu");
    if (dungeonHooks.clearRaycastKeys != nullptr) dungeonHooks.clearRaycastKeys();
    engineState.raycast.active = false;
    raycasterParked = true;
    gameMenuOpen = true;
    audioSetSceneMix(false);
    showCursorForMenu();
    engineReapplyWindowSize();
    const Result<QsxTransition> followed = qsxRuntime->followTarget(*target);
    if (followed) {
        applyTransition(*followed);
        return true;
    }
    gameMenuOpen = false;
    raycasterParked = false;
    engineState.raycast.active = true;
    audioSetSceneMix(true);
    hideCursorForDungeon();
    engineReapplyWindowSize();
    std::fprintf(stderr, "WARNING: QSX raycaster menu target 0x%04X: %s\n", *target, followed.error().c_str());
    return true;
}

}  // namespace

bool qsxInputActive() { return qsxRuntime && qsxRuntime->activeLoop() != 0; }

std::uint8_t hotspotCursorAt(int x, int y) {
    if (!qsxRuntime) return noScriptCursor;
    const int cursor = qsxRuntime->cursorForPoint(x, y, engineState.clientWidth, engineState.clientHeight);
    return static_cast<std::uint8_t>(cursor & 0xFF);
}

std::uint8_t hoverCursorKind(int x, int y) {
    if (menuMode || !qsxInputActive()) return defaultHoverKind;
    const std::uint8_t kind = hotspotCursorAt(x, y);
    if (engineState.viewAnimation.active || kind >= cursorKindCount) return defaultHoverKind;
    return kind;
}

bool handleLeftClick(int x, int y) {
    if (engineState.raycast.active || deathClipActive || fadeInProgress) return true;
    logFormatted("INPUT", "left click client=({}, {}) QSX-active={}", x, y, qsxRuntime.has_value());
    if (!qsxRuntime) return false;
    if (sequenceRunning()) return true;
    const std::optional<std::uint16_t> target =
        qsxRuntime->handleClick(x, y, engineState.clientWidth, engineState.clientHeight);
    if (!target) return false;
    if (engineState.mainMenu && *target == newGameTarget) {
        startNewGame();
        return true;
    }
    const Result<QsxTransition> followed = qsxRuntime->followTarget(*target);
    if (!followed) {
        std::fprintf(stderr, "WARNING: QSX target 0x%04X: %s\n", *target, followed.error().c_str());
        return true;
    }
    const bool resume = gameMenuOpen && *target == leaveGameMenuTarget;
    const bool childInMenu = gameMenuOpen && qsxRuntime->inChildScript();
    if (resume || childInMenu) {
        gameMenuOpen = false;
        audioSetSceneMix(true);
    }
    if (raycasterParked && resume) {
        resumeParkedRaycaster();
    } else {
        applyTransition(*followed);
    }
    return true;
}

bool handleEscape() {
    if (deathClipActive || fadeInProgress) return true;
    if (sequenceRunning() && qsxRuntime) return true;
    updateSceneMix();
    if (gameMenuOpen) return escapeInGameMenu();
    if (engineState.raycast.active) return escapeInDungeon();
    if (!qsxRuntime) return false;
    if (!engineState.mainMenu || qsxRuntime->inChildScript()) {
        appendLog("INPUT", "Escape requested QSX top-bar action");
        const std::optional<std::uint16_t> target = qsxRuntime->topBarTarget();
        if (!target) return false;
        gameMenuOpen = true;
        audioSetSceneMix(false);
        const Result<QsxTransition> followed = qsxRuntime->followTarget(*target);
        if (followed) {
            applyTransition(*followed);
        } else {
            gameMenuOpen = false;
            audioSetSceneMix(true);
            std::fprintf(stderr, "WARNING: QSX top-bar target 0x%04X: %s\n", *target, followed.error().c_str());
        }
        return true;
    }
    appendLog("INPUT", "Escape ignored on main menu; save data and QSX state left unchanged");
    return true;
}

void handleKeyChar(char character) {
    if (engineState.raycast.active || deathClipActive || fadeInProgress) return;
    if (qsxRuntime) {
        if (sequenceRunning()) return;
        Result<std::optional<QsxTransition>> handled = qsxRuntime->handleKey(static_cast<std::uint8_t>(character));
        if (!handled) {
            std::fprintf(stderr, "WARNING: QSX key handler: %s\n", handled.error().c_str());
            return;
        }
        if (*handled) applyTransition(**handled);
        return;
    }
    if (!engineState.mainMenu) return;
    std::string& phrase = engineState.typedPhrase;
    phrase.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    if (phrase.size() > fallbackPhrase.size()) phrase.erase(0, phrase.size() - fallbackPhrase.size());
    if (phrase == fallbackPhrase) enterFirstRoomView();
}

void resumeParkedRaycaster() {
    appendLog("INPUT", "QSX menu Resume returning to parked raycaster");
    audioStopMusicTrack();
    audioStopCdTrack();
    audioStopPcm();
    desiredBackgroundSong.clear();
    currentBackgroundSong.clear();
    activeCdSelection = 0;
    gameMenuOpen = false;
    raycasterParked = false;
    engineState.raycast.active = true;
    if (dungeonHooks.resumeGhostClock != nullptr) dungeonHooks.resumeGhostClock();
    engineState.mainMenu = false;
    resetAnimation(engineState.viewAnimation);
    audioSetSceneMix(true);
    hideCursorForDungeon();
    engineReapplyWindowSize();
    engineState.redraw = true;
    presentFrame(true);
    engineRefreshHoverCursor();
}

void solvePuzzle() {
    if (!qsxRuntime || engineState.raycast.active || deathClipActive || gameMenuOpen) {
        appendLog("CONSOLE", "No active puzzle to solve");
        return;
    }
    if (sequenceRunning()) {
        appendLog("CONSOLE", "Wait for the current sequence to finish, then type SOLVE");
        return;
    }
    const Result<QsxTransition> solved = qsxRuntime->consoleSolve();
    if (!solved) {
        logFormatted("CONSOLE", "solve: {}", solved.error());
        return;
    }
    applyTransition(*solved);
}

}  // namespace tavrin
