#pragma once
// The game itself on Windows, until its window is closed.

#include <string>

namespace tavrin {

// configFileName: the configuration file the run saves on its way out
// ("config.json" beside the executable).
void runEngine(const std::string& configFileName);

}  // namespace tavrin
