#include "audio/music_engines.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_event.h"
#include "audio/midi_track.h"
#include "audio/music_mix.h"
#include "audio/music_playback_state.h"
#include "audio/music_stream.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/release_tail.h"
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
// Rounds of a looping wavetable song whose release may sound at once under
// the next round's start; a round ending while all are taken cuts the oldest.
constexpr std::size_t maxFadingRounds = 4;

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

bool interrupted(const EngineEvents& events) { return events.stop->wait(0) || events.request->wait(0); }

// Waits for the gate of a held first pass; false on quit or a new request.
bool waitAtGate(const EngineEvents& events) {
    AudioEvent* waits[] = {events.stop, events.request, events.gate};
    return waitForAnyEvent(waits, waitForever) == 2;
}

// The lead-in of a released gated song: silence until two seconds after the
// start, then the song's first sound on the frame the device plays at that
// moment, however much is queued before it. False on quit, a new request or
// a failing buffer call.
template <class Render>
bool feedLeadIn(RenderStream& stream, const EngineEvents& events, Render render) {
    AudioDevice& device = audioDevice();
    const AudioDevice::Clock::time_point deadline = device.now() + leadIn;
    const double rate = stream.sampleRate();
    const std::uint32_t frameBytes = streamFrameBytes(stream.sampleFormat());
    AudioEvent* waits[] = {events.stop, events.request};
    for (;;) {
        if (stream.waitForBufferOrEvents(waits, waitForever, nullptr) != StreamWait::buffer) return false;
        const std::optional<std::uint32_t> padding = stream.padding();
        if (!padding) return false;
        const std::uint32_t free = *padding >= stream.bufferFrames() ? 0 : stream.bufferFrames() - *padding;
        if (free == 0) continue;
        auto* buffer = static_cast<std::uint8_t*>(stream.getBuffer(free));
        if (buffer == nullptr) return false;
        // The frames of this block that play before the deadline.
        const double untilDeadline =
            std::chrono::duration<double>(deadline - device.now()).count() * rate - static_cast<double>(*padding);
        const auto silent = static_cast<std::uint32_t>(std::clamp(std::ceil(untilDeadline), 0.0, static_cast<double>(free)));
        if (silent == free) {
            if (!stream.releaseBuffer(free, true)) return false;
            continue;
        }
        std::memset(buffer, 0, std::size_t{silent} * frameBytes);
        render(buffer + std::size_t{silent} * frameBytes, free - silent);
        return stream.releaseBuffer(free, false);
    }
}

// Feeds the stream while `render` says the song goes on, until a wait or a
// buffer call fails or an event ends it. A buffer event that finds the
// device empty is a dropout: the device played silence in the song.
template <class Render>
void feed(EngineControl& engine, RenderStream& stream, const EngineEvents& events, bool more, Render render) {
    AudioEvent* waits[] = {events.stop, events.request};
    while (more) {
        if (stream.waitForBufferOrEvents(waits, waitForever, nullptr) != StreamWait::buffer) return;
        const std::optional<std::uint32_t> padding = stream.padding();
        if (!padding) return;
        if (*padding == 0) engine.dropouts.fetch_add(1, std::memory_order_relaxed);
        const std::uint32_t free = *padding >= stream.bufferFrames() ? 0 : stream.bufferFrames() - *padding;
        if (free == 0) continue;
        void* buffer = stream.getBuffer(free);
        if (buffer == nullptr) return;
        more = render(buffer, free);
        if (!stream.releaseBuffer(free, false)) return;
    }
}

// A stop posted while a song is being ended is answered at once: its poster
// (the main thread) need not wait for the song's release to play out.
void answerWaitingStop(EngineControl& engine) {
    {
        std::lock_guard lock(engine.mutex);
        if (engine.request.song) return;
        // Down before the answer, so that the poster finds it down however
        // it comes to see the answer.
        setPlaying(false);
        const std::uint64_t number = engine.request.number;
        engine.preparedCounter = std::max(engine.preparedCounter, number);
        engine.startedCounter = std::max(engine.startedCounter, number);
    }
    engine.changed.notify_all();
}

