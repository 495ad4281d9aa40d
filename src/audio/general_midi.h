#pragma once
// General MIDI playback: the song's track translated into stream events for
// the system's MIDI stream, which plays them on its own; a gated song is
// queued and held until the start gate is released. The stream stays open
// between songs until the music shuts down.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "audio/midi_stream.h"
#include "audio/midi_track.h"
#include "audio/music_song.h"

namespace tavrin {

class AudioEvent;

struct GeneralMidiState {
    std::mutex streamMutex;              // the stream against the volume step
    std::unique_ptr<MidiStream> stream;  // open while set
    std::unique_ptr<AudioEvent> doneEvent;  // auto reset: a block was played
    // The start gate: made by prepareXmi, reset for each request.
    std::unique_ptr<AudioEvent> preparedEvent;  // manual reset
    std::unique_ptr<AudioEvent> gateEvent;      // auto reset
    std::unique_ptr<AudioEvent> startedEvent;   // manual reset
    std::atomic<bool> gated{false};              // a gated song is pending
};
extern GeneralMidiState generalMidi;

// The body of the "legacy-midi" thread in the mode "general".
void gmWorker(const std::string& name, bool transient, bool loop, bool gated);
// Plays the song once through the stream; returns when it has played, was
// stopped or failed.
void midiStreamPlay(const MusicSong& song, bool transient, bool gated);
// Clears the pending gate and sets the prepared and started events.
void signalGmStartFailed();
// Whether the stream is open, and its stop with all notes off; main thread.
bool generalMidiStreamOpen();
void stopGeneralMidiStream();
// Stops, resets and closes the stream.
void closeGeneralMidiStream();

// The tempo of a tempo event at tick 0 of the track, else 500000.
std::uint32_t initialMidiTempo(std::span<const std::uint8_t> song, const MidiTrackInfo& track);
// The track as stream events: a tempo event with the initial tempo, then the
// channel messages and tempo changes, each with the deltas of the events
// left out before it; note-on velocities raised by a tenth.
std::vector<std::uint32_t> buildMidiStreamEvents(std::span<const std::uint8_t> song, const MidiTrackInfo& track,
                                                 std::uint32_t initialTempo);

}  // namespace tavrin
