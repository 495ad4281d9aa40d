#include "engine/engine_state.h"

namespace tavrin {

void resetAnimation(ViewAnimation& animation) {
    animation.active = false;
    animation.frameCount = 0;
}

bool gamePointerHidden(const EngineState& state) {
    return state.busyCursor || state.raycast.active || state.viewAnimation.active;
}

// Construction order matters for teardown at exit (reverse order): the state
// record first, the view hooks last.
EngineState engineState;
std::optional<QsxRuntime> qsxRuntime;
std::string desiredBackgroundSong;
std::string currentBackgroundSong;
std::vector<std::uint8_t> fadeFrame;
// The dungeon view registers its "raycast" hook here when it joins the build.
std::map<std::string, std::function<void()>> viewHooks;

bool gameMenuOpen = false;
bool raycasterParked = false;
bool deathClipActive = false;
bool fadeInProgress = false;
std::int32_t transitionDepth = 0;
bool previousVideoWasTransition = false;
bool paletteMergeOnce = false;
std::optional<BasementPosition> savedBasementPosition;
bool videoPlaying = false;
bool blackScreen = false;
std::uint8_t fadeLevel = 255;
bool cdPreludePlayed = false;
std::uint8_t activeCdSelection = 0;
const VdxVideo* playingVideo = nullptr;
bool spaceKeyLatched = false;

bool quitRequested = false;
bool menuMode = false;

}  // namespace tavrin
