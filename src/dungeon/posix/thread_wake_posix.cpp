#include "dungeon/thread_wake.h"

namespace tavrin {

void sleepWhile(const std::atomic<std::uint32_t>& word, std::uint32_t old) { word.wait(old, std::memory_order_acquire); }

void wakeAll(std::atomic<std::uint32_t>& word) { word.notify_all(); }

}  // namespace tavrin
