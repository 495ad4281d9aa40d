#pragma once
// GENMIDI banks for the OPL player's tests, and the reference song whose
// rendering the native and the Windows tests both check.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/opl/genmidi_bank.h"

namespace tavrin::testing {

// A voice that sounds a pure sine on its carrier at full level (output level
// 0, attack rate 15, no decay, sustain at full, release rate 4); the
// modulator is silent and the connection is frequency modulation.
GenmidiVoice sineVoice();

// A bank whose 175 instruments all play the sine voice (both voices), with
// the first voice's carrier at the given output level, and no flags.
std::shared_ptr<GenmidiBank> sineBank(std::uint8_t carrierLevel = 0);

// A small song in format 1 (two tracks, three tempos, six channels, bends,
// pan, sustain, percussion) of about 2.4 s.
std::vector<std::uint8_t> oplReferenceSong();

// Checksum (testing::checksum) of oplReferenceSong rendered by OplMidiPlayer
// at 44,100 Hz on two chips with the embedded bank, in 1,000-sample calls
// until play returns 0. The native and the Windows build must both give it.
constexpr std::uint64_t oplReferenceChecksum = 10569214290458501166ull;
constexpr std::size_t oplReferenceSamples = 211680;

}  // namespace tavrin::testing
