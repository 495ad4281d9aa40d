#pragma once
// The console's commands HELP, LIST, PLAY and SOLVE. Every outcome is a log
// line. UI thread.

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/engine_state.h"
#include "video/vdx.h"

namespace tavrin {

// What the commands call in the engine, the video loader and the audio
// state. Each starts as the build's own function; tests put stand-ins here.
struct ConsoleServices {
    std::function<Result<VdxVideo>(std::string_view archive, std::string_view name)> loadVideo;
    // Decodes when needed and plays the video modally to its end.
    std::function<void(const std::string& label, VdxVideo& video)> playToEnd;
    // The engine's SOLVE; logs its own replies and may throw from playback.
    std::function<void()> solvePuzzle;
    std::function<void(bool force)> presentFrame;
    std::function<bool()> enginePcmPlaying;
};
ConsoleServices& consoleServices();
// Puts every service back to the build's own.
void resetConsoleServices();

void executeConsoleCommand(const std::string& line);
void consoleHelp();
void consoleList(const std::string& argument);
void consolePlay(const std::string& argument);

}  // namespace tavrin
