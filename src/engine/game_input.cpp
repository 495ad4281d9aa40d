#include "engine/game_input.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "audio/audio_players.h"
#include "core/log.h"
#include "engine/dungeon_module.h"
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
bool sequenceRunning(const EngineState& state) { return state.session.transitionDepth > 0; }

void applyTransition(EngineState& state, const QsxTransition& transition) {
    applyQsxTransition(state, transition, false, nullptr);
}


bool escapeInGameMenu(EngineState& state) {
    const bool inMenu = state.session.qsxRuntime && state.session.qsxRuntime->activeLoop() == gameMenuLoop;
    const std::uint16_t target = inMenu ? leaveGameMenuTarget : showGameMenuTarget;
    appendLog("INPUT", inMenu ? "Escape closing QSX game menu" : "Escape returning to QSX game menu");
    if (!state.session.qsxRuntime) return true;
    const Result<QsxTransition> followed = state.session.qsxRuntime->followTarget(target);
    if (!followed) {
        std::fprintf(stderr, "WARNING: QSX Escape target 0x%04X: %s\n", target, followed.error().c_str());
        return true;
    }
    if (inMenu) {
        state.session.gameMenuOpen = false;
        if (state.dungeon.raycasterParked) {
            resumeParkedRaycaster(state);
            return true;
        }
        audioPlayers().setSceneMix(true);
    }
    applyTransition(state, *followed);
    return true;
}

bool escapeInDungeon(EngineState& state) {
    if (!state.session.qsxRuntime) {
        appendLog("INPUT", "Escape ignored in standalone raycaster: no parked QSX game menu");
        return true;
    }
    const std::optional<std::uint16_t> target = state.session.qsxRuntime->topBarTarget();
    if (!target) {
        appendLog("INPUT", "Escape could not find the parked QSX menu action");
        return true;
    }
    appendLog("INPUT", "Escape parking raycaster and opening QSX game menu");
    DungeonModule* dungeon = state.dungeon.module;
    if (dungeon != nullptr) dungeon->input(state, DungeonInput{});
    state.raycast.active = false;
    state.dungeon.raycasterParked = true;
    state.session.gameMenuOpen = true;
    audioPlayers().setSceneMix(false);
    if (dungeon != nullptr) dungeon->park(state);
    engineReapplyWindowSize(state);
    const Result<QsxTransition> followed = state.session.qsxRuntime->followTarget(*target);
    if (followed) {
        applyTransition(state, *followed);
        return true;
    }
    state.session.gameMenuOpen = false;
    state.dungeon.raycasterParked = false;
    state.raycast.active = true;
    audioPlayers().setSceneMix(true);
    if (dungeon != nullptr) dungeon->showCursor(false);
    engineReapplyWindowSize(state);
    std::fprintf(stderr, "WARNING: QSX raycaster menu target 0x%04X: %s\n", *target, followed.error().c_str());
    return true;
}

}  // namespace

bool qsxInputActive(const EngineState& state) { return state.session.qsxRuntime && state.session.qsxRuntime->activeLoop() != 0; }

std::uint8_t hotspotCursorAt(EngineState& state, int x, int y) {
    if (!state.session.qsxRuntime) return noScriptCursor;
    const int cursor = state.session.qsxRuntime->cursorForPoint(x, y, state.clientWidth, state.clientHeight);
    return static_cast<std::uint8_t>(cursor & 0xFF);
}

std::uint8_t hoverCursorKind(EngineState& state, int x, int y) {
    if (state.window.menuMode || !qsxInputActive(state)) return defaultHoverKind;
    const std::uint8_t kind = hotspotCursorAt(state, x, y);
    if (state.viewAnimation.active || kind >= cursorKindCount) return defaultHoverKind;
    return kind;
}

