#include "shell/config_dialog_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/config.h"

namespace tavrin {
namespace {

struct FakeView final : ConfigDialogView {
    std::map<int, std::optional<int>> ints = {{idcMidiBank, 0}, {idcMidiVolume, 100}, {idcPcmVolume, 100}};
    std::map<int, int> selections = {{idcMidiMode, 0}, {idcRenderer, 0}};
    std::map<int, bool> checks = {{idcFullscreen, false}, {idcMidiEnabled, true}, {idcPcmEnabled, true}};
    std::vector<std::string> warnings;

    std::optional<int> readInt(int id) override { return ints[id]; }
    int selection(int id) override { return selections[id]; }
    bool checked(int id) override { return checks[id]; }
    void warn(const std::string& text, int focus) override {
        warnings.push_back(text + " @" + std::to_string(focus));
    }
};

struct FakeApplier final : ConfigApplier {
    std::vector<std::string> calls;
    void applyMusicSettings() override { calls.push_back("music " + appConfig["midiMode"].get<std::string>()); }
    void applyPcmSettings() override { calls.push_back("pcm"); }
    void switchRendererBackend() override { calls.push_back("renderer " + appConfig["renderer"].get<std::string>()); }
    void toggleFullscreen() override {
        const bool now = appConfig.value("fullscreen", false);
        appConfig["fullscreen"] = !now;
        calls.push_back(std::string("toggle to ") + (now ? "windowed" : "fullscreen"));
    }
};

struct ConfigDialog : ::testing::Test {
    FakeView view;
    FakeApplier applier;
    void SetUp() override {
        appConfig = nlohmann::json::object();
        appConfig["midiMode"] = "opl3";
        appConfig["renderer"] = "Vulkan";
    }
    void TearDown() override { appConfig = nlohmann::json(); }
};

TEST_F(ConfigDialog, ShownValuesAreClampedAndMapped) {
    appConfig = {{"midiBank", 5000}, {"midiVolume", -3}, {"pcmVolume", 250},       {"midiMode", "wavetable"},
                 {"renderer", "vulkan"}, {"fullscreen", true}, {"midiEnabled", false}, {"pcmEnabled", false}};
    ConfigDialogShown shown = configDialogShown();
    EXPECT_EQ(shown.midiBank, 999);
    EXPECT_EQ(shown.midiVolume, 0);
    EXPECT_EQ(shown.pcmVolume, 100);
    EXPECT_EQ(shown.midiMode, 2);
    EXPECT_EQ(shown.renderer, 0);
    EXPECT_TRUE(shown.fullscreen);
    EXPECT_FALSE(shown.midiEnabled);
    EXPECT_FALSE(shown.pcmEnabled);
    // Values of another type and missing keys show the defaults.
    appConfig = {{"midiBank", "x"}, {"midiVolume", nullptr}, {"renderer", 3}, {"midiMode", false}};
    shown = configDialogShown();
    EXPECT_EQ(shown.midiBank, 0);
    EXPECT_EQ(shown.midiVolume, 100);
    EXPECT_EQ(shown.pcmVolume, 100);
    EXPECT_EQ(shown.renderer, 0);
    EXPECT_EQ(shown.midiMode, 0);
    EXPECT_TRUE(shown.midiEnabled);
}

TEST(ConfigDialogMaps, ModesRenderersAndRangeTexts) {
    const std::pair<const char*, int> modes[] = {{"general", 1}, {"wavetable", 2}, {"opl3", 0}, {"General", 0}, {"", 0}};
    for (const auto& [mode, index] : modes) EXPECT_EQ(midiModeIndex(mode), index) << mode;
    EXPECT_EQ(midiModeValue(0), "opl3");
    EXPECT_EQ(midiModeValue(1), "general");
    EXPECT_EQ(midiModeValue(2), "wavetable");
    EXPECT_EQ(midiModeValue(-1), "opl3");
    const std::pair<const char*, int> renderers[] = {{"Vulkan", 0}, {"vulkan", 0}, {"VULKAN", 0}, {"DirectX", 1},
                                                     {"Vulkan ", 1}, {"", 1},      {"vulk\xc3\xa1n", 1}};
    for (const auto& [renderer, index] : renderers) EXPECT_EQ(rendererIndex(renderer), index) << renderer;
    EXPECT_EQ(rendererValue(0), "Vulkan");
    EXPECT_EQ(rendererValue(1), "DirectX");
    EXPECT_EQ(rangeMessage("MIDI bank", 0, 999), "MIDI bank must be between 0 and 999.");
    EXPECT_EQ(rangeMessage("MIDI volume", 0, 100), "MIDI volume must be between 0 and 100.");
}

TEST_F(ConfigDialog, OkChecksInOrderAndStopsAtTheFirstFailureWritingNothing) {
    struct Case {
        std::optional<int> bank, midiVolume, pcmVolume;
        int midiSelection, rendererSelection;
        std::string warning;
    };
    const Case cases[] = {
        {std::nullopt, 150, 150, 0, 0, "MIDI bank must be between 0 and 999. @1122"},
        {1000, 50, 50, 0, 0, "MIDI bank must be between 0 and 999. @1122"},
        {-1, 50, 50, 0, 0, "MIDI bank must be between 0 and 999. @1122"},
        {5, 150, std::nullopt, 0, 0, "MIDI volume must be between 0 and 100. @1101"},
        {5, std::nullopt, 50, 0, 0, "MIDI volume must be between 0 and 100. @1101"},
        {5, 50, 101, -1, 0, "PCM volume must be between 0 and 100. @1104"},
        {5, 50, 50, -1, 0, "Select a value in every drop-down list. @0"},
        {5, 50, 50, 0, -1, "Select a value in every drop-down list. @0"},
    };
    for (const Case& c : cases) {
        FakeView v;
        FakeApplier a;
        v.ints = {{idcMidiBank, c.bank}, {idcMidiVolume, c.midiVolume}, {idcPcmVolume, c.pcmVolume}};
        v.selections = {{idcMidiMode, c.midiSelection}, {idcRenderer, c.rendererSelection}};
        const nlohmann::json before = appConfig;
        EXPECT_FALSE(acceptConfigDialog(v, a));
        EXPECT_EQ(v.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(appConfig, before);
        EXPECT_TRUE(a.calls.empty());
    }
}

TEST_F(ConfigDialog, OkWritesEveryValueThenApplies) {
    view.ints = {{idcMidiBank, 0}, {idcMidiVolume, 100}, {idcPcmVolume, 0}};
    view.selections = {{idcMidiMode, 1}, {idcRenderer, 1}};
    view.checks = {{idcFullscreen, false}, {idcMidiEnabled, false}, {idcPcmEnabled, false}};
    EXPECT_TRUE(acceptConfigDialog(view, applier));
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(appConfig["midiMode"], "general");
    EXPECT_EQ(appConfig["midiEnabled"], false);
    EXPECT_EQ(appConfig["midiBank"], 0);
    EXPECT_EQ(appConfig["midiVolume"], 100);
    EXPECT_EQ(appConfig["pcmEnabled"], false);
    EXPECT_EQ(appConfig["pcmVolume"], 0);
    EXPECT_EQ(appConfig["renderer"], "DirectX");
    EXPECT_EQ(appConfig["fullscreen"], false);
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"music general", "pcm", "renderer DirectX"}));
}

