#include "engine/scene_mix.h"

#include "engine/engine_audio.h"
#include "engine/engine_state.h"

namespace tavrin {

namespace {
// The script address of the top bar's "show the game menu".
constexpr std::uint16_t showGameMenuTarget = 0x17AB;
}  // namespace

void updateSceneMix() {
    if (qsxRuntime && (qsxRuntime->inChildScript() || qsxRuntime->topBarTarget() == showGameMenuTarget)) {
        engineState.mainMenu = false;
    }
    audioSetSceneMix(!gameMenuOpen && !engineState.mainMenu);
}

}  // namespace tavrin
