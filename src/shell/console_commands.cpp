#include "shell/console_commands.h"

#include <exception>
#include <vector>

#include "audio/pcm_player.h"
#include "core/asset_root.h"
#include "core/log.h"
#include "core/rl_index.h"
#include "engine/engine_control.h"
#include "engine/engine_instance.h"
#include "engine/engine_snapshot.h"
#include "engine/frame_pacing.h"
#include "engine/game_input.h"
#include "engine/vdx_playback.h"
#include "shell/console_state.h"
#include "shell/console_text.h"
#include "video/vdx_archive.h"

namespace tavrin {
namespace {

const char* const helpLines[] = {
    "+------------------------------------------------------------+",
    "|              TAVRIN DEBUG CONSOLE HELP                    |",
    "+------------------------------------------------------------+",
    "  HELP",
    "      Show this command reference. Command names ignore case.",
    "",
    "  LIST <archive>",
    "      List VDX resources in an RL/HVB archive.",
    "      Example: LIST FH",
    "",
    "  PLAY <archive>/<vdx>",
    "      Preview one VDX and restore the current game state.",
    "      The .VDX suffix is optional.",
    "      Example: PLAY INTRO/rolmid",
    "",
    "  SOLVE",
    "      Run the active puzzle success sequence (console only).",
    "",
    "  CONSOLE KEYS",
    "      ~          open/close console",
    "      Up/Down    command history",
    "      PgUp/PgDn  scroll output",
    "      Home/End   oldest/newest output",
    "+------------------------------------------------------------+",
};

ConsoleServices buildServices() {
    ConsoleServices services;
    services.loadVideo = [](std::string_view archive, std::string_view name) {
        return loadVdxFromArchive(archive, name);
    };
    services.playToEnd = [](const std::string& label, VdxVideo& video) { playVdxToEnd(engineState, label, &video); };
    services.solvePuzzle = [] { solvePuzzle(engineState); };
    services.presentFrame = [](bool force) { presentFrame(engineState, force); };
    services.enginePcmPlaying = [] { return pcmPlayer.playing.load(); };
    return services;
}

bool endsWithVdx(std::string_view name) {
    return name.size() >= 4 && toUpperAscii(name.substr(name.size() - 4)) == ".VDX";
}

void runSolve() {
    ConsoleState& state = consoleState();
    state.busy = true;
    state.open = false;
    showConsole(false);
    try {
        consoleServices().solvePuzzle();
    } catch (const std::exception& error) {
        logFormatted("CONSOLE", "solve playback failed: {}", error.what());
    } catch (...) {
        appendLog("CONSOLE", "solve playback failed: unknown error");
    }
    state.busy = false;
}

}  // namespace

ConsoleServices& consoleServices() {
    static ConsoleServices services = buildServices();
    return services;
}

void resetConsoleServices() { consoleServices() = buildServices(); }

void executeConsoleCommand(const std::string& rawLine) {
    const std::string line = trimWhitespace(rawLine);
    if (line.empty()) return;
    logFormatted("INPUT", "] {}", line);
    const std::size_t separator = line.find_first_of(" \t");
    const std::string word = toUpperAscii(line.substr(0, separator));
    const std::string argument =
        separator == std::string::npos ? std::string() : trimWhitespace(std::string_view(line).substr(separator + 1));
    if (word == "HELP") {
        consoleHelp();
    } else if (word == "LIST") {
        consoleList(argument);
    } else if (word == "SOLVE") {
        if (argument.empty()) {
            runSolve();
        } else {
            appendLog("CONSOLE", "usage: SOLVE");
        }
    } else if (word == "PLAY") {
        consolePlay(argument);
    } else {
        logFormatted("CONSOLE", "unknown command '{}'; type HELP for commands", line);
    }
}

void consoleHelp() {
    for (const char* text : helpLines) appendLog("CONSOLE", text);
}

void consoleList(const std::string& argument) {
    const std::string archive = toUpperAscii(trimWhitespace(argument));
    if (!isValidArchiveName(archive)) {
        appendLog("CONSOLE", "usage: list <RL/HVB archive>, for example: list FH");
        return;
    }
    Result<std::filesystem::path> path = resolveAssetPath(archive + ".RL");
    if (!path) {
        logFormatted("CONSOLE", "list {} failed: {}", archive, path.error());
        return;
    }
    Result<std::vector<RlEntry>> entries = readRlIndex(*path, true);
    if (!entries) {
        logFormatted("CONSOLE", "list {} failed: {}", archive, entries.error());
        return;
    }
    std::vector<std::string> names;
    for (const RlEntry& entry : *entries) {
        if (endsWithVdx(entry.name)) names.push_back(entry.name);
    }
    logFormatted("CONSOLE", "{} contains {} VDX resource(s):", archive, names.size());
    for (const std::string& name : names) appendLog("VDX", name);
}

void consolePlay(const std::string& argument) {
    ConsoleServices& services = consoleServices();
    if (services.enginePcmPlaying()) {
        appendLog("CONSOLE",
                  "play refused while engine PCM is active; wait for it to finish so the saved state remains exact");
        return;
    }
    std::string text = trimWhitespace(argument);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) {
        appendLog("CONSOLE", "usage: play <archive>/<VDX>, for example: play FH/f_1bc");
        return;
    }
    const std::string archive = toUpperAscii(text.substr(0, slash));
    std::string name = text.substr(slash + 1);
    if (name.size() > 4 && endsWithVdx(name)) name.resize(name.size() - 4);
    if (!isValidArchiveName(archive) || !isValidArchiveName(name)) {
        appendLog("CONSOLE", "play accepts one archive and one VDX name only");
        return;
    }
    logFormatted("CONSOLE", "saving engine state; loading {}/{}", archive, name);
    Result<VdxVideo> video = services.loadVideo(archive, name);
    if (!video) {
        logFormatted("CONSOLE", "play {}/{} failed: {}", archive, name, video.error());
        return;
    }

    ConsoleState& state = consoleState();
    const EngineSnapshot snapshot = captureEngineSnapshot(engineState, engineNow());
    state.busy = true;
    showConsole(false);
    setViewAsideForConsole(engineState);
    try {
        logFormatted("ENGINE", "console VDX playback begin: {}/{}", archive, name);
        services.playToEnd(archive + "/" + name + ".VDX", *video);
        logFormatted("ENGINE", "console VDX playback complete: {}/{}", archive, name);
    } catch (const std::exception& error) {
        logFormatted("CONSOLE", "play {}/{} failed during decode: {}", archive, name, error.what());
    } catch (...) {
        logFormatted("CONSOLE", "play {}/{} failed during decode: unknown error", archive, name);
    }
    restoreEngineSnapshot(engineState, snapshot, engineNow());
    services.presentFrame(true);
    state.busy = false;
    state.open = true;
    state.scrollOffset = 0;
    showConsole(true);
}

}  // namespace tavrin
