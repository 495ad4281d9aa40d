#pragma once
// A thread sleeping on a 32-bit word until another thread changes it and wakes
// it: the render pool's workers wait for their tickets here, and the
// dispatching thread for the last worker to finish.
//
// Natively this is std::atomic's own wait (a futex on Linux). The Windows
// build uses WaitOnAddress instead: its standard library's atomic wait checks
// the word outside the lock it sleeps under and shares one sleeping place
// among many words, so a wake-up can be lost there and a worker sleep forever.

#include <atomic>
#include <cstdint>

namespace tavrin {

// Returns once `word` no longer holds `old`, or earlier: callers check the
// word again.
void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old);

// Wakes every thread sleeping on `word`; call it after changing the word.
void wakeAll(std::atomic<std::uint32_t>& word);

}  // namespace tavrin