// The end of a pass that sounded, whatever ended it: the notes still
// sounding are released and their release plays out (the stream ends on
// silence), then the stream is stopped and emptied for the next request.
void endPass(EngineControl& engine, RenderStream& stream, const std::function<void()>& releaseNotes,
             const ReleaseRender& render) {
    releaseNotes();
    playReleaseAndDrain(stream, render, &engine.dropouts);
    stream.stop();
    stream.reset();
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

// The release of a looping wavetable song's earlier round, sounding under
// the rounds after it on its own SoundFont copy (whose channels keep the
// volumes, pans and bends the round ended with).
struct FadingRound {
    SoundFont soundFont;
    std::uint64_t frames = 0;   // of its release rendered so far
    std::uint32_t startsAt = 0;  // the frame of the current call where its release begins
    SilenceRun silence;          // how long its release has been silent
};

// A wavetable song and the releases of its earlier rounds, rendered into
// the stream. A looping song starts its next round on the frame where the
// last one finished, on a fresh copy set up as a new pass's would be.
class WavetableSong {
public:
    WavetableSong(const MusicRequest& request, const EngineEvents& events, int rate, std::uint32_t bufferFrames)
        : request_(request), events_(events), rate_(rate), fade_(releaseFadeFor(static_cast<std::uint32_t>(rate))) {
        scratch_.resize(std::size_t{std::max<std::uint32_t>(bufferFrames, 1)} * 2);
        fading_.reserve(maxFadingRounds);
        valid_ = beginRound();
    }

    bool valid() const { return valid_; }
    bool hasSong() const { return sequencer_.songFrames > 0; }

    // Renders exactly `frames` frames; false once the song is over (the
    // rest of the frames then carry the release of its notes).
    bool render(float* out, std::uint32_t frames) {
        std::uint32_t done = 0;
        bool more = true;
        while (done < frames) {
            if (renderSequencer(sequencer_, out + std::size_t{done} * 2, frames - done)) break;
            done += sequencer_.framesBeforeFinish;
            if (!interrupted(events_) && request_.loop && sequencer_.songFrames > 0 && nextRound(done)) continue;
            releaseSoundFontNotes(*soundFont_);
            renderSoundFontScaled(*soundFont_, out + std::size_t{done} * 2, frames - done, effectiveMusicVolume());
            more = false;
            break;
        }
        mixFading(out, frames);
        return more;
    }

    // The release of everything sounding, for the end of the pass.
    void releaseNotes() { releaseSoundFontNotes(*soundFont_); }
    void renderRelease(float* out, std::uint32_t frames) {
        renderSoundFontScaled(*soundFont_, out, frames, effectiveMusicVolume());
        mixFading(out, frames);
    }
    void silence() { soundFont_->reset(); }

private:
    bool beginRound() {
        soundFont_ = copySharedSoundFont(request_.settings.soundFont);
        if (!soundFont_) return false;
        setupSoundFontChannels(*soundFont_, rate_);
        sequencer_ = initSequencer(request_.song, &*soundFont_, rate_, events_.stop, events_.request);
        return sequencer_.valid;
    }

    // The round that finished releases its notes on its own copy while the
    // next one starts; false (the song ends) when no copy can be had.
    bool nextRound(std::uint32_t at) {
        std::optional<SoundFont> next = copySharedSoundFont(request_.settings.soundFont);
        if (!next) return false;
        releaseSoundFontNotes(*soundFont_);
        if (fading_.size() == maxFadingRounds) fading_.erase(fading_.begin());
        fading_.push_back(FadingRound{std::move(*soundFont_), 0, at, SilenceRun(static_cast<std::uint32_t>(rate_))});
        soundFont_ = std::move(next);
        setupSoundFontChannels(*soundFont_, rate_);
        sequencer_ = initSequencer(request_.song, &*soundFont_, rate_, events_.stop, events_.request);
        return sequencer_.valid;
    }

    // Adds the earlier rounds' releases into the call's frames, each from
    // where its round finished, faded like any release.
    void mixFading(float* out, std::uint32_t frames) {
        const float gain = effectiveMusicVolume();
        for (std::size_t i = 0; i < fading_.size();) {
            FadingRound& round = fading_[i];
            std::uint32_t at = std::min(round.startsAt, frames);
            round.startsAt = 0;
            bool silent = false;
            while (at < frames && !silent) {
                const auto n = std::min(frames - at, static_cast<std::uint32_t>(scratch_.size() / 2));
                renderSoundFontScaled(round.soundFont, scratch_.data(), n, gain);
                silent = round.silence.add(shapeReleaseBlock(scratch_.data(), n, round.frames, fade_), n);
                float* into = out + std::size_t{at} * 2;
                for (std::size_t k = 0; k < std::size_t{n} * 2; ++k) into[k] += scratch_[k];
                round.frames += n;
                at += n;
            }
            if (silent || round.frames >= fade_.limit) {
                fading_.erase(fading_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
    }

    const MusicRequest& request_;
    const EngineEvents& events_;
    const int rate_;
    const ReleaseFade fade_;
    std::optional<SoundFont> soundFont_;
    WavetableSequencer sequencer_;
    std::vector<FadingRound> fading_;
    std::vector<float> scratch_;
    bool valid_ = false;
};

// One pass of the wavetable engine over the request's song. True: run the
// next pass of the same request.
bool wavetablePass(EngineControl& engine, RenderStream& stream, const EngineEvents& events,
                   const MusicRequest& request, bool& firstPass) {
    WavetableSong song(request, events, static_cast<int>(stream.sampleRate()), stream.bufferFrames());
    if (!song.valid()) return abandonRequest(engine, request.number, true);
    const auto render = [&song](void* buffer, std::uint32_t frames) {
        return song.render(static_cast<float*>(buffer), frames);
    };

    bool more = false;
    if (!beginPass(engine, stream, events, request, firstPass, render, [&] { song.silence(); }, more)) return false;

    feed(engine, stream, events, more, render);
    const bool cut = interrupted(events);
    if (cut) answerWaitingStop(engine);
    endPass(engine, stream, [&] { song.releaseNotes(); },
            [&song](void* buffer, std::uint32_t frames) { song.renderRelease(static_cast<float*>(buffer), frames); });

    if (cut || interrupted(events)) return false;
    // A pass cut short by a failing buffer call; a song that takes no time
    // would be begun again and again at once.
    if (request.loop && song.hasSong()) return true;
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
    std::uint64_t songSamples = 0;
    std::uint64_t roundFrames = 0;
    bool ended = false;
    // A looping song starts its next round on the frame where the last one
    // ended, on the chips as they sound; a song that ends lets its notes
    // release in the rest of the buffer.
    const auto render = [&](void* buffer, std::uint32_t frames) {
        auto* out = static_cast<std::int16_t*>(buffer);
        std::uint32_t done = 0;
        while (done < frames) {
            const int count = renderOplSamples(player, out + std::size_t{done} * 2, frames - done);
            const std::uint32_t produced = count > 0 ? static_cast<std::uint32_t>(count) / 2 : 0;
            done += produced;
            roundFrames += produced;
            songSamples += std::uint64_t{produced} * 2;
            if (done == frames) break;
            if (request.loop && roundFrames > 0) {
                player.restartSong();
                roundFrames = 0;
                continue;
            }
            player.panic();
            renderOplRelease(player, out + std::size_t{done} * 2, frames - done);
            ended = true;
            return false;
        }
        return true;
    };

    bool more = false;
    if (!beginPass(engine, stream, events, request, firstPass, render, [&] { player.panic(); }, more)) return false;

    feed(engine, stream, events, more, render);
    const bool cut = interrupted(events);
    if (!request.transient && !replacedByNewBackgroundSong(engine, request)) {
        // A song that played to its end starts from its beginning when it
        // is asked for again (as does the next pass of a loop); a cut one
        // resumes where it stopped.
        const bool fromStart = ended || (!cut && request.loop);
        musicState.savedPosition.store(fromStart ? 0.0 : player.positionTell());
    }
    // Answered once the position is kept, so a stop that has returned
    // finds it there.
    if (cut) answerWaitingStop(engine);
    endPass(engine, stream, [&] { player.panic(); }, [&player](void* buffer, std::uint32_t frames) {
        renderOplRelease(player, static_cast<std::int16_t*>(buffer), frames);
    });

    if (cut || interrupted(events)) return false;
    // A pass cut short by a failing buffer call.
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
        bool answered = false;
        {
            std::lock_guard lock(engine.mutex);
            request = engine.request;
            // A stop that came while a song was being cut was answered then.
            // Its poster has gone on, maybe to a song on the other engine
            // that is sounding by now: ending the stop again here would
            // lower that song's playing flag.
            answered = !request.song && engine.startedCounter >= request.number;
            events.request->reset();
        }
        stream.stop();
        stream.reset();
        if (!request.song) {
            if (!answered) abandonRequest(engine, request.number, true);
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
