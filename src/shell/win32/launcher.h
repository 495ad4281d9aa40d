#pragma once
// The launcher window of a plain start.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavrin {

inline constexpr char launcherClassName[] = "tavrinLauncherClass";

// Shows the launcher and runs its message loop; true when PLAY saved the
// settings (the engine starts then), false when the user left or the window
// could not be made. A configWarning that is not empty (why config.json could
// not be read) is shown in a box over the launcher once it is up.
bool runLauncher(std::string_view configWarning);

// The RT_RCDATA resource with this id of the program itself; false when it
// cannot be found or loaded.
bool loadRcdataResource(int id, std::vector<std::uint8_t>& bytes);
// libpng's simplified reader: packed RGB rows; false when the bytes are no PNG.
bool decodePngRgb(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace tavrin
