#pragma once
// Music for the synthesizers' benchmarks and level checks.

#include <cstdint>
#include <vector>

namespace tavrin::testing {

// The 16-voice piece: eight General MIDI channels (piano, nylon guitar,
// acoustic bass, violin, strings, trumpet, flute, organ) each holding two
// notes of a chord, four chords of two seconds, velocity 100 and volume 100;
// 8 s, format 0, 480 ticks a quarter at 120 beats a minute.
std::vector<std::uint8_t> sixteenVoicePiece();

}  // namespace tavrin::testing
