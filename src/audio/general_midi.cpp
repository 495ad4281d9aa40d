#include "audio/general_midi.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "audio/audio_event.h"
#include "audio/music_mix.h"
#include "audio/music_playback_state.h"
#include "audio/xmi_cache.h"

namespace tavrin {

GeneralMidiState generalMidi;
MidiStreamOpener midiStreamOpener = &openSystemMidiStream;

namespace {

constexpr std::uint32_t defaultTempo = 500000;
constexpr std::uint32_t startedDelayMs = 300;
constexpr std::uint32_t loopPauseMs = 50;

void setEvent(const std::unique_ptr<AudioEvent>& event) {
    if (event) event->set();
}

void setPlaying(bool playing) { musicState.musicPlaying.store(playing, std::memory_order_release); }

// The stream's volume from the music mix, both channels.
std::uint32_t streamVolume() {
    const auto v = static_cast<std::uint32_t>(effectiveMusicVolume() * 65535.0f);
    return v * 0x10001u;
}

void applyStreamVolume(std::uint32_t volume) {
    std::lock_guard lock(generalMidi.streamMutex);
    if (generalMidi.stream) generalMidi.stream->setVolume(volume);
}

// The song's events in blocks of at most 64 KiB, queued in turn in the
// stream's slots and refilled as each is played.
class BlockQueue {
public:
    BlockQueue(MidiStream& stream, const std::vector<std::uint32_t>& words) : stream_(stream), words_(words) {
        const std::size_t events = words.size() / 3;
        blocks_ = (events + midiStreamBlockEvents - 1) / midiStreamBlockEvents;
    }
    ~BlockQueue() { unprepareAll(); }

    // Queues blocks into every free slot; false after the failing call's line.
    bool fill() {
        while (queued_ < midiStreamSlots && next_ < blocks_) {
            const int slot = static_cast<int>((first_ + queued_) % midiStreamSlots);
            const std::size_t begin = next_ * midiStreamBlockEvents * 3;
            const std::size_t end = std::min(words_.size(), begin + std::size_t{midiStreamBlockEvents} * 3);
            if (!stream_.prepareBlock(slot, std::span<const std::uint32_t>(words_.data() + begin, end - begin))) {
                printMusicLine("ERROR: midiOutPrepareHeader failed.");
                return false;
            }
            prepared_[slot] = true;
            if (!stream_.queueBlock(slot)) {
                printMusicLine("ERROR: midiStreamOut failed.");
                return false;
            }
            ++queued_;
            ++next_;
        }
        return true;
    }

    // Takes back the played blocks, oldest first.
    void collect() {
        while (queued_ > 0 && stream_.blockDone(static_cast<int>(first_))) {
            stream_.unprepareBlock(static_cast<int>(first_));
            prepared_[first_] = false;
            first_ = (first_ + 1) % midiStreamSlots;
            --queued_;
            ++played_;
        }
    }

    bool allPlayed() const { return played_ == blocks_; }

