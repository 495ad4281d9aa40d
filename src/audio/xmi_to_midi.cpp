#include "audio/xmi_to_midi.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

#include "core/asset_root.h"

namespace tavrin {
namespace {

constexpr std::uint32_t defaultTempo = 500000;  // microseconds per quarter note
constexpr double midiDivision = 960.0;          // ticks per quarter note
constexpr double xmiTicksPerSecond = 120.0;
// An XMI tick is 1/120 s: 960 × 1,000,000 / 120 / tempo MIDI ticks.
constexpr double midiTicksPerXmiTickAtOneMicrosecond = midiDivision * 1'000'000.0 / xmiTicksPerSecond;
constexpr std::uint32_t varLengthLimit = 1u << 28;

void require(bool condition, const char* message) {
    if (!condition) throw std::runtime_error(message);
}

std::uint32_t readVarLengthWith(const std::uint8_t*& cursor, const std::uint8_t* end, const char* truncated,
                                const char* tooLong) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        require(cursor < end, truncated);
        const std::uint8_t byte = *cursor++;
        value = value * 128 + (byte & 0x7F);
        if ((byte & 0x80) == 0) return value;
    }
    throw std::runtime_error(tooLong);
}

// A note-off owed by an XMI note-on, due at an absolute XMI tick.
struct PendingNoteOff {
    std::uint8_t status;
    std::uint8_t note;
};

// First pass: XMI events (summed delays, note-ons carrying their duration)
// into a MIDI event stream with explicit note-offs, timed in XMI ticks.
class XmiEventReader {
public:
    XmiEventReader(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}

    std::vector<std::uint8_t> run() {
        out_.reserve(static_cast<std::size_t>(end_ - p_) * 2);
        while (p_ < end_) {
            const std::uint8_t byte = *p_;
            if (byte < 0x80) {
                delay();
            } else if (!event()) {
                return std::move(out_);  // end of track
            }
        }
        // A stream that ends without its end-of-track event still closes
        // its notes, as that event does: left open, they would sound forever.
        if (!pending_.empty()) {
            writeDelta(now_);
            closePending();
        }
        return std::move(out_);
    }

private:
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    // Every event is written with its distance from the one before; a
    // delay only moves the clock, so nothing is written for it until an
    // event follows.
    void writeDelta(std::uint64_t at) {
        const std::uint64_t delta = at - emitted_;
        require(delta < varLengthLimit, "XMI delay is too long");
        writeVarLength(out_, static_cast<std::uint32_t>(delta));
        emitted_ = at;
    }

    void writeNoteOff(std::uint64_t at, const PendingNoteOff& off) {
        writeDelta(at);
        out_.push_back(static_cast<std::uint8_t>(off.status & 0x8F));
        out_.push_back(off.note);
        out_.push_back(127);
    }

    void delay() {
        std::uint64_t ticks = 0;
        while (p_ < end_ && *p_ < 0x80) ticks += *p_++;
        require(p_ < end_, "Truncated XMI delay");
        const std::uint64_t until = now_ + ticks;
        // A note-off goes inside the delay only when it is due strictly
        // before the delay ends; one due exactly at its end follows the
        // next event at that tick.
        while (!pending_.empty() && pending_.begin()->first < until) {
            writeNoteOff(pending_.begin()->first, pending_.begin()->second);
            pending_.erase(pending_.begin());
        }
        now_ = until;
    }

    void copy(std::size_t count) {
        out_.insert(out_.end(), p_, p_ + count);
        p_ += count;
    }

    // Copies a channel event whose data bytes must all be below 0x80: a
    // status byte where data belongs would make the MIDI track unreadable.
    void copyChannelEvent(std::size_t count, const char* truncated) {
        require(remaining() >= count, truncated);
        for (std::size_t i = 1; i < count; ++i) require(p_[i] < 0x80, "Invalid data byte in XMI channel event");
        writeDelta(now_);
        copy(count);
    }

    // Returns false at the end-of-track event.
    bool event() {
        const std::uint8_t status = *p_;
        switch (status & 0xF0) {
        case 0x80: copyChannelEvent(3, "Truncated XMI note-off event"); return true;
        case 0xA0: copyChannelEvent(3, "Truncated XMI key-pressure event"); return true;
        case 0xB0: copyChannelEvent(3, "Truncated XMI control-change event"); return true;
        case 0xE0: copyChannelEvent(3, "Truncated XMI pitch-bend event"); return true;
        case 0xC0: copyChannelEvent(2, "Truncated XMI program-change event"); return true;
        case 0xD0: copyChannelEvent(2, "Truncated XMI channel-pressure event"); return true;
        case 0x90: noteOn(); return true;
        default: break;
        }
        if (status == 0xFF) return meta();
        if (status == 0xF0 || status == 0xF7) {
            sysEx();
            return true;
        }
        // A status byte without a conversion rule is dropped, and with it
        // nothing is written: the clock and the next event's delta stay.
        ++p_;
        return true;
    }

