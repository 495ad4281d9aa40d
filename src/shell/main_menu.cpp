#include "shell/main_menu.h"

#include <exception>

#include "engine/engine_control.h"

namespace tavrin {
namespace {

// A configuration that cannot be written is shown and the game goes on: the
// settings already applied stay in force, and Exit still closes.
void saveOrReport(MenuActions& actions) {
    try {
        actions.saveConfig();
    } catch (const std::exception& error) {
        actions.showError(std::string(saveFailedTitle), error.what());
    }
}

}  // namespace

const std::vector<MenuDefinition>& menuBarLayout() {
    static const std::vector<MenuDefinition> layout = {
        {"File", {{1, "Load"}, {2, "Save"}, {0, {}}, {6, "Config..."}, {0, {}}, {3, "Exit"}}},
        {"Tools", {{4, "Asset Browser..."}, {5, "QSX Editor..."}}},
        {"Help", {{7, "About"}, {0, {}}, {8, "GitHub"}, {0, {}}, {9, "Check for Updates..."}}},
    };
    return layout;
}

long runMenuCommand(EngineState& state, int id, MenuActions& actions) {
    switch (static_cast<MenuCommand>(id)) {
        case MenuCommand::Load:
        case MenuCommand::Save:
            // No action is attached to these two yet.
            break;
        case MenuCommand::Exit:
            saveOrReport(actions);
            requestQuit(state);
            actions.stopAllMusic();
            actions.signalAudioStop();
            actions.postClose();
            break;
        case MenuCommand::AssetBrowser:
            actions.openToolsWindow();
            break;
        case MenuCommand::QsxEditor:
            actions.openQsxEditor();
            break;
        case MenuCommand::Config: {
            // Menu mode ends with the dialog whatever happens inside it.
            struct EndMenuMode {
                EngineState& state;
                ~EndMenuMode() { setMenuMode(state, false); }
            } endMenuMode{state};
            if (actions.runConfigDialog()) {
                actions.applyMusicSettings();
                actions.applyPcmSettings();
                actions.switchRendererBackend();
                requestRedraw(state);
                saveOrReport(actions);
            }
            break;
        }
        case MenuCommand::About:
            actions.runAboutDialog();
            break;
        case MenuCommand::ProjectPage:
            actions.openProjectPage();
            break;
        case MenuCommand::CheckForUpdates: {
            setMenuMode(state, true);
            struct EndMenuMode {
                EngineState& state;
                ~EndMenuMode() { setMenuMode(state, false); }
            } endMenuMode{state};
            actions.killMenuExitTimer();
            actions.showUpdateDialog();
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace tavrin
