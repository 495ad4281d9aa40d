#include "audio/music_playback_state.h"

#include <memory>
#include <mutex>

#include "audio/audio_event.h"
#include "audio/music_mix.h"
#include "core/config.h"

namespace tavrin {

MusicState musicState;

namespace {

std::mutex stopEventMutex;
std::unique_ptr<AudioEvent> stopEvent;

}  // namespace

MusicSettings currentMusicSettings() {
    MusicSettings settings;
    settings.midiMode = musicState.midiMode;
    settings.midiBank = musicState.midiBank;
    settings.soundFont = musicState.soundFont;
    return settings;
}

void readMusicSettings() {
    musicState.midiMode = configString("midiMode", "opl3");
    musicMix.midiEnabled.store(configBool("midiEnabled", true));
    musicState.midiBank = configInt("midiBank", 0);
    musicState.soundFont = configString("soundFont", "default.sf2");
    setMusicVolumePercent(configInt("midiVolume", 100));
}

AudioEvent* musicStopEvent() {
    std::lock_guard lock(stopEventMutex);
    if (!stopEvent) stopEvent = createAudioEvent(true);
    return stopEvent.get();
}

void signalMusicStop() {
    if (AudioEvent* event = musicStopEvent()) event->set();
}

void clearMusicStop() {
    if (AudioEvent* event = musicStopEvent()) event->reset();
}

void closeMusicStopEvent() {
    std::lock_guard lock(stopEventMutex);
    stopEvent.reset();
}

bool joinMusicWorker(AudioWorker& worker, std::uint32_t milliseconds, const char* name) {
    return joinWorkerOrExit(worker, milliseconds, name, "MUSIC");
}

}  // namespace tavrin