bool handleLeftClick(EngineState& state, int x, int y) {
    if (state.raycast.active || state.dungeon.deathClipActive || state.screen.fadeInProgress) return true;
    logFormatted("INPUT", "left click client=({}, {}) QSX-active={}", x, y, state.session.qsxRuntime.has_value());
    if (!state.session.qsxRuntime) return false;
    if (sequenceRunning(state)) return true;
    const std::optional<std::uint16_t> target =
        state.session.qsxRuntime->handleClick(x, y, state.clientWidth, state.clientHeight);
    if (!target) return false;
    if (state.mainMenu && *target == newGameTarget) {
        startNewGame(state);
        return true;
    }
    const Result<QsxTransition> followed = state.session.qsxRuntime->followTarget(*target);
    if (!followed) {
        std::fprintf(stderr, "WARNING: QSX target 0x%04X: %s\n", *target, followed.error().c_str());
        return true;
    }
    const bool resume = state.session.gameMenuOpen && *target == leaveGameMenuTarget;
    const bool childInMenu = state.session.gameMenuOpen && state.session.qsxRuntime->inChildScript();
    if (resume || childInMenu) {
        state.session.gameMenuOpen = false;
        audioPlayers().setSceneMix(true);
    }
    if (state.dungeon.raycasterParked && resume) {
        resumeParkedRaycaster(state);
    } else {
        applyTransition(state, *followed);
    }
    return true;
}

bool handleEscape(EngineState& state) {
    if (state.dungeon.deathClipActive || state.screen.fadeInProgress) return true;
    if (sequenceRunning(state) && state.session.qsxRuntime) return true;
    updateSceneMix(state);
    if (state.session.gameMenuOpen) return escapeInGameMenu(state);
    if (state.raycast.active) return escapeInDungeon(state);
    if (!state.session.qsxRuntime) return false;
    if (!state.mainMenu || state.session.qsxRuntime->inChildScript()) {
        appendLog("INPUT", "Escape requested QSX top-bar action");
        const std::optional<std::uint16_t> target = state.session.qsxRuntime->topBarTarget();
        if (!target) return false;
        state.session.gameMenuOpen = true;
        audioPlayers().setSceneMix(false);
        const Result<QsxTransition> followed = state.session.qsxRuntime->followTarget(*target);
        if (followed) {
            applyTransition(state, *followed);
        } else {
            state.session.gameMenuOpen = false;
            audioPlayers().setSceneMix(true);
            std::fprintf(stderr, "WARNING: QSX top-bar target 0x%04X: %s\n", *target, followed.error().c_str());
        }
        return true;
    }
    appendLog("INPUT", "Escape ignored on main menu; save data and QSX state left unchanged");
    return true;
}

void handleKeyChar(EngineState& state, char character) {
    if (state.raycast.active || state.dungeon.deathClipActive || state.screen.fadeInProgress) return;
    if (state.session.qsxRuntime) {
        if (sequenceRunning(state)) return;
        Result<std::optional<QsxTransition>> handled = state.session.qsxRuntime->handleKey(static_cast<std::uint8_t>(character));
        if (!handled) {
            std::fprintf(stderr, "WARNING: QSX key handler: %s\n", handled.error().c_str());
            return;
        }
        if (*handled) applyTransition(state, **handled);
        return;
    }
    if (!state.mainMenu) return;
    std::string& phrase = state.typedPhrase;
    phrase.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(character))));
    if (phrase.size() > fallbackPhrase.size()) phrase.erase(0, phrase.size() - fallbackPhrase.size());
    if (phrase == fallbackPhrase) enterFirstRoomView(state);
}

void resumeParkedRaycaster(EngineState& state) {
    appendLog("INPUT", "QSX menu Resume returning to parked raycaster");
    audioPlayers().stopMusicTrack();
    audioPlayers().stopCdTrack();
    audioPlayers().stopPcm();
    state.session.desiredBackgroundSong.clear();
    state.session.currentBackgroundSong.clear();
    state.session.activeCdSelection = 0;
    state.session.gameMenuOpen = false;
    state.dungeon.raycasterParked = false;
    state.raycast.active = true;
    state.mainMenu = false;
    resetAnimation(state.viewAnimation);
    audioPlayers().setSceneMix(true);
    if (state.dungeon.module != nullptr) state.dungeon.module->resume(state);
    engineReapplyWindowSize(state);
    state.redraw = true;
    presentFrame(state, true);
    engineRefreshHoverCursor(state);
}

void solvePuzzle(EngineState& state) {
    if (!state.session.qsxRuntime || state.raycast.active || state.dungeon.deathClipActive || state.session.gameMenuOpen) {
        appendLog("CONSOLE", "No active puzzle to solve");
        return;
    }
    if (sequenceRunning(state)) {
        appendLog("CONSOLE", "Wait for the current sequence to finish, then type SOLVE");
        return;
    }
    const Result<QsxTransition> solved = state.session.qsxRuntime->consoleSolve();
    if (!solved) {
        logFormatted("CONSOLE", "solve: {}", solved.error());
        return;
    }
    applyTransition(state, *solved);
}

}  // namespace tavrin
