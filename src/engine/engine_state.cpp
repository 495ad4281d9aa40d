#include "engine/engine_state.h"

namespace tavrin {

void resetAnimation(ViewAnimation& animation) {
    animation.active = false;
    animation.frameCount = 0;
}

bool gamePointerHidden(const EngineState& state) {
    return state.busyCursor || state.raycast.active || state.viewAnimation.active;
}

}  // namespace tavrin
