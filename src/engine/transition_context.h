#pragma once
// What the commands of one script transition share while it is carried out:
// the videos the new game decoded ahead, and where the transition stands.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/vdx.h"

namespace tavrin {

// One video decoded ahead by the new game's predecode task: the video, or
// the reason there is none.
struct PreparedQsxVideo {
    std::unique_ptr<VdxVideo> video;
    std::string error;
};

using PredecodeFuture = std::future<std::vector<PreparedQsxVideo>>;

struct ApplyContext {
    bool enteredDungeon = false;  // the grate exit of this transition entered the dungeon
    PredecodeFuture* predecodeFuture = nullptr;
    std::optional<std::vector<PreparedQsxVideo>> preparedVideos;
    bool predecodeFailed = false;
    std::uint64_t nextPreparedIndex = 0;
    // A video failed or had no frames here: the screen no longer is what
    // the predecode assumed, so its later pictures would differ.
    bool preparedStale = false;
    bool startPreparedMusic = false;  // the boot transition's prepared song
    bool preparedMusicStarted = false;
};

}  // namespace tavrin
