#pragma once
// The dungeon view's Windows seams: the system cursor, the error box, the
// cursor position against the main window and the window-size handling.

namespace tavrin {

// Fills dungeonPlatform. Called once at start-up.
void installDungeonPlatform();

}  // namespace tavrin
