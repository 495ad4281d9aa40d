#pragma once
// The game's animated pointers as Windows cursors: built from ROB.HVB at
// engine start, rebuilt at the presentation scale when the window is resized,
// animated from the view machine and the window's cursor timer. Main thread
// only.

#include <windows.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/win32/unique_win_handle.h"
#include "video/cursors.h"

namespace tavrin {

struct GameCursor {
    CursorImage image;
    std::vector<UniqueIcon> handles;  // one per frame at the current scale; empty after a failed rebuild
    std::vector<std::vector<std::uint8_t>> rgbaFrames;  // RGBA at the archive's size
    std::uint8_t currentFrame = 0;
};

extern std::array<GameCursor, cursorKindCount> gameCursors;
extern bool cursorsReady;
extern std::uint64_t lastCursorTick;

// Reads the cursor archive (the name is looked up in the data root) and
// builds every kind at `scale`. Returns true at once when the cursors are
// ready; false after printing one line on standard error.
bool initCursors(const std::string& path, float scale);
void destroyCursors();
void rescaleCursors(float scale);
void advanceCursorAnimation();
// The pointer to show over the client area: the current kind's frame, the
// blank pointer while the engine hides the game pointer (`pointerHidden`), or
// the system arrow when there are no game cursors.
HCURSOR currentCursorHandle(bool pointerHidden);

// A cursor of the RGBA pixels with its hot spot in the middle; empty when it
// cannot be made.
UniqueIcon createCursorHandle(std::span<const std::uint8_t> rgba, int width, int height);
// The 1 x 1 see-through pointer, made once and kept until destroyCursors.
HCURSOR blankCursorHandle();

}  // namespace tavrin
