#include "audio/oneshot_players.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "audio/audio_device.h"
#include "audio/audio_event.h"
#include "audio/general_midi.h"
#include "audio/midi_track.h"
#include "audio/music_mix.h"
#include "audio/music_playback_state.h"
#include "audio/music_stream.h"
#include "audio/opl/opl_midi_player.h"
#include "audio/release_tail.h"
#include "audio/soundfont/soundfont.h"
#include "audio/synth_setup.h"

namespace tavrin {
namespace {

constexpr std::uint32_t loopPauseMs = 50;
constexpr double longestDeltaFrames = 9.0e18;

bool playing() { return musicState.musicPlaying.load(std::memory_order_acquire); }
void setPlaying(bool value) { musicState.musicPlaying.store(value, std::memory_order_release); }

std::uint32_t freeFrames(RenderStream& stream, bool& failed) {
    const std::optional<std::uint32_t> padding = stream.padding();
    if (!padding) {
        failed = true;
        return 0;
    }
    return *padding >= stream.bufferFrames() ? 0 : stream.bufferFrames() - *padding;
}

}  // namespace

void legacyWorker(const MusicSong& song, bool transient, bool loop, const std::string& name,
                  const MusicSettings& settings) {
    for (;;) {
        try {
            playMidiSync(song, transient, settings);
        } catch (const std::exception& error) {
            printMusicLine(fmt::format("ERROR: XMI playback '{}': {}", name, error.what()).c_str());
            return;
        } catch (...) {
            printMusicLine(fmt::format("ERROR: Unknown XMI playback failure '{}'.", name).c_str());
            return;
        }
        if (!loop) return;
        AudioEvent* stop = musicStopEvent();
        if (stop == nullptr || stop->wait(loopPauseMs)) return;
        // The next pass starts from the beginning; a transient song keeps no
        // position, so the background song's stays where it was.
        if (!transient) musicState.savedPosition.store(0.0);
    }
}

void playMidiSync(const MusicSong& song, bool transient, const MusicSettings& settings) {
    if (settings.midiMode == "general") {
        midiStreamPlay(song, transient, false);
    } else if (settings.midiMode == "wavetable") {
        playSoundFontOnce(song, transient, settings);
    } else {
        playOplOnce(song, transient, settings);
    }
}

void playMidiSync(const MusicSong& song, bool transient) { playMidiSync(song, transient, currentMusicSettings()); }

void playOplOnce(const MusicSong& song, bool transient, const MusicSettings& settings) {
    if (!song) return;
    std::unique_ptr<RenderStream> stream = openMusicStream(StreamSampleFormat::pcm16, true);
    if (!stream) return;
    std::unique_ptr<OplMidiPlayer> player;
    try {
        player = std::make_unique<OplMidiPlayer>(static_cast<int>(stream->sampleRate()));
    } catch (const std::bad_alloc&) {
        printMusicLine("ERROR: Failed to initialize libADLMIDI.");
        return;
    }
    if (!isOplMode(settings.midiMode)) {
        printMusicLine(
            fmt::format("WARNING: Unknown music mode '{}', defaulting to opl3.", settings.midiMode).c_str());
    }
    configureOpl(*player, settings);
    if (!player->openData(*song).ok()) {
        printMusicLine("ERROR: Failed to load MIDI data in libADLMIDI.");
        return;
    }
    if (transient) {
        player->positionRewind();
    } else {
        player->positionSeek(musicState.savedPosition.load());
    }

    AudioEvent* stop = musicStopEvent();
    setPlaying(true);
    bool playedOut = false;
    while (playing()) {
        bool failed = false;
        const std::uint32_t free = freeFrames(*stream, failed);
        if (failed) break;
        if (free == 0) {
            if (stream->waitForBufferOrStop(stop, waitForever) != StreamWait::buffer) break;
            continue;
        }
        auto* buffer = getPcm16Buffer(*stream, free);
        if (buffer == nullptr) break;
        const int count = renderOplSamples(*player, buffer, free);
        const std::uint32_t produced = count > 0 ? static_cast<std::uint32_t>(count) / 2 : 0;
        if (produced < free) {
            // The song ended inside this buffer: its notes release in the rest.
            player->panic();
            renderOplRelease(*player, buffer + std::size_t{produced} * 2, free - produced);
            stream->releaseBuffer(free, false);
            playedOut = true;
            break;
        }
        if (!stream->releaseBuffer(free, false)) break;
    }
    // A song that played to its end starts from its beginning next time.
    if (!transient) musicState.savedPosition.store(playedOut ? 0.0 : player->positionTell());
    // Ended or stopped, the song's notes release before the stream goes.
    player->panic();
    playReleaseAndDrain(*stream, [&player](void* buffer, std::uint32_t frames) {
        renderOplRelease(*player, static_cast<std::int16_t*>(buffer), frames);
    });
    setPlaying(false);
}

void playSoundFontOnce(const MusicSong& song, bool transient, const MusicSettings& settings) {
    if (!song) return;
    std::optional<SoundFont> soundFont = copySharedSoundFont(settings.soundFont);
    if (!soundFont) {
        printMusicLine("ERROR: Failed to load the embedded default SoundFont.");
        printMusicLine("Falling back to OPL3 synthesis.");
        playOplOnce(song, transient, settings);
        return;
    }
    const std::span<const std::uint8_t> bytes(*song);
    const std::optional<MidiTrackInfo> track = parseMidiHeader(bytes);
    // A division of 0 has no tick length.
    if (!track || track->division == 0) return;
    std::unique_ptr<RenderStream> stream = openMusicStream(StreamSampleFormat::float32, true);
    if (!stream) return;
    const double rate = stream->sampleRate();
    setupSoundFontChannels(*soundFont, static_cast<int>(stream->sampleRate()));
    setPlaying(true);

    AudioEvent* stop = musicStopEvent();
    std::size_t position = track->trackStart;
    const std::size_t end = track->trackEnd;
    std::uint8_t runningStatus = 0;
    double framesPerTick = rate * 500000.0 / (track->division * 1'000'000.0);
    double carry = 0;
    while (playing() && position < end) {
        const std::uint32_t delta = readMidiVarLen(bytes, position, end);
        if (position >= end) break;
        const double due = std::min(delta * framesPerTick + carry, longestDeltaFrames);
        auto frames = static_cast<std::uint64_t>(due);
        carry = due - static_cast<double>(frames);
        while (frames > 0 && playing()) {
            bool failed = false;
            const std::uint32_t free = freeFrames(*stream, failed);
            if (failed) break;
            if (free == 0) {
                if (stream->waitForBufferOrStop(stop, waitForever) != StreamWait::buffer) break;
                continue;
            }
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(free, frames));
            auto* buffer = static_cast<float*>(stream->getBuffer(count));
            if (buffer == nullptr) break;
            renderSoundFontScaled(*soundFont, buffer, count, effectiveMusicVolume());
            if (!stream->releaseBuffer(count, false)) break;
            frames -= count;
        }
        if (!playing()) break;

        const std::optional<MidiEvent> event = readMidiEvent(bytes, position, end, runningStatus);
        if (!event) break;
        if (event->kind == MidiEvent::Kind::meta) {
            if (event->status == 0x2F) break;
            if (event->status == 0x51 && event->length >= 3 && event->data.size() >= 3) {
                const std::uint32_t tempo = (std::uint32_t{event->data[0]} << 16) |
                                            (std::uint32_t{event->data[1]} << 8) | event->data[2];
                if (tempo != 0) framesPerTick = rate * tempo / (track->division * 1'000'000.0);
            }
            continue;
        }
        if (event->kind == MidiEvent::Kind::sysex) continue;
        if (event->status >= 0xF0) break;
        const std::uint8_t kind = event->status & 0xF0;
        const int channel = event->status & 0x0F;
        const std::uint8_t d1 = event->data[0];
        const std::uint8_t d2 = event->data.size() == 2 ? event->data[1] : 0;
        switch (kind) {
        case 0x80: soundFont->channelNoteOff(channel, d1); break;
        case 0x90:
            if (d2 > 0) {
                soundFont->channelNoteOn(channel, d1, static_cast<float>(d2) / 127.0f);
            } else {
                soundFont->channelNoteOff(channel, d1);
            }
            break;
        case 0xB0: soundFont->channelMidiControl(channel, d1, d2); break;
        case 0xC0: soundFont->channelSetPresetNumber(channel, d1, channel == 9); break;
        case 0xE0: soundFont->channelSetPitchWheel(channel, d2 * 128 + d1); break;
        default: break;  // key and channel pressure
        }
    }
    // Ended or stopped, the song's notes release before the stream goes.
    releaseSoundFontNotes(*soundFont);
    playReleaseAndDrain(*stream, [&soundFont](void* buffer, std::uint32_t frames) {
        renderSoundFontScaled(*soundFont, static_cast<float*>(buffer), frames, effectiveMusicVolume());
    });
    setPlaying(false);
}

}  // namespace tavrin
