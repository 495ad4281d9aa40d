#pragma once
// Copies of one SoundFont made, played and closed on several threads at
// once: a native test, and a program of its own under ThreadSanitizer
// (tests/tsan).

#include <atomic>
#include <thread>
#include <vector>

#include "audio/soundfont/soundfont.h"

namespace tavrin {

// Each of `threads` threads makes `rounds` copies of `original`, plays a note
// on each for a block and closes it. Returns the copies that sounded.
inline int soundFontCopyThreads(const SoundFont& original, int threads, int rounds) {
    std::atomic<int> sounded{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            std::vector<float> out(2 * 64);
            for (int i = 0; i < rounds; ++i) {
                SoundFont copy = original.copy();
                copy.setOutput(SoundFont::OutputMode::stereoInterleaved, 44100, 0);
                copy.channelSetPresetNumber(0, 0, false);
                copy.channelNoteOn(0, 60 + t, 1.0f);
                copy.renderFloat(out.data(), 64, false);
                float energy = 0;
                for (float s : out) energy += s * s;
                if (energy > 0) ++sounded;
            }
        });
    }
    go = true;
    for (std::thread& w : workers) w.join();
    return sounded.load();
}

}  // namespace tavrin
