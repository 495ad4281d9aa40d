#pragma once
// A converted song: a Standard MIDI File in memory, shared (never copied) by
// the cache, a request and the player that plays it.

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin {

using MusicSong = std::shared_ptr<const std::vector<std::uint8_t>>;

}  // namespace tavrin