    void unprepareAll() {
        for (int slot = 0; slot < midiStreamSlots; ++slot) {
            if (prepared_[slot]) stream_.unprepareBlock(slot);
            prepared_[slot] = false;
        }
    }

private:
    MidiStream& stream_;
    const std::vector<std::uint32_t>& words_;
    std::size_t blocks_ = 0;
    std::size_t next_ = 0;    // the next block to queue
    std::size_t played_ = 0;  // blocks played
    std::size_t first_ = 0;   // the slot of the oldest queued block
    std::size_t queued_ = 0;
    bool prepared_[midiStreamSlots] = {};
};

// Opens the stream at the first song, or stops and resets it for the next.
MidiStream* readyStream() {
    std::lock_guard lock(generalMidi.streamMutex);
    if (generalMidi.stream) {
        generalMidi.stream->stop();
        generalMidi.stream->resetOutput();
        generalMidi.doneEvent->reset();
        return generalMidi.stream.get();
    }
    musicStopEvent();
    if (!generalMidi.doneEvent) generalMidi.doneEvent = createAudioEvent(false);
    if (generalMidi.doneEvent) generalMidi.stream = midiStreamOpener(generalMidi.doneEvent.get());
    if (!generalMidi.stream) {
        printMusicLine("ERROR: midiStreamOpen failed.");
        return nullptr;
    }
    generalMidiVolumeHook.store(&applyStreamVolume);
    return generalMidi.stream.get();
}

}  // namespace

std::uint32_t initialMidiTempo(std::span<const std::uint8_t> song, const MidiTrackInfo& track) {
    std::size_t position = track.trackStart;
    const std::size_t end = track.trackEnd;
    std::uint8_t runningStatus = 0;
    std::uint64_t tick = 0;
    for (;;) {
        if (position >= end) return defaultTempo;
        tick += readMidiVarLen(song, position, end);
        // Only a tempo event at the very start sets the opening tempo; a
        // later one takes effect at its own tick.
        if (tick > 0 || position >= end) return defaultTempo;
        const std::optional<MidiEvent> event = readMidiEvent(song, position, end, runningStatus);
        if (!event) return defaultTempo;
        if (event->kind == MidiEvent::Kind::channel) {
            if (event->status >= 0xF0) return defaultTempo;
            continue;
        }
        if (event->kind == MidiEvent::Kind::meta && event->status == 0x51 && event->length >= 3 &&
            event->data.size() >= 3) {
            const std::uint32_t tempo = (std::uint32_t{event->data[0]} << 16) |
                                        (std::uint32_t{event->data[1]} << 8) | event->data[2];
            return tempo != 0 ? tempo : defaultTempo;
        }
        if (event->data.size() < event->length) return defaultTempo;
    }
}

std::vector<std::uint32_t> buildMidiStreamEvents(std::span<const std::uint8_t> song, const MidiTrackInfo& track,
                                                 std::uint32_t initialTempo) {
    std::vector<std::uint32_t> words;
    words.reserve((track.trackEnd - track.trackStart) * 2 + 3);
    words.insert(words.end(), {0, 0, midiEventTempo | (initialTempo & 0xFFFFFF)});
    std::uint64_t carried = 0;  // deltas of events not sent
    const auto queue = [&](std::uint32_t event) {
        // A delta beyond 32 bits waits in empty events.
        while (carried > 0xFFFFFFFFu) {
            words.insert(words.end(), {0xFFFFFFFFu, 0, midiEventNop});
            carried -= 0xFFFFFFFFu;
        }
        words.insert(words.end(), {static_cast<std::uint32_t>(carried), 0, event});
        carried = 0;
    };

    std::size_t position = track.trackStart;
    const std::size_t end = track.trackEnd;
    std::uint8_t runningStatus = 0;
    while (position < end) {
        carried += readMidiVarLen(song, position, end);
        if (position >= end) break;
        const std::optional<MidiEvent> event = readMidiEvent(song, position, end, runningStatus);
        if (!event) break;
        if (event->kind == MidiEvent::Kind::meta) {
            if (event->status == 0x2F) break;
            if (event->status == 0x51 && event->length == 3 && event->data.size() >= 3) {
                queue(midiEventTempo | (std::uint32_t{event->data[0]} << 16) |
                      (std::uint32_t{event->data[1]} << 8) | event->data[2]);
            }
            continue;
        }
        if (event->kind == MidiEvent::Kind::sysex) continue;
        if (event->status >= 0xF0) break;
        const std::uint8_t kind = runningStatus & 0xF0;
        const std::uint8_t d1 = event->data[0];
        std::uint8_t d2 = event->data.size() == 2 ? event->data[1] : 0;
        if (kind == 0x90 && d2 > 0) {
            d2 = static_cast<std::uint8_t>(std::min<long>(127, std::lround(d2 * 1.1)));
        }
        queue(midiEventShort | runningStatus | (std::uint32_t{d1} << 8) | (std::uint32_t{d2} << 16));
    }
    return words;
}

void signalGmStartFailed() {
    generalMidi.gated.store(false);
    setEvent(generalMidi.preparedEvent);
    setEvent(generalMidi.startedEvent);
}

bool generalMidiStreamOpen() {
    std::lock_guard lock(generalMidi.streamMutex);
    return generalMidi.stream != nullptr;
}

void stopGeneralMidiStream() {
    std::lock_guard lock(generalMidi.streamMutex);
    if (!generalMidi.stream) return;
    generalMidi.stream->stop();
    generalMidi.stream->resetOutput();
}

void closeGeneralMidiStream() {
    generalMidiVolumeHook.store(nullptr);
    std::lock_guard lock(generalMidi.streamMutex);
    if (!generalMidi.stream) return;
    generalMidi.stream->stop();
    generalMidi.stream->resetOutput();
    generalMidi.stream.reset();
}

void midiStreamPlay(const MusicSong& song, bool transient, bool gated) {
    if (!song) return;
    const std::span<const std::uint8_t> bytes(*song);
    const std::optional<MidiTrackInfo> track = parseMidiHeader(bytes);
    if (!track) return;
    const std::uint32_t tempo = initialMidiTempo(bytes, *track);

    MidiStream* stream = readyStream();
    if (stream == nullptr) return;
    stream->setTimeDivision(track->division);
    stream->setTempo(tempo);
    stream->setVolume(streamVolume());

    const std::vector<std::uint32_t> words = buildMidiStreamEvents(bytes, *track, tempo);
    BlockQueue blocks(*stream, words);
    AudioEvent* stop = musicStopEvent();
    if (!blocks.fill()) {
        setPlaying(false);
        return;
    }

    if (gated) {
        generalMidi.gated.store(true);
        setEvent(generalMidi.preparedEvent);
        AudioEvent* waits[] = {stop, generalMidi.gateEvent.get()};
        if (waitForAnyEvent(waits, waitForever) != 1) {
            setEvent(generalMidi.startedEvent);
            stream->resetOutput();
            setPlaying(false);
            return;
        }
    }
    if (!stream->restart()) {
        printMusicLine("ERROR: midiStreamRestart failed.");
        if (gated) setEvent(generalMidi.startedEvent);
        stream->resetOutput();
        setPlaying(false);
        return;
    }
    setPlaying(true);
    if (gated) {
        if (stop != nullptr) stop->wait(startedDelayMs);
        setEvent(generalMidi.startedEvent);
    }

    AudioEvent* waits[] = {stop, generalMidi.doneEvent.get()};
    bool failed = false;
    while (!blocks.allPlayed() && !failed && musicState.musicPlaying.load(std::memory_order_acquire)) {
        if (waitForAnyEvent(waits, waitForever) != 1) break;
        blocks.collect();
        failed = !blocks.fill();
    }
    if (!blocks.allPlayed()) {
        stream->stop();
        stream->resetOutput();
    }
    blocks.unprepareAll();
    setPlaying(false);
    (void)transient;
}

void gmWorker(const std::string& name, bool transient, bool loop, bool gated) {
    const MusicSong song = loadXmiSong(name);
    if (!song) {
        printMusicLine(fmt::format("ERROR: XMI file '{}' not found.", name).c_str());
        signalGmStartFailed();
        return;
    }
    AudioEvent* stop = musicStopEvent();
    if (stop == nullptr || stop->wait(0)) {
        signalGmStartFailed();
        return;
    }
    const bool looping = loop || detectFullSongLoop(*song);
    bool first = true;
    for (;;) {
        try {
            midiStreamPlay(song, transient, gated && first);
        } catch (const std::exception& error) {
            printMusicLine(fmt::format("ERROR: General MIDI playback '{}': {}", name, error.what()).c_str());
            break;
        }
        if (first) {
            setEvent(generalMidi.preparedEvent);
            setEvent(generalMidi.startedEvent);
            first = false;
        }
        if (!looping || stop->wait(loopPauseMs)) break;
        musicState.savedPosition.store(0.0);
    }
    setEvent(generalMidi.preparedEvent);
    setEvent(generalMidi.startedEvent);
}

}  // namespace tavrin
