#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_control.h"
#include "engine/engine_state.h"

namespace tavrin {
namespace {

struct RecordingActions final : MenuActions {
    explicit RecordingActions(const EngineState& state) : engine(state) {}
    const EngineState& engine;  // what the dialogs see of the engine
    std::vector<std::string> calls;
    bool configResult = false;
    bool saveFails = false;
    bool quitAtSave = true;
    bool menuModeInDialog = false;

    void saveConfig() override {
        calls.push_back("save");
        quitAtSave = quitRequested(engine);
        if (saveFails) throw std::runtime_error("Failed to replace configuration file: config.json");
    }
    void stopAllMusic() override { calls.push_back("stop music" + std::string(quitRequested(engine) ? " quitting" : "")); }
    void signalAudioStop() override { calls.push_back("signal audio stop"); }
    void postClose() override { calls.push_back("post close"); }
    void showError(const std::string& title, const std::string& text) override {
        calls.push_back("error " + title + ": " + text);
    }
    void openToolsWindow() override { calls.push_back("tools"); }
    void openQsxEditor() override { calls.push_back("editor"); }
    bool runConfigDialog() override {
        calls.push_back("config dialog");
        return configResult;
    }
    void applyMusicSettings() override { calls.push_back("apply music"); }
    void applyPcmSettings() override { calls.push_back("apply pcm"); }
    void switchRendererBackend() override { calls.push_back("switch renderer"); }
    void runAboutDialog() override { calls.push_back("about"); }
    void openProjectPage() override { calls.push_back("project page"); }
    void showUpdateDialog() override {
        menuModeInDialog = menuModeActive(engine);
        calls.push_back("update dialog");
    }
    void killMenuExitTimer() override { calls.push_back("kill menu timer"); }
};

struct MenuCommands : ::testing::Test {
    EngineState state;
    RecordingActions actions{state};
    void SetUp() override { state.redraw = false; }
};

TEST(MenuLayout, FileToolsHelpWithTheirItemsAndSeparators) {
    const auto& layout = menuBarLayout();
    ASSERT_EQ(layout.size(), 3u);
    std::vector<std::string> flat;
    for (const MenuDefinition& menu : layout) {
        flat.push_back("[" + std::string(menu.title) + "]");
        for (const MenuItem& item : menu.items) {
            flat.push_back(item.id == 0 ? "-" : std::to_string(item.id) + " " + std::string(item.text));
        }
    }
    EXPECT_EQ(flat, (std::vector<std::string>{"[File]", "1 Load", "2 Save", "-", "6 Config...", "-", "3 Exit",
                                              "[Tools]", "4 Asset Browser...", "5 QSX Editor...", "[Help]",
                                              "7 About", "-", "8 GitHub", "-", "9 Check for Updates..."}));
}

TEST_F(MenuCommands, EachIdReachesItsAction) {
    struct Case {
        int id;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2, {}},
        {10, {}},
        {-1, {}},
        {4, {"tools"}},
        {5, {"editor"}},
        {7, {"about"}},
        {8, {"project page"}},
        {9, {"kill menu timer", "update dialog"}},
        {6, {"config dialog"}},
    };
    for (const Case& c : cases) {
        EngineState state;
        state.redraw = false;
        RecordingActions fresh(state);
        setMenuMode(state, true);
        EXPECT_EQ(runMenuCommand(state, c.id, fresh), 0) << c.id;
        EXPECT_EQ(fresh.calls, c.calls) << c.id;
        EXPECT_FALSE(state.window.quitRequested) << c.id;
        EXPECT_FALSE(state.redraw) << c.id;
    }
}

TEST_F(MenuCommands, ExitSavesBeforeQuittingThenStopsAudioAndCloses) {
    runMenuCommand(state, 3, actions);
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"save", "stop music quitting", "signal audio stop", "post close"}));
    EXPECT_FALSE(actions.quitAtSave);
    EXPECT_TRUE(state.window.quitRequested);
}

TEST_F(MenuCommands, ExitShowsAFailedSaveAndStillCloses) {
    actions.saveFails = true;
    runMenuCommand(state, 3, actions);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{
                                 "save", "error Cannot save settings: Failed to replace configuration file: config.json",
                                 "stop music quitting", "signal audio stop", "post close"}));
    EXPECT_TRUE(state.window.quitRequested);
}

TEST_F(MenuCommands, ConfigOkAppliesRedrawsAndSavesAndEndsMenuMode) {
    actions.configResult = true;
    state.window.menuMode = true;
    runMenuCommand(state, 6, actions);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"config dialog", "apply music", "apply pcm", "switch renderer",
                                                        "save"}));
    EXPECT_TRUE(state.redraw);
    EXPECT_FALSE(state.window.menuMode);
}

TEST_F(MenuCommands, ConfigCancelAppliesNothingAndEndsMenuMode) {
    state.window.menuMode = true;
    runMenuCommand(state, 6, actions);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"config dialog"}));
    EXPECT_FALSE(state.window.menuMode);
}

TEST_F(MenuCommands, ConfigOkWithAFailedSaveIsShownAndTheGameGoesOn) {
    actions.configResult = true;
    actions.saveFails = true;
    state.window.menuMode = true;
    EXPECT_NO_THROW(runMenuCommand(state, 6, actions));
    EXPECT_EQ(actions.calls.back(), "error Cannot save settings: Failed to replace configuration file: config.json");
    EXPECT_FALSE(state.window.quitRequested);
    EXPECT_FALSE(state.window.menuMode);
}

TEST_F(MenuCommands, UpdateCheckKeepsMenuModeWhileOpen) {
    runMenuCommand(state, 9, actions);
    EXPECT_TRUE(actions.menuModeInDialog);
    EXPECT_FALSE(state.window.menuMode);
}

}  // namespace
}  // namespace tavrin
