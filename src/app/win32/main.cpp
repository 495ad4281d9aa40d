// Program entry: reads the command line as UTF-8, gives the updater the first
// claim, answers help, loads the configuration and takes one of three roads.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <io.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/config.h"
#include "core/fatal_report.h"
#include "core/unreadable_config.h"
#include "core/win32/wide_text.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/ghost_chase.h"
#include "dungeon/win32/dungeon_platform_win32.h"
#include "engine/engine_instance.h"
#include "engine/engine_run.h"
#include "engine/engine_state.h"
#include "engine/win32/engine_run_win32.h"
#include "engine/win32/main_window.h"
#include "engine/win32/window_operations.h"
#include "shell/console_input.h"
#include "shell/win32/console_overlay.h"
#include "shell/win32/launcher.h"
#include "shell/win32/main_menu_win32.h"
#include "shell/win32/shell_hooks.h"
#include "tools/assets/command_line_tools.h"
#include "tools/assets/win32/tools_window.h"
#include "tools/script/win32/qsx_editor.h"
#include "update/restart_ack.h"
#include "update/win32/update_dialog.h"
#include "update/win32/update_win32.h"

namespace tavrin {
namespace {

std::vector<std::string> readCommandLine() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        if (length <= 0) continue;
        std::string text(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), length, nullptr, nullptr);
        text.pop_back();
        args.push_back(std::move(text));
    }
    LocalFree(argv);
    return args;
}

// A stream that goes to a disk file or a pipe: what is written there is kept.
bool streamIsFileOrPipe(FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const DWORD type = handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

void detachStreamToNul(FILE* stream) {
    if (_fileno(stream) < 0 || streamIsFileOrPipe(stream)) return;
    if (std::freopen("NUL", "w", stream) == nullptr) {
        throw std::runtime_error("Failed to prepare output for detached game launch");
    }
}

// What main knows of the run when an error ends it.
struct RunRoad {
    bool detached = false;
    bool plainStart = false;
};

void reportFatal(const RunRoad& road, const std::string& text) {
    DWORD consoleProcesses[2];
    const FatalReportWays ways = chooseFatalReport({
        .detached = road.detached,
        .plainStart = road.plainStart,
        .consoleProcesses = road.detached ? 0 : GetConsoleProcessList(consoleProcesses, 2),
        .errorStreamKept = streamIsFileOrPipe(stderr),
    });
    if (ways.errorLine) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: %s\n", text.c_str());
        std::fflush(stderr);
    }
    if (ways.messageBox) MessageBoxW(nullptr, widen(text).c_str(), L"Fatal Error", MB_OK | MB_ICONERROR);
}

void connectSubsystems() {
    installDungeonPlatform();
    connectDungeon(engineState);
    // The ghost chase freezes while the debug console is open.
    ghostChaseServices.isConsoleOpen = isConsoleOpen;
    setUpdaterAcknowledgementHook(finishUpdatedStartup);

    shellHooks.acknowledgeUpdatedStartup = finishUpdatedStartup;
    shellHooks.openProjectPage = openProjectPage;
    shellHooks.showUpdateDialog = showUpdateDialog;
    shellHooks.openToolsWindow = openToolsWindow;
    shellHooks.openQsxEditor = openQsxEditor;

    windowOperations = WindowOperations{
        .initMenu = initMenu,
        .menuCommand = handleMenuCommand,
        .createConsoleOverlay = createConsoleOverlay,
        .fitConsoleOverlay = tavrin::fitConsoleOverlay,
        .destroyConsoleOverlay = destroyConsoleOverlay,
        .isConsoleOpen = isConsoleOpen,
        .toggleConsole = toggleConsole,
        .consoleKeyDown = consoleKeyDown,
        .consoleChar = consoleChar,
        .consoleMouseWheel = consoleMouseWheel,
        .destroyToolsWindow = destroyToolsWindow,
        .destroyQsxEditor = destroyQsxEditor,
        .toolsPreTranslate = toolsPreTranslate,
    };
}

int run(RunRoad& road) {
    std::vector<std::string> args = readCommandLine();
    if (auto code = handleUpdateArgs(args)) return *code;
    connectSubsystems();
    if (args.empty()) throw std::runtime_error("Cannot read command line");
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isHelpOption(args[i])) {
            printUsage();
            return 0;
        }
    }

    road.plainStart = args.size() == 1;
    const std::optional<std::string> configWarning = loadConfig("config.json");
    if (configWarning) reportConfigWarning(*configWarning);

    if (args.size() == 1) {
        // A player who double-clicked may never read the console: the launcher
        // shows the warning too.
        if (runLauncher(configWarning.value_or(std::string()))) runEngine("config.json");
        return 0;
    }
    if (args[1] == "!") {
        if (args.size() > 2) throw std::runtime_error("! takes no arguments");
        road.detached = true;
        std::fflush(stdout);
        std::fflush(stderr);
        detachStreamToNul(stdout);
        detachStreamToNul(stderr);
        if (!FreeConsole()) throw std::runtime_error("Failed to detach from the console");
        runEngine("config.json");
        return 0;
    }
    registerCommandLineTools();
    return runCommandLineTool(std::move(args));
}

}  // namespace
}  // namespace tavrin

int main() {
    tavrin::RunRoad road;
    try {
        return tavrin::run(road);
    } catch (const std::exception& error) {
        tavrin::reportFatal(road, error.what());
    } catch (...) {
        tavrin::reportFatal(road, "Unknown fatal error");
    }
    return 1;
}
