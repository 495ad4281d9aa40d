#pragma once
// What one script run hands to the engine: the queued videos, the commands in
// execution order and whether the script ended. A run never touches the
// screen or the sound itself.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tavrin {

// Video flag bits carried by a queued video.
inline constexpr std::uint16_t qsxVideoTransition = 0x0002;
inline constexpr std::uint16_t qsxVideoTransitionVariant = 0x0004;
inline constexpr std::uint16_t qsxVideoFlag5 = 0x0020;
inline constexpr std::uint16_t qsxVideoFlag6 = 0x0040;
inline constexpr std::uint16_t qsxVideoFlag7 = 0x0080;
inline constexpr std::uint16_t qsxVideoFirstFrame = 0x0100;
inline constexpr std::uint16_t qsxVideoFadeIn = 0x0200;

struct QsxVideoCommand {
    std::uint16_t reference = 0;  // archive index in bits 10-15, entry in bits 0-9
    std::uint16_t flags = 0;
    std::uint8_t rateOverride = 0;  // 0 = the video's own rate
    friend bool operator==(const QsxVideoCommand&, const QsxVideoCommand&) = default;
};

struct CopyBgToFgCommand {
    friend bool operator==(const CopyBgToFgCommand&, const CopyBgToFgCommand&) = default;
};

struct CopyRectToBgCommand {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
    friend bool operator==(const CopyRectToBgCommand&, const CopyRectToBgCommand&) = default;
};

struct PrintStringCommand {
    std::string text;  // at most 14 characters
    friend bool operator==(const PrintStringCommand&, const PrintStringCommand&) = default;
};

struct SleepCommand {
    std::uint16_t ticks = 0;
    friend bool operator==(const SleepCommand&, const SleepCommand&) = default;
};

struct PlaySongCommand {
    std::uint16_t song = 0;
    friend bool operator==(const PlaySongCommand&, const PlaySongCommand&) = default;
};

struct SetBackgroundSongCommand {
    std::uint16_t song = 0;
    friend bool operator==(const SetBackgroundSongCommand&, const SetBackgroundSongCommand&) = default;
};

struct PlayCdCommand {
    std::uint8_t selection = 0;
    friend bool operator==(const PlayCdCommand&, const PlayCdCommand&) = default;
};

struct PaletteMergeOnceCommand {
    friend bool operator==(const PaletteMergeOnceCommand&, const PaletteMergeOnceCommand&) = default;
};

struct PalFadeOutCommand {
    friend bool operator==(const PalFadeOutCommand&, const PalFadeOutCommand&) = default;
};

// The ten command kinds; the engine dispatches on this index order.
using QsxCommand = std::variant<QsxVideoCommand, CopyBgToFgCommand, CopyRectToBgCommand, PrintStringCommand,
                                SleepCommand, PlaySongCommand, SetBackgroundSongCommand, PlayCdCommand,
                                PaletteMergeOnceCommand, PalFadeOutCommand>;

struct QsxTransition {
    std::vector<QsxVideoCommand> videos;  // in queueing order
    std::vector<QsxCommand> commands;     // in execution order; every video appears here too
    bool ended = false;                   // the run executed ENDSCRIPT
};

}  // namespace tavrin
