#include "dungeon/thread_wake.h"

#include <windows.h>

namespace tavrin {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
    // WaitOnAddress compares the word with `old` under the same lock a wake
    // takes, so a change made before the sleep is never missed.
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &old, sizeof old, INFINITE);
}

void wakeAll(std::atomic<std::uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace tavrin