TEST_F(ConfigDialog, OkWithAFullscreenChangeTogglesOnceAndEndsOnTheChoice) {
    for (bool from : {false, true}) {
        FakeApplier a;
        appConfig["fullscreen"] = from;
        view.checks[idcFullscreen] = !from;
        EXPECT_TRUE(acceptConfigDialog(view, a));
        EXPECT_EQ(appConfig["fullscreen"], !from);
        ASSERT_EQ(a.calls.size(), 4u);
        EXPECT_EQ(a.calls.back(), from ? "toggle to windowed" : "toggle to fullscreen");
    }
    FakeApplier unchanged;
    appConfig["fullscreen"] = true;
    view.checks[idcFullscreen] = true;
    EXPECT_TRUE(acceptConfigDialog(view, unchanged));
    EXPECT_EQ(unchanged.calls.size(), 3u);
    EXPECT_EQ(appConfig["fullscreen"], true);
}

TEST_F(ConfigDialog, LiveChangesAndTheSnapshotRestore) {
    appConfig["midiVolume"] = 40;
    const nlohmann::json snapshot = appConfig;
    view.selections[idcMidiMode] = 2;
    view.checks[idcMidiEnabled] = false;
    applyMidiSelection(view, applier);
    view.selections[idcRenderer] = 1;
    applyRendererSelection(view, applier);
    EXPECT_EQ(appConfig["midiMode"], "wavetable");
    EXPECT_EQ(appConfig["midiEnabled"], false);
    EXPECT_EQ(appConfig["renderer"], "DirectX");
    restoreConfigSnapshot(&snapshot, applier);
    EXPECT_EQ(appConfig, snapshot);
    EXPECT_EQ(applier.calls, (std::vector<std::string>{"music wavetable", "renderer DirectX", "music opl3", "pcm",
                                                        "renderer Vulkan"}));
    FakeApplier none;
    restoreConfigSnapshot(nullptr, none);
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace tavrin
