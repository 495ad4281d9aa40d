#include "audio/pcm_player_state.h"

namespace tavrin {

PcmPlayerState pcmPlayer;

AudioEvent* ensureStopEvent(std::unique_ptr<AudioEvent>& event) {
    if (!event) event = createAudioEvent(true);
    return event.get();
}

}  // namespace tavrin
