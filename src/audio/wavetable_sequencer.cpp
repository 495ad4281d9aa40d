#include "audio/wavetable_sequencer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "audio/audio_event.h"
#include "audio/midi_track.h"
#include "audio/music_mix.h"
#include "audio/music_stream.h"
#include "audio/soundfont/soundfont.h"

namespace tavrin {
namespace {

constexpr std::uint8_t loopStartController = 116;
constexpr std::uint8_t loopEndController = 117;
// A delta this long (in frames) is longer than any pass can last; it also
// keeps the conversion from a huge double in range.
constexpr double longestDeltaFrames = 9.0e18;

std::span<const std::uint8_t> bytesOf(const WavetableSequencer& sequencer) {
    return std::span<const std::uint8_t>(*sequencer.song);
}

bool signalled(AudioEvent* event) { return event != nullptr && event->wait(0); }

void loopEnd(WavetableSequencer& sequencer, std::uint8_t value) {
    if (sequencer.loopStack.empty()) return;
    if (value < 64) {
        sequencer.loopStack.pop_back();
        return;
    }
    LoopPoint& top = sequencer.loopStack.back();
    // A loop whose body takes no time would be dispatched again and again
    // without a frame: once it has jumped back with nothing played since,
    // it is over.
    if (top.jumped && top.jumpedAt == sequencer.songFrames) {
        sequencer.loopStack.pop_back();
        return;
    }
    if (top.count != 0) {
        --top.count;
        if (top.count == 0) {
            sequencer.loopStack.pop_back();
            return;
        }
    }
    top.jumped = true;
    top.jumpedAt = sequencer.songFrames;
    sequencer.position = top.resume;
}

}  // namespace

WavetableSequencer initSequencer(MusicSong song, SoundFont* soundFont, int sampleRate, AudioEvent* stopEvent,
                                 AudioEvent* requestEvent) {
    WavetableSequencer sequencer;
    sequencer.song = std::move(song);
    sequencer.stopEvent = stopEvent;
    sequencer.requestEvent = requestEvent;
    sequencer.soundFont = soundFont;
    sequencer.sampleRate = sampleRate;
    sequencer.loopStack.reserve(maxLoopDepth);
    sequencer.channelVolume.fill(fullChannelLevel);
    sequencer.channelExpression.fill(fullChannelLevel);
    if (!sequencer.song) return sequencer;
    const std::optional<MidiTrackInfo> info = parseMidiHeader(bytesOf(sequencer));
    if (!info || info->division == 0) return sequencer;
    sequencer.division = info->division;
    sequencer.position = info->trackStart;
    sequencer.end = info->trackEnd;
    sequencer.valid = true;
    updateSamplesPerTick(sequencer);
    return sequencer;
}

void updateSamplesPerTick(WavetableSequencer& sequencer) {
    sequencer.samplesPerTick = static_cast<double>(sequencer.sampleRate) * static_cast<double>(sequencer.tempo) /
                               (static_cast<double>(sequencer.division) * 1'000'000.0);
}

bool renderSequencer(WavetableSequencer& sequencer, float* out, std::uint32_t frames) {
    std::uint32_t rendered = 0;
    while (rendered < frames) {
        if (signalled(sequencer.stopEvent) || signalled(sequencer.requestEvent)) sequencer.finished = true;
        if (sequencer.finished || !sequencer.valid) {
            sequencer.finished = true;
            sequencer.framesBeforeFinish = rendered;
            std::memset(out + std::size_t{rendered} * 2, 0, std::size_t{frames - rendered} * 2 * sizeof(float));
            return false;
        }
        if (!sequencer.delayRead) {
            if (sequencer.position >= sequencer.end) {
                sequencer.finished = true;
                continue;
            }
            std::size_t position = static_cast<std::size_t>(sequencer.position);
            const std::uint32_t delta = readMidiVarLen(bytesOf(sequencer), position, static_cast<std::size_t>(sequencer.end));
            sequencer.position = position;
            const double due =
                std::min(static_cast<double>(delta) * sequencer.samplesPerTick + sequencer.remainder, longestDeltaFrames);
            sequencer.samplesToEvent = static_cast<std::uint64_t>(due);
            sequencer.remainder = due - static_cast<double>(sequencer.samplesToEvent);
            sequencer.songFrames += sequencer.samplesToEvent;
            sequencer.delayRead = true;
        }
        if (sequencer.samplesToEvent > 0) {
            const auto n = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(sequencer.samplesToEvent, frames - rendered));
            renderSoundFontScaled(*sequencer.soundFont, out + std::size_t{rendered} * 2, n, effectiveMusicVolume());
            rendered += n;
            sequencer.samplesToEvent -= n;
        } else {
            dispatchMidiEvent(sequencer);
            sequencer.delayRead = false;
        }
    }
    sequencer.framesBeforeFinish = frames;
    return !sequencer.finished;
}

