#include "engine/scene_mix.h"

#include "engine/engine_audio.h"
#include "engine/engine_state.h"
#include "engine/script_addresses.h"

namespace tavrin {

void updateSceneMix() {
    if (qsxRuntime && (qsxRuntime->inChildScript() || qsxRuntime->topBarTarget() == showGameMenuTarget)) {
        engineState.mainMenu = false;
    }
    audioSetSceneMix(!gameMenuOpen && !engineState.mainMenu);
}

}  // namespace tavrin