    void noteOn() {
        require(remaining() >= 3, "Truncated XMI note-on event");
        require(p_[1] < 0x80 && p_[2] < 0x80, "Invalid data byte in XMI channel event");
        const PendingNoteOff off{p_[0], p_[1]};
        // A note-off of the same key due at this very tick closes the old
        // note before the new one starts, not after it.
        for (auto it = pending_.begin(); it != pending_.end() && it->first <= now_;) {
            if (it->second.status == off.status && it->second.note == off.note) {
                writeNoteOff(it->first, it->second);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        writeDelta(now_);
        copy(3);
        const std::uint32_t duration = readXmiDuration(p_, end_);
        // Equal due times keep their order of arrival.
        pending_.emplace(now_ + duration, off);
    }

    bool meta() {
        require(remaining() >= 2, "Truncated XMI meta event");
        const std::uint8_t type = p_[1];
        writeDelta(now_);
        if (type == 0x2F) {
            if (!pending_.empty()) {
                closePending();
                out_.push_back(0);
            }
            out_.insert(out_.end(), {0xFF, 0x2F, 0x00});
            return false;
        }
        copy(2);
        require(remaining() >= 1, "Truncated XMI meta length");
        const std::uint8_t length = *p_;
        require(remaining() >= std::size_t{length} + 1, "XMI meta event exceeds EVNT chunk");
        if (type == 0x51) {
            // The rescaling pass divides by the tempo: it must be exactly
            // three bytes and not zero.
            require(length == 3 && (p_[1] | p_[2] | p_[3]) != 0, "Invalid XMI tempo event");
        }
        // The XMI length is one byte; MIDI stores it as a variable-length
        // quantity, which differs from the byte from 128 on.
        ++p_;
        writeVarLength(out_, length);
        copy(length);
        return true;
    }

    // Every pending note-off at once, at the time of the delta just
    // written, each after the one before with a zero delta.
    void closePending() {
        bool first = true;
        for (const auto& [due, off] : pending_) {
            if (!first) out_.push_back(0);
            first = false;
            out_.push_back(static_cast<std::uint8_t>(off.status & 0x8F));
            out_.push_back(off.note);
            out_.push_back(127);
        }
        pending_.clear();
    }

    void sysEx() {
        writeDelta(now_);
        out_.push_back(*p_++);
        const std::uint32_t count = readVarLength(p_, end_);
        require(count <= remaining(), "XMI SysEx event exceeds EVNT chunk");
        writeVarLength(out_, count);
        copy(count);
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::vector<std::uint8_t> out_;
    std::uint64_t now_ = 0;      // XMI clock
    std::uint64_t emitted_ = 0;  // time of the last event written
    std::multimap<std::uint64_t, PendingNoteOff> pending_;
};

// Second pass: rescale every delta from XMI ticks (1/120 s) to MIDI ticks at
// the tempo in force.
std::vector<std::uint8_t> rescaleDeltas(const std::vector<std::uint8_t>& events) {
    std::vector<std::uint8_t> track;
    track.reserve(events.size() + events.size() / 2);
    const std::uint8_t* p = events.data();
    const std::uint8_t* const end = p + events.size();
    std::uint32_t tempo = defaultTempo;
    // Positions are kept on the exact time line and rounded as a running
    // total: rounding each delta alone would pile its errors up whenever an
    // XMI tick is not a whole number of MIDI ticks at the tempo in force.
    double segmentStart = 0;         // exact MIDI tick of the last tempo change
    std::uint64_t segmentTicks = 0;  // XMI ticks since then
    std::uint64_t written = 0;       // MIDI tick of the last event written
    const auto exactPosition = [&] {
        return segmentStart + static_cast<double>(segmentTicks) * midiTicksPerXmiTickAtOneMicrosecond / tempo;
    };
    auto need = [&](std::size_t count, const char* message) {
        require(static_cast<std::size_t>(end - p) >= count, message);
    };
    auto copy = [&](std::size_t count) {
        track.insert(track.end(), p, p + count);
        p += count;
    };
    while (p < end) {
        segmentTicks += readVarLength(p, end);
        const double position = std::floor(exactPosition() + 0.5);
        require(position - static_cast<double>(written) < varLengthLimit, "Converted MIDI delta time is too large");
        const auto tick = static_cast<std::uint64_t>(position);
        writeVarLength(track, static_cast<std::uint32_t>(tick - written));
        written = tick;
        need(1, "Truncated decoded MIDI event");
        const std::uint8_t status = *p;
        if (status >= 0x80 && status <= 0xEF) {
            const std::size_t size = status >= 0xC0 && status <= 0xDF ? 2 : 3;
            need(size, "Truncated decoded MIDI channel event");
            copy(size);
        } else if (status == 0xF0 || status == 0xF7) {
            track.push_back(*p++);
            const std::uint32_t count = readVarLength(p, end);
            writeVarLength(track, count);
            need(count, "SysEx payload exceeds decoded MIDI data");
            copy(count);
        } else if (status == 0xFF) {
            need(2, "Truncated decoded MIDI meta event");
            const std::uint8_t type = p[1];
            if (type == 0x51) {
                need(6, "Truncated MIDI tempo event");
                const std::uint32_t next = (std::uint32_t{p[3]} << 16) | (std::uint32_t{p[4]} << 8) | p[5];
                require(p[2] == 3 && next != 0, "Invalid XMI tempo event");
                copy(6);
                segmentStart = exactPosition();
                segmentTicks = 0;
                tempo = next;
            } else {
                copy(2);
                need(1, "Missing MIDI meta-event length");
                const std::uint32_t length = readVarLength(p, end);
                writeVarLength(track, length);
                need(length, "MIDI meta event exceeds decoded data");
                copy(length);
            }
        } else {
            throw std::runtime_error("Invalid decoded MIDI event");
        }
    }
    return track;
}

}  // namespace

std::uint32_t readVarLength(const std::uint8_t*& cursor, const std::uint8_t* end) {
    return readVarLengthWith(cursor, end, "Truncated MIDI variable-length value", "MIDI variable-length value is too long");
}

std::uint32_t readXmiDuration(const std::uint8_t*& cursor, const std::uint8_t* end) {
    return readVarLengthWith(cursor, end, "Truncated XMI note duration", "XMI note duration is too long");
}

void writeVarLength(std::vector<std::uint8_t>& output, std::uint32_t value) {
    require(value < varLengthLimit, "MIDI variable-length value is too large");
    std::uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) output.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    output.push_back(groups[0]);
}

std::uint32_t readBigEndian32(const std::uint8_t*& cursor, const std::uint8_t* end) {
    require(end - cursor >= 4, "Truncated XMI 32-bit field");
    const std::uint32_t value = (std::uint32_t{cursor[0]} << 24) | (std::uint32_t{cursor[1]} << 16) |
                                (std::uint32_t{cursor[2]} << 8) | cursor[3];
    cursor += 4;
    return value;
}

std::vector<std::uint8_t> convertXmiDataToMidi(std::span<const std::uint8_t> entry) {
    const std::uint8_t* p = entry.data();
    const std::uint8_t* const end = p + entry.size();
    auto remaining = [&] { return static_cast<std::size_t>(end - p); };

    require(entry.size() > 57, "Truncated XMI header");
    p += 50;
    const std::uint32_t timbLength = readBigEndian32(p, end);
    require(timbLength <= remaining(), "XMI TIMB chunk exceeds entry");
    p += timbLength;
    if (remaining() > 3 && std::memcmp(p, "RBRN", 4) == 0) {
        require(remaining() > 9, "Truncated XMI RBRN chunk");
        p += 8;
        const std::size_t branches = std::size_t{p[0]} | (std::size_t{p[1]} << 8);
        p += 2;
        require(branches * 6 <= remaining(), "XMI branch table exceeds entry");
        p += branches * 6;
    }
    require(remaining() > 7, "Missing XMI EVNT chunk");
    p += 4;
    const std::uint32_t evntLength = readBigEndian32(p, end);
    require(evntLength <= remaining(), "XMI EVNT chunk exceeds entry");

    const std::vector<std::uint8_t> events = XmiEventReader(p, p + evntLength).run();
    const std::vector<std::uint8_t> track = rescaleDeltas(events);
    require(track.size() <= std::numeric_limits<std::uint32_t>::max(), "Converted MIDI track is too large");

    std::vector<std::uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) midi.push_back(static_cast<std::uint8_t>(length >> shift));
    midi.insert(midi.end(), track.begin(), track.end());
    return midi;
}

std::vector<std::uint8_t> convertXmiToMidi(const RlEntry& entry) {
    const Result<std::filesystem::path> path = resolveAssetPath("XMI.HVB");
    if (!path.ok()) throw std::runtime_error("Failed to open XMI.HVB");
    std::ifstream in(path.value(), std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("Failed to open XMI.HVB");
    // The index's length is checked against the archive before any buffer
    // is made for it: a damaged index must not ask for gigabytes.
    const std::streamoff size = in.tellg();
    if (size < 0 || entry.offset > static_cast<std::uint64_t>(size) ||
        entry.length > static_cast<std::uint64_t>(size) - entry.offset) {
        throw std::runtime_error("Failed to read complete XMI entry: " + entry.name);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entry.length));
    in.seekg(static_cast<std::streamoff>(entry.offset));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Failed to read complete XMI entry: " + entry.name);
    }
    return convertXmiDataToMidi(bytes);
}

}  // namespace tavrin
