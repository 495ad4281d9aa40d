#pragma once
// The process-wide state of the PCM clip and CD-audio track players: their
// worker threads, stop events and flags, the PCM mix in force and the wait
// of a caller for a clip's start. Both players include this, never each
// other's header.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "audio/audio_event.h"
#include "audio/audio_worker.h"
#include "audio/pcm_mix.h"

namespace tavrin {

// The players' process-wide state (the CD-audio fields serve the track player).
struct PcmPlayerState {
    AudioWorker pcmWorker;
    // Set by a start, cleared by the worker at its end or on failure and by
    // stopPcm. The engine reads it (a clip is playing).
    std::atomic<bool> playing{false};
    AudioWorker redbookWorker;

    // Manual-reset events, made on first use and closed by shutdownAudio.
    std::unique_ptr<AudioEvent> pcmStopEvent;
    std::unique_ptr<AudioEvent> redbookStopEvent;

    std::atomic<bool> pcmStopRequested{false};
    std::atomic<bool> redbookStopRequested{false};
    std::atomic<bool> pcmPaused{false};
    std::atomic<bool> redbookPlaying{false};
    std::atomic<bool> pcmStarted{false};

    PcmMixControls mix;  // the PCM volume in force and the positional mix

    // The caller's wait until the stream has started.
    std::mutex startMutex;
    std::condition_variable startCondition;
};

extern PcmPlayerState pcmPlayer;

// Makes the event when it does not exist yet; the event or null.
AudioEvent* ensureStopEvent(std::unique_ptr<AudioEvent>& event);

}  // namespace tavrin
