#include "audio/music_engines.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "audio/audio_device.h"
#include "audio/audio_event.h"
#include "audio/midi_track.h"
#include "audio/music_playback_state.h"
#include "audio/music_stream.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"
#include "audio/wavetable_sequencer.h"
#include "core/log.h"

namespace tavrin {

EngineControl wavetableEngine(EngineKind::wavetable, "wavetable");
EngineControl oplEngine(EngineKind::opl, "opl");

namespace {

constexpr auto reportWait = std::chrono::seconds(2);
constexpr auto preparedWait = std::chrono::seconds(2);
constexpr auto leadIn = std::chrono::milliseconds(2000);
constexpr auto endWait = std::chrono::milliseconds(250);

// What the engine thread waits on; the events live as long as the thread.
struct EngineEvents {
    AudioEvent* stop;
    AudioEvent* request;
    AudioEvent* gate;
};

void setPlaying(bool playing) { musicState.musicPlaying.store(playing, std::memory_order_release); }

// Ends a request that cannot play: nothing sounds, and nobody waits for it.
bool abandonRequest(EngineControl& engine, std::uint64_t number, bool prepared) {
    setPlaying(false);
    if (prepared) publishPrepared(engine, number);
    publishStarted(engine, number);
    return false;
}

std::uint32_t freeFrames(RenderStream& stream, bool& failed) {
    const std::optional<std::uint32_t> padding = stream.padding();
    if (!padding) {
        failed = true;
        return 0;
    }
    return *padding >= stream.bufferFrames() ? 0 : stream.bufferFrames() - *padding;
}

bool interrupted(const EngineEvents& events) { return events.stop->wait(0) || events.request->wait(0); }

// Waits for the gate of a held first pass; false on quit or a new request.
bool waitAtGate(const EngineEvents& events) {
    AudioEvent* waits[] = {events.stop, events.request, events.gate};
    return waitForAnyEvent(waits, waitForever) == 2;
}

// The lead-in of a released gated song: silence until two seconds after the
// start, then the song's first sound. False on quit, a new request or a
// failing buffer call.
template <class Render>
bool feedLeadIn(RenderStream& stream, const EngineEvents& events, Render render) {
    AudioDevice& device = audioDevice();
    const AudioDevice::Clock::time_point deadline = device.now() + leadIn;
    AudioEvent* waits[] = {events.stop, events.request};
    for (;;) {
        if (stream.waitForBufferOrEvents(waits, waitForever, nullptr) != StreamWait::buffer) return false;
        bool failed = false;
        const std::uint32_t free = freeFrames(stream, failed);
        if (failed) return false;
        if (free == 0) continue;
        void* buffer = stream.getBuffer(free);
        if (buffer == nullptr) return false;
        if (device.now() < deadline) {
            if (!stream.releaseBuffer(free, true)) return false;
            continue;
        }
        render(buffer, free);
        return stream.releaseBuffer(free, false);
    }
}

// Feeds the stream while `render` says the song goes on; false when a wait
// or a buffer call failed or an event ended it.
template <class Render>
void feed(RenderStream& stream, const EngineEvents& events, bool more, Render render) {
    AudioEvent* waits[] = {events.stop, events.request};
    while (more) {
        if (stream.waitForBufferOrEvents(waits, waitForever, nullptr) != StreamWait::buffer) return;
        bool failed = false;
        const std::uint32_t free = freeFrames(stream, failed);
        if (failed) return;
        if (free == 0) continue;
        void* buffer = stream.getBuffer(free);
        if (buffer == nullptr) return;
        more = render(buffer, free);
        if (!stream.releaseBuffer(free, false)) return;
    }
}

// After a song's end, the frames still queued are played out (at most
// 250 ms) before the stream is stopped and reset, so its last buffer is
// heard: a reset at once would drop up to a buffer of the song's end.
void playOutQueue(RenderStream& stream, const EngineEvents& events) {
    AudioDevice& device = audioDevice();
    const AudioDevice::Clock::time_point deadline = device.now() + endWait;
    AudioEvent* waits[] = {events.stop, events.request};
    for (;;) {
        const std::optional<std::uint32_t> padding = stream.padding();
        if (!padding || *padding == 0) return;
        const AudioDevice::Clock::time_point now = device.now();
        if (now >= deadline) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (stream.waitForBufferOrEvents(waits, static_cast<std::uint32_t>(left), nullptr) != StreamWait::buffer) {
            return;
        }
    }
}

// The start of a pass: the stream is prefilled (a gated first pass with
// silence, held until its gate opens), started, and a released gated song
// gets its lead-in. False ends the pass there: the request was abandoned or
// cut, and `silence` has stopped the notes a cut lead-in left sounding.
// `more` says whether the song goes on after what was rendered.
template <class Render, class Silence>
bool beginPass(EngineControl& engine, RenderStream& stream, const EngineEvents& events, const MusicRequest& request,
               bool& firstPass, Render render, Silence silence, bool& more) {
    const std::uint64_t number = request.number;
    const bool heldAtGate = firstPass && request.gated;
    const std::uint32_t bufferFrames = stream.bufferFrames();
    void* prefill = stream.getBuffer(bufferFrames);
    if (prefill == nullptr) return abandonRequest(engine, number, true);
    more = heldAtGate || render(prefill, bufferFrames);
    if (!stream.releaseBuffer(bufferFrames, heldAtGate)) return abandonRequest(engine, number, true);

    if (heldAtGate) {
        publishPrepared(engine, number);
        if (!waitAtGate(events)) {
            publishStarted(engine, number);
            stream.reset();
            return false;
        }
    }
    if (!stream.start()) return abandonRequest(engine, number, false);
    if (heldAtGate) {
        if (!feedLeadIn(stream, events, [&](void* buffer, std::uint32_t frames) { more = render(buffer, frames); })) {
            publishStarted(engine, number);
            silence();
            stream.stop();
            stream.reset();
            return false;
        }
    }
    setPlaying(true);
    if (firstPass) {
        publishPrepared(engine, number);
        publishStarted(engine, number);
        firstPass = false;
    }
    return true;
}

// One pass of the wavetable engine over the request's song. True: run the
// next pass of the same request.
bool wavetablePass(EngineControl& engine, RenderStream& stream, const EngineEvents& events,
                   const MusicRequest& request, bool& firstPass) {
    const std::uint64_t number = request.number;
    std::optional<SoundFont> soundFont = copySharedSoundFont(request.settings.soundFont);
    if (!soundFont) return abandonRequest(engine, number, true);
    const int rate = static_cast<int>(stream.sampleRate());
    setupSoundFontChannels(*soundFont, rate);
    WavetableSequencer sequencer = initSequencer(request.song, &*soundFont, rate, events.stop, events.request);
    if (!sequencer.valid) return abandonRequest(engine, number, true);
    const auto render = [&sequencer](void* buffer, std::uint32_t frames) {
        return renderSequencer(sequencer, static_cast<float*>(buffer), frames);
    };

    bool more = false;
    if (!beginPass(engine, stream, events, request, firstPass, render, [&] { soundFont->reset(); }, more)) return false;

    feed(stream, events, more, render);
    const bool cut = interrupted(events);
    if (!cut) playOutQueue(stream, events);
    soundFont->reset();
    stream.stop();
    stream.reset();

    if (cut || interrupted(events)) return false;
    // A song that takes no time would be begun again and again at once.
    if (request.loop && sequencer.songFrames > 0) return true;
    setPlaying(false);
    return false;
}

// Whether the request waiting now is another background song: the main
// thread has set its start position to 0, and the position where this song
// was cut must not take its place.
bool replacedByNewBackgroundSong(EngineControl& engine, const MusicRequest& current) {
    std::lock_guard lock(engine.mutex);
    const MusicRequest& next = engine.request;
    return next.number != current.number && next.song && !next.transient && next.song != current.song;
}

bool oplPass(EngineControl& engine, RenderStream& stream, OplMidiPlayer& player, const EngineEvents& events,
             const MusicRequest& request, bool& firstPass) {
    const std::uint64_t number = request.number;
    configureOpl(player, request.settings);
    if (!player.openData(*request.song).ok()) {
        printMusicLine("ERROR: Failed to prepare MIDI data in libADLMIDI.");
        return abandonRequest(engine, number, true);
    }
    if (request.transient) {
        player.positionRewind();
    } else {
        player.positionSeek(musicState.savedPosition.load());
    }
    int count = 0;
    std::uint64_t songSamples = 0;
    const auto render = [&](void* buffer, std::uint32_t frames) {
        count = renderOplSamples(player, static_cast<std::int16_t*>(buffer), frames);
        if (count > 0) songSamples += static_cast<std::uint64_t>(count);
        return count > 0;
    };

    bool more = false;
    if (!beginPass(engine, stream, events, request, firstPass, render, [&] { player.panic(); }, more)) return false;

    feed(stream, events, more, render);
    const bool cut = interrupted(events);
    const bool playedOut = !cut && count <= 0;
    if (playedOut) playOutQueue(stream, events);
    if (!request.transient && !replacedByNewBackgroundSong(engine, request)) {
        // A song that played to its end starts from its beginning when it
        // is asked for again (as does the next pass of a loop); a cut one
        // resumes where it stopped.
        const bool fromStart = playedOut || (!cut && request.loop);
        musicState.savedPosition.store(fromStart ? 0.0 : player.positionTell());
    }
    player.panic();
    stream.stop();
    stream.reset();

    if (cut || interrupted(events)) return false;
    if (request.loop && songSamples > 0) return true;
    setPlaying(false);
    return false;
}

// The thread's request loop: each request (or stop) in turn until the stop
// event; `runPass` plays one pass and says whether another follows.
template <class RunPass>
void serveRequests(EngineControl& engine, RenderStream& stream, const EngineEvents& events, RunPass runPass) {
    AudioEvent* waits[] = {events.stop, events.request};
    for (;;) {
        if (waitForAnyEvent(waits, waitForever) != 1) return;
        MusicRequest request;
        {
            std::lock_guard lock(engine.mutex);
            request = engine.request;
            events.request->reset();
        }
        stream.stop();
        stream.reset();
        if (!request.song) {
            abandonRequest(engine, request.number, true);
            continue;
        }
        bool firstPass = true;
        while (runPass(request, firstPass)) {
        }
    }
}

void report(EngineControl& engine, bool ready) {
    {
        std::lock_guard lock(engine.mutex);
        engine.ready = ready;
        engine.reported = true;
    }
    engine.changed.notify_all();
}

void wavetableThread(EngineControl& engine, EngineEvents events) {
    const std::unique_ptr<ThreadPriorityScope> priority = audioDevice().raiseWorkerPriority();
    std::unique_ptr<RenderStream> stream = openMusicStream(StreamSampleFormat::float32, false);
    report(engine, stream != nullptr);
    if (!stream) return;
    serveRequests(engine, *stream, events, [&](const MusicRequest& request, bool& firstPass) {
        return wavetablePass(engine, *stream, events, request, firstPass);
    });
    setPlaying(false);
}

void oplThread(EngineControl& engine, EngineEvents events, MusicSettings settings) {
    const std::unique_ptr<ThreadPriorityScope> priority = audioDevice().raiseWorkerPriority();
    std::unique_ptr<RenderStream> stream = openMusicStream(StreamSampleFormat::pcm16, false);
    std::unique_ptr<OplMidiPlayer> player;
    if (stream) {
        player = std::make_unique<OplMidiPlayer>(static_cast<int>(stream->sampleRate()));
        configureOpl(*player, settings);
    }
    report(engine, player != nullptr);
    if (!player) return;
    serveRequests(engine, *stream, events, [&](const MusicRequest& request, bool& firstPass) {
        return oplPass(engine, *stream, *player, events, request, firstPass);
    });
    setPlaying(false);
}

void closeEvents(EngineControl& engine) {
    engine.requestEvent.reset();
    engine.stopEvent.reset();
    engine.gateEvent.reset();
}

bool startEngine(EngineControl& engine, const MusicSettings& settings) {
    if (engine.thread.joinable()) {
        std::lock_guard lock(engine.mutex);
        return engine.ready;
    }
    if (engine.kind == EngineKind::wavetable) {
        std::unique_lock shared(sharedSoundFont.mutex);
        if (!sharedSoundFont.soundFont) {
            shared.unlock();
            std::optional<SoundFont> loaded = loadSoundFont(settings.soundFont);
            if (!loaded) return false;
            shared.lock();
            sharedSoundFont.soundFont = std::move(loaded);
        }
    }
    engine.requestEvent = createAudioEvent(true);
    engine.stopEvent = createAudioEvent(true);
    engine.gateEvent = createAudioEvent(false);
    if (!engine.requestEvent || !engine.stopEvent || !engine.gateEvent) {
        closeEvents(engine);
        return false;
    }
    {
        std::lock_guard lock(engine.mutex);
        engine.reported = false;
        engine.ready = false;
    }
    const EngineEvents events{engine.stopEvent.get(), engine.requestEvent.get(), engine.gateEvent.get()};
    try {
        if (engine.kind == EngineKind::wavetable) {
            startAudioWorker(engine.thread, engine.name, [&engine, events] { wavetableThread(engine, events); });
        } else {
            startAudioWorker(engine.thread, engine.name,
                             [&engine, events, settings] { oplThread(engine, events, settings); });
        }
    } catch (const std::exception& error) {
        logFormatted("MUSIC", "Cannot start the {} engine: {}", engine.name, error.what());
        closeEvents(engine);
        return false;
    }
    std::unique_lock lock(engine.mutex);
    engine.changed.wait_for(lock, reportWait, [&engine] { return engine.reported; });
    return engine.ready;
}

void stopEngine(EngineControl& engine) {
    if (!engine.thread.joinable()) return;
    engine.stopEvent->set();
    joinMusicWorker(engine.thread, audioJoinLimitMs, engine.name);
    closeEvents(engine);
    std::lock_guard lock(engine.mutex);
    engine.reported = false;
    engine.ready = false;
}

bool postRequest(EngineControl& engine, MusicRequest request) {
    if (!startEngine(engine, request.settings)) return false;
    std::unique_lock lock(engine.mutex);
    const std::uint64_t number = ++engine.requestCounter;
    // A release made before this post must not start this song.
    engine.gateEvent->reset();
    request.number = number;
    const bool waits = request.gated || !request.song;
    engine.request = std::move(request);
    engine.requestEvent->set();
    if (!waits) return true;
    return engine.changed.wait_for(lock, preparedWait, [&] { return engine.preparedCounter >= number; });
}

}  // namespace

void publishPrepared(EngineControl& engine, std::uint64_t number) {
    {
        std::lock_guard lock(engine.mutex);
        engine.preparedCounter = std::max(engine.preparedCounter, number);
    }
    engine.changed.notify_all();
}

void publishStarted(EngineControl& engine, std::uint64_t number) {
    {
        std::lock_guard lock(engine.mutex);
        engine.startedCounter = std::max(engine.startedCounter, number);
    }
    engine.changed.notify_all();
}

bool startWavetableEngine(const MusicSettings& settings) { return startEngine(wavetableEngine, settings); }
bool startOplEngine(const MusicSettings& settings) { return startEngine(oplEngine, settings); }
void stopWavetableEngine() { stopEngine(wavetableEngine); }
void stopOplEngine() { stopEngine(oplEngine); }

bool postWavetableRequest(MusicSong song, bool loop, bool gated, const MusicSettings& settings) {
    MusicRequest request;
    request.song = std::move(song);
    request.loop = loop;
    request.gated = gated;
    request.settings = settings;
    return postRequest(wavetableEngine, std::move(request));
}

bool postOplRequest(MusicSong song, bool transient, bool loop, bool gated, const MusicSettings& settings) {
    MusicRequest request;
    request.song = std::move(song);
    request.transient = transient;
    request.loop = loop;
    request.gated = gated;
    request.settings = settings;
    return postRequest(oplEngine, std::move(request));
}

}  // namespace tavrin
