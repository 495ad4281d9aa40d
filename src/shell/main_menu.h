#pragma once
// The main window's menu bar: its items and what each command does. The
// window layer builds the bar from menuBarLayout and runs the dialogs; the
// decisions and their order live here.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct EngineState;

enum class MenuCommand : int {
    Load = 1,
    Save = 2,
    Exit = 3,
    AssetBrowser = 4,
    QsxEditor = 5,
    Config = 6,
    About = 7,
    ProjectPage = 8,
    CheckForUpdates = 9,
};

struct MenuItem {
    int id = 0;  // 0: a separator
    std::string_view text;
};

struct MenuDefinition {
    std::string_view title;
    std::vector<MenuItem> items;
};

// File, Tools and Help, in that order.
const std::vector<MenuDefinition>& menuBarLayout();

// What the commands reach outside the shell. The window layer implements it
// over the dialogs, the audio and the updater; tests record the calls.
class MenuActions {
public:
    virtual ~MenuActions() = default;
    // Writes config.json; throws a runtime error with the text to show.
    virtual void saveConfig() = 0;
    virtual void stopAllMusic() = 0;
    virtual void signalAudioStop() = 0;
    virtual void postClose() = 0;
    virtual void showError(const std::string& title, const std::string& text) = 0;
    virtual void openToolsWindow() = 0;
    virtual void openQsxEditor() = 0;
    // True when the dialog ended with OK.
    virtual bool runConfigDialog() = 0;
    virtual void applyMusicSettings() = 0;
    virtual void applyPcmSettings() = 0;
    virtual void switchRendererBackend() = 0;
    virtual void runAboutDialog() = 0;
    virtual void openProjectPage() = 0;
    virtual void showUpdateDialog() = 0;
    // Stops the pending 50 ms timer that would end menu mode.
    virtual void killMenuExitTimer() = 0;
};

// The title of the box that reports a configuration that could not be saved.
inline constexpr std::string_view saveFailedTitle = "Cannot save settings";

// Runs the command with this id on the engine state; ids outside 1..9 do
// nothing. Always 0.
long runMenuCommand(EngineState& state, int id, MenuActions& actions);

}  // namespace tavrin
