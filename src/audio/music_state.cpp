#include "audio/music_state.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "audio/audio_event.h"
#include "audio/general_midi.h"
#include "audio/midi_track.h"
#include "audio/music_engines.h"
#include "audio/music_mix.h"
#include "audio/oneshot_players.h"
#include "audio/redbook_player.h"
#include "audio/synth_setup.h"
#include "core/log.h"

namespace tavrin {
namespace {

constexpr std::uint32_t gmPreparedWaitMs = 10000;
constexpr auto startWaitLimit = std::chrono::seconds(10);
constexpr auto startWaitStep = std::chrono::milliseconds(50);

const char* boolText(bool value) { return value ? "true" : "false"; }

void printLine(const std::string& text) { printMusicLine(text.c_str()); }

void stopLegacyWorker() {
    signalMusicStop();
    musicState.musicPlaying.store(false);
    joinMusicWorker(musicState.legacyThread, audioJoinLimitMs, "legacy-midi");
    clearMusicStop();
}

bool startLegacyThread(std::function<void()> body) {
    try {
        startAudioWorker(musicState.legacyThread, "legacy-midi", std::move(body));
        return true;
    } catch (const std::exception& error) {
        logFormatted("MUSIC", "Cannot start the legacy-midi worker: {}", error.what());
        return false;
    }
}

bool ensureGmEvents() {
    if (!generalMidi.preparedEvent) generalMidi.preparedEvent = createAudioEvent(true);
    if (!generalMidi.gateEvent) generalMidi.gateEvent = createAudioEvent(false);
    if (!generalMidi.startedEvent) generalMidi.startedEvent = createAudioEvent(true);
    return generalMidi.preparedEvent && generalMidi.gateEvent && generalMidi.startedEvent;
}

bool gmGatePending() { return generalMidi.preparedEvent && generalMidi.gated.load(); }

bool engineStarted(EngineControl& engine) {
    std::lock_guard lock(engine.mutex);
    return engine.request.number == 0 || engine.startedCounter >= engine.request.number;
}

void waitForEngineStart(EngineControl& engine, std::chrono::steady_clock::time_point deadline) {
    AudioEvent* stop = musicStopEvent();
    std::unique_lock lock(engine.mutex);
    const std::uint64_t target = engine.request.number;
    while (engine.startedCounter < target && !(stop != nullptr && stop->wait(0)) &&
           std::chrono::steady_clock::now() < deadline) {
        engine.changed.wait_for(lock, startWaitStep);
    }
}

void setGeneralMidiVolume() {
    const MidiVolumeHook hook = generalMidiVolumeHook.load();
    if (hook == nullptr) return;
    const auto v = static_cast<std::uint32_t>(std::lround(effectiveMusicVolume() * 65535.0));
    hook(v * 0x10001u);
}

}  // namespace

void stopWavetableSong() {
    if (wavetableEngine.thread.joinable()) postWavetableRequest(nullptr, false, false, currentMusicSettings());
}

void stopOplSong() {
    if (oplEngine.thread.joinable()) postOplRequest(nullptr, false, false, false, currentMusicSettings());
}

void initMusic() {
    appendLog("MUSIC", "music initialization begin");
    readMusicSettings();
    if (!musicMix.midiEnabled.load()) return;
    const std::string& mode = musicState.midiMode;
    if (mode == "general") return;
    preloadXmiCache();
    if (mode == "wavetable") {
        startWavetableEngine(currentMusicSettings());
    } else {
        startOplEngine(currentMusicSettings());
    }
}

void prepareXmi(const std::string& name, bool transient, bool loop, bool gated) {
    logFormatted("MUSIC", "prepare XMI '{}' transient={} loop={}", name, boolText(transient), boolText(loop));
    stopRedbookTrack();
    readMusicSettings();
    stopLegacyWorker();
    if (!musicMix.midiEnabled.load()) {
        stopWavetableSong();
        stopOplSong();
        return;
    }
    if (!transient && name != musicState.backgroundSong) {
        musicState.backgroundSong = name;
        musicState.savedPosition.store(0.0);
    }

    if (musicState.midiMode == "general") {
        stopWavetableSong();
        stopOplSong();
        if (!ensureGmEvents()) {
            printLine("ERROR: Cannot create General MIDI synchronization events.");
            return;
        }
        generalMidi.preparedEvent->reset();
        generalMidi.gateEvent->reset();
        generalMidi.startedEvent->reset();
        generalMidi.gated.store(false);
        if (!startLegacyThread([name, transient, loop, gated] { gmWorker(name, transient, loop, gated); })) return;
        if (gated) {
            AudioEvent* waits[] = {musicStopEvent(), generalMidi.preparedEvent.get()};
            waitForAnyEvent(waits, gmPreparedWaitMs);
        }
        return;
    }

    MusicSong song = findCachedXmi(name);
    if (!song) {
        preloadXmiCache();
        song = findCachedXmi(name);
    }
    if (!song) {
        printLine(fmt::format("ERROR: XMI file '{}' not found.", name));
        return;
    }
    const bool looping = loop || detectFullSongLoop(*song);

    if (musicState.midiMode == "wavetable") {
        stopOplSong();
        if (postWavetableRequest(song, looping, gated, currentMusicSettings())) return;
        printLine("ERROR: Persistent wavetable engine failed; falling back to OPL3.");
        musicState.midiMode = "opl3";
    } else {
        stopWavetableSong();
    }
    if (isOplMode(musicState.midiMode)) {
        if (postOplRequest(song, transient, looping, gated, currentMusicSettings())) return;
        printLine("ERROR: Persistent OPL engine failed; using the legacy playback path.");
    } else {
        stopOplSong();
    }
    // No start gate on this path: a gated request starts at once.
    startLegacyThread([song, transient, looping, name, settings = currentMusicSettings()] {
        legacyWorker(song, transient, looping, name, settings);
    });
}

void playXmi(const std::string& name, bool transient, bool loop) {
    logFormatted("MUSIC", "play XMI '{}' transient={} loop={}", name, boolText(transient), boolText(loop));
    stopRedbookTrack();
    prepareXmi(name, transient, loop, false);
}

void releaseMusicStartGate() {
    appendLog("MUSIC", "release prepared music start gate");
    const std::string& mode = musicState.midiMode;
    if (mode == "general") {
        if (gmGatePending() && generalMidi.gateEvent) generalMidi.gateEvent->set();
    } else if (mode == "wavetable") {
        if (wavetableEngine.gateEvent) wavetableEngine.gateEvent->set();
    } else if (isOplMode(mode)) {
        if (oplEngine.gateEvent) oplEngine.gateEvent->set();
    }
}

bool isPreparedMusicStarted() {
    const std::string& mode = musicState.midiMode;
    if (mode == "general" && gmGatePending()) {
        return generalMidi.startedEvent && generalMidi.startedEvent->wait(0);
    }
    if (mode == "wavetable" && wavetableEngine.gateEvent) return engineStarted(wavetableEngine);
    if (isOplMode(mode) && oplEngine.gateEvent) return engineStarted(oplEngine);
    return true;
}

void waitForPreparedMusic() {
    const auto deadline = std::chrono::steady_clock::now() + startWaitLimit;
    const std::string& mode = musicState.midiMode;
    if (mode == "general") {
        if (gmGatePending() && generalMidi.startedEvent) {
            AudioEvent* waits[] = {musicStopEvent(), generalMidi.startedEvent.get()};
            waitForAnyEvent(waits, static_cast<std::uint32_t>(
                                       std::chrono::duration_cast<std::chrono::milliseconds>(startWaitLimit).count()));
        }
    } else if (mode == "wavetable") {
        if (wavetableEngine.gateEvent) waitForEngineStart(wavetableEngine, deadline);
    } else if (isOplMode(mode)) {
        if (oplEngine.gateEvent) waitForEngineStart(oplEngine, deadline);
    }
}

void startPreparedMusic() {
    releaseMusicStartGate();
    waitForPreparedMusic();
}

void applyMusicSettings() {
    const std::string oldMode = musicState.midiMode;
    const std::int64_t oldBank = musicState.midiBank;
    const std::string oldSoundFont = musicState.soundFont;
    const bool wasEnabled = musicMix.midiEnabled.load();
    const bool wasPlaying = musicState.musicPlaying.load() || musicState.legacyThread.joinable();

    readMusicSettings();
    if (!musicMix.midiEnabled.load()) {
        stopRedbookTrack();
        stopMusicTrack();
        return;
    }
    if (generalMidiStreamOpen()) setGeneralMidiVolume();

    const std::string& mode = musicState.midiMode;
    if (musicState.soundFont != oldSoundFont) {
        if (oldMode == "wavetable" && wasPlaying) stopMusicTrack();
        stopWavetableEngine();
        {
            std::lock_guard lock(sharedSoundFont.mutex);
            sharedSoundFont.soundFont.reset();
        }
        std::optional<SoundFont> loaded = loadSoundFont(musicState.soundFont);
        if (loaded) {
            {
                std::lock_guard lock(sharedSoundFont.mutex);
                sharedSoundFont.soundFont = std::move(loaded);
            }
            startWavetableEngine(currentMusicSettings());
        }
    } else if (mode == "wavetable") {
        startWavetableEngine(currentMusicSettings());
    }
    if (isOplMode(mode)) startOplEngine(currentMusicSettings());

    const bool changed = mode != oldMode || musicState.midiBank != oldBank || musicState.soundFont != oldSoundFont;
    if (((changed && wasPlaying) || !wasEnabled) && !musicState.backgroundSong.empty()) {
        playXmi(musicState.backgroundSong, false, false);
    }
}

void stopAllMusic() {
    signalMusicStop();
    musicState.musicPlaying.store(false);
    for (EngineControl* engine : {&wavetableEngine, &oplEngine}) {
        if (engine->stopEvent) engine->stopEvent->set();
        engine->changed.notify_all();
    }
}

void stopMusicTrack() {
    stopLegacyWorker();
    stopWavetableSong();
    stopOplSong();
    stopGeneralMidiStream();
}

void shutdownMusic() {
    appendLog("MUSIC", "music shutdown begin");
    stopAllMusic();
    joinMusicWorker(musicState.legacyThread, audioJoinLimitMs, "legacy-midi");
    stopWavetableEngine();
    stopOplEngine();
    closeGeneralMidiStream();
    generalMidi.doneEvent.reset();
    generalMidi.preparedEvent.reset();
    generalMidi.gateEvent.reset();
    generalMidi.startedEvent.reset();
    generalMidi.gated.store(false);
    closeMusicStopEvent();
    {
        std::lock_guard lock(sharedSoundFont.mutex);
        sharedSoundFont.soundFont.reset();
    }
    clearXmiCache();
}

}  // namespace tavrin
