#pragma once
// A simulated MIDI stream for the General MIDI player: it records the
// stream's properties and the blocks it is given, and "plays" a queued block
// (marking it done and setting the done event) as soon as it runs, unless it
// is told to hold them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/midi_stream.h"

namespace tavrin::testing {

struct FakeMidiRecord {
    std::mutex mutex;
    std::vector<std::uint32_t> divisions;
    std::vector<std::uint32_t> tempos;
    std::vector<std::uint32_t> volumes;
    std::vector<std::size_t> blockEvents;  // events of each block queued, in order
    std::vector<std::uint32_t> played;     // the words of the blocks played, in order
    int opens = 0;
    int restarts = 0;
    int stops = 0;
    int resets = 0;
    int prepared = 0;    // blocks prepared and not yet unprepared
    bool running = false;

    std::vector<std::uint32_t> playedWords() {
        std::lock_guard lock(mutex);
        return played;
    }
};

struct FakeMidiSettings {
    bool opens = true;
    bool holdBlocks = false;  // queued blocks are never played
    int failPrepareAt = -1;   // that prepare call (0 the first) fails
    int failQueueAt = -1;
    bool failRestart = false;
};

// Installs itself as the music's MIDI stream opener while it lives (one at a time).
class FakeMidiSystem {
public:
    FakeMidiSystem();
    ~FakeMidiSystem();
    FakeMidiSystem(const FakeMidiSystem&) = delete;
    FakeMidiSystem& operator=(const FakeMidiSystem&) = delete;

    FakeMidiSettings settings;
    std::shared_ptr<FakeMidiRecord> record = std::make_shared<FakeMidiRecord>();

private:
    MidiStreamOpener previous_;
};

}  // namespace tavrin::testing
