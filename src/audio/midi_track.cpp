#include "audio/midi_track.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace tavrin {
namespace {

// The players print from their workers while a host may swap the sink.
std::atomic<MusicLineSink> musicLineSink{nullptr};

}  // namespace

void printMusicLine(const char* text) {
    if (const MusicLineSink sink = musicLineSink.load(std::memory_order_acquire)) {
        sink(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

void setMusicLineSink(MusicLineSink sink) { musicLineSink.store(sink, std::memory_order_release); }

std::optional<MidiTrackInfo> parseMidiHeader(std::span<const std::uint8_t> song) {
    if (song.size() <= 13 || std::memcmp(song.data(), "MThd", 4) != 0) {
        printMusicLine("ERROR: Invalid MIDI header.");
        return std::nullopt;
    }
    MidiTrackInfo info;
    info.division = static_cast<std::uint16_t>((song[12] << 8) | song[13]);
    std::size_t offset = 14;
    while (offset + 8 < song.size() && std::memcmp(song.data() + offset, "MTrk", 4) != 0) ++offset;
    if (offset + 8 >= song.size()) {
        printMusicLine("ERROR: Could not find MIDI track.");
        return std::nullopt;
    }
    const std::uint32_t length = (std::uint32_t{song[offset + 4]} << 24) | (std::uint32_t{song[offset + 5]} << 16) |
                                 (std::uint32_t{song[offset + 6]} << 8) | song[offset + 7];
    info.trackStart = offset + 8;
    info.trackEnd = song.size() - info.trackStart < length ? song.size() : info.trackStart + length;
    return info;
}

std::uint32_t readMidiVarLen(std::span<const std::uint8_t> song, std::size_t& position, std::size_t limit) {
    std::uint32_t value = 0;
    for (;;) {
        if (position >= limit) return value;
        const std::uint8_t byte = song[position++];
        value = (value << 7) | (byte & 0x7Fu);
        if (byte < 0x80) return value;
    }
}

std::optional<MidiEvent> readMidiEvent(std::span<const std::uint8_t> song, std::size_t& position, std::size_t end,
                                       std::uint8_t& runningStatus) {
    if (position >= end) return std::nullopt;
    MidiEvent event;
    const std::uint8_t byte = song[position];
    if (byte == 0xFF || byte == 0xF0 || byte == 0xF7) {
        ++position;
        if (byte == 0xFF) {
            if (position >= end) return std::nullopt;
            event.kind = MidiEvent::Kind::meta;
            event.status = song[position++];
        } else {
            event.kind = MidiEvent::Kind::sysex;
            event.status = byte;
        }
        event.length = readMidiVarLen(song, position, end);
        const std::size_t inside = std::min<std::size_t>(event.length, end - position);
        event.data = song.subspan(position, inside);
        position += inside;
        return event;
    }
    if (byte >= 0x80) {
        runningStatus = byte;
        ++position;
    }
    if (runningStatus < 0x80) return std::nullopt;
    const std::uint8_t kind = runningStatus & 0xF0;
    const std::size_t count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (end - position < count) return std::nullopt;
    event.status = runningStatus;
    event.data = song.subspan(position, count);
    position += count;
    return event;
}

bool detectFullSongLoop(std::span<const std::uint8_t> song) {
    const std::optional<MidiTrackInfo> info = parseMidiHeader(song);
    if (!info) return false;
    std::size_t position = info->trackStart;
    const std::size_t end = info->trackEnd;
    std::uint64_t tick = 0;
    std::uint8_t runningStatus = 0;
    std::optional<std::uint64_t> loopStart;
    std::optional<std::uint64_t> loopEnd;
    for (;;) {
        if (position >= end) return false;
        tick += readMidiVarLen(song, position, end);
        if (position >= end) return false;
        const std::optional<MidiEvent> event = readMidiEvent(song, position, end, runningStatus);
        if (!event) return false;
        if (event->kind != MidiEvent::Kind::channel) {
            if (event->data.size() < event->length) return false;
            if (event->kind == MidiEvent::Kind::meta && event->status == 0x2F) {
                return loopStart == std::uint64_t{0} && loopEnd == tick;
            }
            continue;
        }
        if ((event->status & 0xF0) != 0xB0) continue;
        const std::uint8_t first = event->data[0];
        const std::uint8_t second = event->data[1];
        if (first == 116 && second == 0 && !loopStart) loopStart = tick;
        if (first == 117 && second >= 64 && loopStart) loopEnd = tick;
    }
}

}  // namespace tavrin
