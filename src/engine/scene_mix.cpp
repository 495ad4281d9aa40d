#include "engine/scene_mix.h"

#include "audio/audio_players.h"
#include "engine/engine_state.h"
#include "engine/script_addresses.h"

namespace tavrin {

void updateSceneMix(EngineState& state) {
    if (state.session.qsxRuntime && (state.session.qsxRuntime->inChildScript() || state.session.qsxRuntime->topBarTarget() == showGameMenuTarget)) {
        state.mainMenu = false;
    }
    audioPlayers().setSceneMix(!state.session.gameMenuOpen && !state.mainMenu);
}

}  // namespace tavrin
