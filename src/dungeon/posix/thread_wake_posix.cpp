#include "dungeon/thread_wake.h"

#if defined(__linux__)
#include <climits>
#include <cstdint>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tavrin {

#if defined(__linux__)

// The futex itself rather than std::atomic's wait: GCC 12's notify skips the
// wake when its count of sleepers reads zero, and on x86 that read can pass
// the caller's release store to the word, so a thread that has just counted
// itself in and seen the old value sleeps through its wake-up (a render pool
// hung this way after about a million dispatches). A futex wake is
// unconditional and the kernel compares the word under its own lock.
//
// A short spin first: the workers of a strip run end within microseconds of
// each other, and a thread still spinning needs no system call to go on.
void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
    for (int i = 0; i < 16; ++i) {
        if (word.load(std::memory_order_acquire) != old) return;
        if (i < 12) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            sched_yield();
        }
    }
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
}

void wakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

#else

// Elsewhere the standard wait, with a full fence before the wake so that the
// store to the word is seen before the library looks for sleepers.
void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) { word.wait(old, std::memory_order_acquire); }

void wakeAll(std::atomic<std::uint32_t>& word) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    word.notify_all();
}

#endif

}  // namespace tavrin
