#pragma once
// The game itself on Windows, until its window is closed.

namespace tavrin {

void runEngine();

}  // namespace tavrin
