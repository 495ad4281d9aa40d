#pragma once
// Carrying out what one script run yields: its commands in order, each by the
// handler of its kind, then the quit message (the script ended) or a settled
// screen. Main thread only.

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "script/qsx_results.h"
#include "video/vdx.h"

namespace tavrin {

// One video decoded ahead by the new game's predecode task: the video, or
// the reason there is none.
struct PreparedQsxVideo {
    std::unique_ptr<VdxVideo> video;
    std::string error;
};

using PredecodeFuture = std::future<std::vector<PreparedQsxVideo>>;

// What the commands of one transition share.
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

void applyQsxTransition(const QsxTransition& transition, bool startPreparedMusic, PredecodeFuture* predecodeFuture);
void applyCommand(ApplyContext& context, const QsxCommand& command);

// The index picture through the palette into `rgb` (resized to fit).
void convertScreenToRgb(std::span<const std::uint8_t> indices, const std::array<std::uint8_t, 768>& palette,
                        std::vector<std::uint8_t>& rgb);

// The handlers of the simple kinds.
void copyScreenToBackground();
void copyBackgroundRect(const CopyRectToBgCommand& command);
void sleepTicks(std::uint16_t ticks);
void playSongCommand(const ApplyContext& context, const PlaySongCommand& command);
void setBackgroundSong(const SetBackgroundSongCommand& command);
void armPaletteMerge();
void fadeOutAndClear();

}  // namespace tavrin
