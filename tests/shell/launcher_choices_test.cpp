#include "shell/launcher_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"

namespace tavrin {
namespace {

struct LauncherChoicesTest : ::testing::Test {
    void SetUp() override { appConfig = nlohmann::json::object(); }
    void TearDown() override { appConfig = nlohmann::json(); }
};

std::vector<std::string> texts(const std::vector<LauncherItem>& items) {
    std::vector<std::string> out;
    for (const LauncherItem& item : items) out.push_back(item.text + (item.selected ? " *" : ""));
    return out;
}

TEST_F(LauncherChoicesTest, WindowSizesForTheConfiguredWidth) {
    struct Case {
        nlohmann::json width;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {3000, {"640 x 320", "960 x 480", "1280 x 640", "1600 x 800", "1920 x 960", "3000 x 1500 *"}},
        {5000, {"640 x 320", "960 x 480", "1280 x 640", "1600 x 800", "1920 x 960", "3840 x 1920 *"}},
        {100, {"640 x 320 *", "960 x 480", "1280 x 640", "1600 x 800", "1920 x 960"}},
        {1281, {"640 x 320", "960 x 480", "1280 x 640", "1281 x 640 *", "1600 x 800", "1920 x 960"}},
        {1600, {"640 x 320", "960 x 480", "1280 x 640", "1600 x 800 *", "1920 x 960"}},
        {"wide", {"640 x 320 *", "960 x 480", "1280 x 640", "1600 x 800", "1920 x 960"}},
        {nullptr, {"640 x 320 *", "960 x 480", "1280 x 640", "1600 x 800", "1920 x 960"}},
    };
    for (const Case& c : cases) {
        appConfig = {{"width", c.width}};
        EXPECT_EQ(texts(launcherSizeItems()), c.expected) << c.width;
    }
    appConfig = {{"width", 3000}};
    EXPECT_EQ(launcherSizeItems().back().data, 3000);
}

const std::vector<MonitorEntry> twoMonitors = {{1, 1920, 0, 3840, 1080, false}, {2, 0, 0, 1920, 1200, true}};

TEST_F(LauncherChoicesTest, DisplaysListedInOrderWithTheConfiguredOneSelected) {
    appConfig = {{"display", 1}};
    EXPECT_EQ(texts(launcherDisplayItems(twoMonitors)),
              (std::vector<std::string>{"Display 1 - 1920 x 1080 *", "Display 2 - 1920 x 1200 (Primary)"}));
    appConfig = {{"display", 2}};
    EXPECT_EQ(launcherDisplayItems(twoMonitors)[1].selected, true);
    EXPECT_EQ(launcherDisplayItems(twoMonitors)[1].data, 2);
    // A display that names no monitor selects the first item.
    appConfig = {{"display", 7}};
    EXPECT_EQ(texts(launcherDisplayItems(twoMonitors))[0], "Display 1 - 1920 x 1080 *");
    EXPECT_TRUE(launcherDisplayItems({}).empty());
}

TEST_F(LauncherChoicesTest, WindowIsCentredOnTheChosenMonitor) {
    appConfig = {{"display", 1}};
    LauncherPosition p = launcherPosition(twoMonitors, 800, 600);
    EXPECT_EQ(p.x, 1920 + 320);
    EXPECT_EQ(p.y, 180);
    // Unknown display: the primary monitor.
    appConfig = {{"display", 9}};
    p = launcherPosition(twoMonitors, 800, 600);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
    // No monitor at all: the screen; a screen smaller than the window gives a
    // negative corner, truncated toward zero.
    p = launcherPosition({}, 1025, 600);
    EXPECT_EQ(p.x, -127);
    EXPECT_EQ(p.y, -60);
}

TEST_F(LauncherChoicesTest, RendererAndMusicSelections) {
    struct Case {
        nlohmann::json renderer;
        bool directX;
    };
    const Case cases[] = {{"DirectX", true}, {"directx", false}, {"DIRECTX", false}, {"DirectX 11", false},
                          {"Vulkan", false}, {1, false}};
    for (const Case& c : cases) {
        appConfig = {{"renderer", c.renderer}};
        const auto items = launcherRendererItems();
        EXPECT_EQ(texts(items), (std::vector<std::string>{c.directX ? "Vulkan" : "Vulkan *",
                                                          c.directX ? "DirectX 11 *" : "DirectX 11"}))
            << c.renderer;
    }
    const std::pair<const char*, int> modes[] = {{"general", 1}, {"wavetable", 2}, {"opl3", 0}, {"GENERAL", 0}};
    for (const auto& [mode, index] : modes) {
        appConfig = {{"midiMode", mode}};
        const auto items = launcherMusicItems();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i].selected, i == index) << mode;
    }
    appConfig = {{"midiVolume", 140}, {"pcmVolume", -5}};
    EXPECT_EQ(launcherVolume("midiVolume"), 100);
    EXPECT_EQ(launcherVolume("pcmVolume"), 0);
    appConfig = {{"midiVolume", "loud"}};
    EXPECT_EQ(launcherVolume("midiVolume"), 100);
}

TEST_F(LauncherChoicesTest, EnableRules) {
    EXPECT_FALSE(launcherEnables(true, true, true).windowSize);
    EXPECT_TRUE(launcherEnables(false, true, true).windowSize);
    EXPECT_FALSE(launcherEnables(false, false, true).music);
    EXPECT_TRUE(launcherEnables(false, false, true).sound);
    EXPECT_FALSE(launcherEnables(false, true, false).sound);
    EXPECT_TRUE(launcherEnables(false, true, false).music);
}

TEST_F(LauncherChoicesTest, PlayWritesEveryChoiceOrNothing) {
    LauncherChoices c;
    c.renderer = 1;
    c.display = 2;
    c.width = 1600;
    c.music = 2;
    c.fullscreen = true;
    c.midiEnabled = false;
    c.midiVolume = 35;
    c.pcmEnabled = false;
    c.pcmVolume = 0;
    appConfig = {{"x", 5}};
    EXPECT_TRUE(writeLauncherChoices(c));
    EXPECT_EQ(appConfig, (nlohmann::json{{"x", 5},
                                         {"renderer", "DirectX"},
                                         {"display", 2},
                                         {"width", 1600},
                                         {"fullscreen", true},
                                         {"midiEnabled", false},
                                         {"midiMode", "wavetable"},
                                         {"midiVolume", 35},
                                         {"pcmEnabled", false},
                                         {"pcmVolume", 0}}));
    c.renderer = 0;
    c.music = 1;
    EXPECT_TRUE(writeLauncherChoices(c));
    EXPECT_EQ(appConfig["renderer"], "Vulkan");
    EXPECT_EQ(appConfig["midiMode"], "general");
    for (int LauncherChoices::*field : {&LauncherChoices::renderer, &LauncherChoices::display, &LauncherChoices::width,
                                        &LauncherChoices::music}) {
        LauncherChoices missing = c;
        missing.*field = -1;
        appConfig = {{"x", 5}};
        EXPECT_FALSE(writeLauncherChoices(missing));
        EXPECT_EQ(appConfig, (nlohmann::json{{"x", 5}}));
    }
}

}  // namespace
}  // namespace tavrin
