#include "audio/opl/midi_song.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tavrin {

namespace {

constexpr std::uint32_t defaultTempo = 500000;  // microseconds per quarter note

struct TrackEvent {
    std::uint64_t tick = 0;
    std::uint32_t track = 0;
    std::uint32_t tempo = 0;  // a tempo change when not 0
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

std::uint32_t readBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A variable-length quantity of at most four bytes; false when the data ends
// before its last byte.
bool readVarLen(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const std::uint8_t byte = *p++;
        value = (value << 7) | (byte & 0x7F);
        if (byte < 0x80) return true;
    }
    return true;  // a fifth byte would overflow; the four read stand
}

int dataBytesOf(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads one track's events into `out`; returns the tick where the track ends.
std::uint64_t readTrack(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t track,
                        std::vector<TrackEvent>& out) {
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (p < end) {
        std::uint32_t delta = 0;
        if (!readVarLen(p, end, delta) || p >= end) break;
        tick += delta;
        const std::uint8_t first = *p;
        if (first == 0xFF) {
            ++p;
            if (p >= end) break;
            const std::uint8_t type = *p++;
            std::uint32_t length = 0;
            if (!readVarLen(p, end, length) || length > static_cast<std::size_t>(end - p)) break;
            if (type == 0x2F) return tick;
            if (type == 0x51 && length >= 3) {
                const std::uint32_t tempo = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                if (tempo != 0) out.push_back(TrackEvent{tick, track, tempo, 0, 0, 0});
            }
            p += length;
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            ++p;
            std::uint32_t length = 0;
            if (!readVarLen(p, end, length) || length > static_cast<std::size_t>(end - p)) break;
            p += length;
            continue;
        }
        if (first >= 0xF0) break;  // system messages have no place in a file
        if (first >= 0x80) {
            running = first;
            ++p;
        }
        if (running == 0) break;
        const int needed = dataBytesOf(running);
        if (end - p < needed) break;
        TrackEvent event{tick, track, 0, running, static_cast<std::uint8_t>(p[0] & 0x7F), 0};
        if (needed == 2) event.data2 = static_cast<std::uint8_t>(p[1] & 0x7F);
        p += needed;
        out.push_back(event);
    }
    return tick;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

std::uint64_t MidiSong::frameOf(std::uint64_t time, int sampleRate) const {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(time) * static_cast<unsigned>(sampleRate);
    return static_cast<std::uint64_t>(scaled / (static_cast<unsigned __int128>(division) * 1000000u));
}

Result<MidiSong> parseMidiSong(std::span<const std::uint8_t> file) {
    const std::uint8_t* const begin = file.data();
    const std::uint8_t* const end = begin + file.size();
    if (file.size() < 14 || std::string_view(reinterpret_cast<const char*>(begin), 4) != "MThd") {
        return makeError("MIDI file has no MThd header");
    }
    const std::uint32_t headerLength = readBe32(begin + 4);
    if (headerLength < 6 || headerLength > file.size() - 8) return makeError("MIDI file header is truncated");
    const std::uint16_t format = static_cast<std::uint16_t>((begin[8] << 8) | begin[9]);
    const std::uint16_t division = static_cast<std::uint16_t>((begin[12] << 8) | begin[13]);
    if (format > 1) return makeError("MIDI file format " + std::to_string(format) + " is not played");
    if (division & 0x8000) return makeError("MIDI file with SMPTE time division is not played");
    if (division == 0) return makeError("MIDI file has a time division of 0");

    std::vector<TrackEvent> events;
    std::uint64_t endTick = 0;
    std::uint32_t tracks = 0;
    const std::uint8_t* p = begin + 8 + headerLength;
    while (end - p >= 8) {
        const std::uint32_t length = readBe32(p + 4);
        const std::uint8_t* data = p + 8;
        // A chunk whose length runs past the file is cut to it.
        const std::uint8_t* chunkEnd = length > static_cast<std::size_t>(end - data) ? end : data + length;
        if (std::string_view(reinterpret_cast<const char*>(p), 4) == "MTrk") {
            endTick = std::max(endTick, readTrack(data, chunkEnd, tracks, events));
            ++tracks;
        }
        p = chunkEnd;
    }
    if (tracks == 0) return makeError("MIDI file has no track");

    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
    });

    MidiSong song;
    song.division = division;
    song.events.reserve(events.size());
    std::uint64_t tick = 0;
    std::uint64_t time = 0;
    std::uint32_t tempo = defaultTempo;
    auto advanceTo = [&](std::uint64_t target) {
        const unsigned __int128 step = static_cast<unsigned __int128>(target - tick) * tempo;
        time = step > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                 : saturatingAdd(time, static_cast<std::uint64_t>(step));
        tick = target;
    };
    for (const TrackEvent& event : events) {
        advanceTo(event.tick);
        if (event.tempo != 0) {
            tempo = event.tempo;
        } else {
            song.events.push_back(MidiSongEvent{time, event.status, event.data1, event.data2});
        }
    }
    advanceTo(std::max(endTick, tick));
    song.endTime = time;
    return song;
}

}  // namespace tavrin