void dispatchMidiEvent(WavetableSequencer& sequencer) {
    const std::span<const std::uint8_t> song = bytesOf(sequencer);
    const auto end = static_cast<std::size_t>(sequencer.end);
    auto position = static_cast<std::size_t>(sequencer.position);
    const auto stop = [&] {
        sequencer.position = position;
        sequencer.finished = true;
    };
    const std::optional<MidiEvent> event = readMidiEvent(song, position, end, sequencer.runningStatus);
    if (!event) return stop();
    if (event->kind == MidiEvent::Kind::sysex) {
        sequencer.position = position;
        return;
    }
    if (event->kind == MidiEvent::Kind::meta) {
        if (event->data.size() < event->length || event->status == 0x2F) return stop();
        if (event->status == 0x51 && event->length >= 3) {
            const std::uint32_t tempo = (std::uint32_t{event->data[0]} << 16) |
                                        (std::uint32_t{event->data[1]} << 8) | event->data[2];
            if (tempo != 0) {
                sequencer.tempo = tempo;
                updateSamplesPerTick(sequencer);
            }
        }
        sequencer.position = position;
        return;
    }
    sequencer.position = position;
    const std::uint8_t kind = event->status & 0xF0;
    const int channel = event->status & 0x0F;
    const std::uint8_t d1 = event->data[0];
    SoundFont& synth = *sequencer.soundFont;
    if (kind == 0xC0) {
        synth.channelSetPresetNumber(channel, d1, channel == 9);
        return;
    }
    if (kind == 0xD0) return;
    const std::uint8_t d2 = event->data[1];
    switch (kind) {
    case 0x80: synth.channelNoteOff(channel, d1); break;
    case 0x90:
        if (d2 > 0) {
            synth.channelNoteOn(channel, d1, static_cast<float>(d2) / 127.0f);
        } else {
            synth.channelNoteOff(channel, d1);
        }
        break;
    case 0xB0:
        if (d1 == loopStartController) {
            if (sequencer.loopStack.size() < maxLoopDepth) {
                sequencer.loopStack.push_back(LoopPoint{sequencer.position, d2});
            }
        } else if (d1 == loopEndController) {
            loopEnd(sequencer, d2);
        } else {
            applyChannelController(sequencer, channel, d1, d2);
        }
        break;
    case 0xE0: synth.channelSetPitchWheel(channel, d2 * 128 + d1); break;
    default: break;
    }
}

void applyChannelController(WavetableSequencer& sequencer, int channel, int controller, int value) {
    std::uint16_t& volume = sequencer.channelVolume[static_cast<std::size_t>(channel)];
    std::uint16_t& expression = sequencer.channelExpression[static_cast<std::size_t>(channel)];
    const auto coarse = [value](std::uint16_t level) {
        return static_cast<std::uint16_t>((level & 0x7F) | (value << 7));
    };
    const auto fine = [value](std::uint16_t level) { return static_cast<std::uint16_t>((level & 0x3F80) | value); };
    switch (controller) {
    case 7: volume = coarse(volume); break;
    case 11: expression = coarse(expression); break;
    case 39: volume = fine(volume); break;
    case 43: expression = fine(expression); break;
    case 121:
        volume = fullChannelLevel;
        expression = fullChannelLevel;
        sequencer.soundFont->channelMidiControl(channel, controller, value);
        return;
    default: sequencer.soundFont->channelMidiControl(channel, controller, value); return;
    }
    const double x = (volume / 16383.0) * (expression / 16383.0);
    sequencer.soundFont->channelSetVolume(channel, static_cast<float>(x * x));
}

}  // namespace tavrin
