#pragma once
// The system's MIDI stream (a WinMM stream on the MIDI mapper on Windows):
// blocks of stream events, three 32-bit words each (delta ticks, stream 0,
// event word), queued in order and played by the system on its own timing;
// the done event is set each time a queued block has been played.

#include <cstdint>
#include <memory>
#include <span>

namespace tavrin {

class AudioEvent;

// The system takes at most 64 KiB in one block: 5461 events.
inline constexpr std::uint32_t midiStreamBlockBytes = 65536;
inline constexpr std::uint32_t midiStreamBlockEvents = midiStreamBlockBytes / 12;
// Blocks queued at once: one plays while the others wait their turn, and
// each one played is refilled with the next part of the song.
inline constexpr int midiStreamSlots = 3;

// Event words.
inline constexpr std::uint32_t midiEventShort = 0x00u << 24;
inline constexpr std::uint32_t midiEventTempo = 0x01u << 24;
inline constexpr std::uint32_t midiEventNop = 0x02u << 24;

class MidiStream {
public:
    virtual ~MidiStream() = default;
    virtual bool setTimeDivision(std::uint32_t ticksPerQuarter) = 0;
    virtual bool setTempo(std::uint32_t microsecondsPerQuarter) = 0;
    // Both channels' volume: left in the low word, right in the high one.
    virtual void setVolume(std::uint32_t volume) = 0;
    // The words must stay valid until the slot is unprepared.
    virtual bool prepareBlock(int slot, std::span<const std::uint32_t> words) = 0;
    virtual bool queueBlock(int slot) = 0;
    // Whether the slot's queued block has been played.
    virtual bool blockDone(int slot) = 0;
    virtual void unprepareBlock(int slot) = 0;
    virtual bool restart() = 0;
    virtual void stop() = 0;
    // All notes off.
    virtual void resetOutput() = 0;
};

// Opens the system's stream with `doneEvent` as its callback event; null when
// there is no MIDI device. Defined by the platform layer.
std::unique_ptr<MidiStream> openSystemMidiStream(AudioEvent* doneEvent);
using MidiStreamOpener = std::unique_ptr<MidiStream> (*)(AudioEvent* doneEvent);
// The opener in use; tests install their own.
extern MidiStreamOpener midiStreamOpener;

}  // namespace tavrin
