#pragma once
// The two persistent synthesis engines: long-lived threads that own a music
// stream and a synthesizer and play one song at a time on request. The
// wavetable engine renders a SoundFont copy through the sequencer, the OPL
// engine its OPL player (kept for the engine's life). A song can be prepared
// silently and held at the gate until the gate event releases it; it then
// sounds after a two-second lead-in. The OPL engine resumes a background
// song from the saved position.
//
// Requests are numbered 1, 2, 3... The engine raises `preparedCounter` to a
// request's number when the request is ready to start (or was dealt with)
// and `startedCounter` when its song sounds (or will not); both only grow,
// under the mutex, and every raise wakes all waiters of the condition
// variable.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/audio_worker.h"
#include "audio/music_settings.h"
#include "audio/music_song.h"

namespace tavrin {

class AudioEvent;

enum class EngineKind { wavetable, opl };

struct MusicRequest {
    MusicSong song;  // none: stop the current song
    bool transient = false;
    bool loop = false;
    bool gated = false;
    std::uint64_t number = 0;
    MusicSettings settings;  // the settings this request plays with
};

struct EngineControl {
    EngineControl(EngineKind engineKind, const char* threadName) : kind(engineKind), name(threadName) {}

    const EngineKind kind;
    const char* const name;  // "wavetable" or "opl"
    AudioWorker thread;
    std::mutex mutex;
    std::condition_variable changed;
    // Made when the engine starts, closed when it stops.
    std::unique_ptr<AudioEvent> requestEvent;  // manual reset: a request waits
    std::unique_ptr<AudioEvent> stopEvent;     // manual reset: the thread ends
    std::unique_ptr<AudioEvent> gateEvent;     // auto reset: a held first pass goes on
    bool reported = false;  // the thread has told whether it is ready
    bool ready = false;     // its stream and synthesizer are usable
    MusicRequest request;   // the last one posted
    std::uint64_t requestCounter = 0;
    std::uint64_t preparedCounter = 0;
    std::uint64_t startedCounter = 0;
    // Buffer events that found the device empty while a song sounded: each
    // is a run of silence the player hears. Only grows.
    std::atomic<std::uint64_t> dropouts{0};
};

extern EngineControl wavetableEngine;
extern EngineControl oplEngine;

// Start the thread unless it exists (even if it has ended); whether the
// engine is ready. The wavetable engine loads the shared SoundFont first
// when there is none.
bool startWavetableEngine(const MusicSettings& settings);
bool startOplEngine(const MusicSettings& settings);
// End and join the thread (3000 ms, else the process ends), close the events.
void stopWavetableEngine();
void stopOplEngine();
// Hands a request to the engine; a gated request or a stop waits up to 2 s
// for the engine to take it and returns whether it did.
bool postWavetableRequest(MusicSong song, bool loop, bool gated, const MusicSettings& settings);
bool postOplRequest(MusicSong song, bool transient, bool loop, bool gated, const MusicSettings& settings);

void publishPrepared(EngineControl& engine, std::uint64_t number);
void publishStarted(EngineControl& engine, std::uint64_t number);

}  // namespace tavrin
