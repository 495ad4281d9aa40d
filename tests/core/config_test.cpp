#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/config.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct ConfigTest : ::testing::Test {
    fs::path dir;
    fs::path file;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tavrin-config-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "config.json";
        appConfig = nullptr;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ConfigTest, CreatesDefaultFileWhenMissing) {
    loadConfig(file.string());
    EXPECT_EQ(readFile(file), std::string(defaultConfigText));
    EXPECT_EQ(defaultConfigText.size(), 475u);
    EXPECT_EQ(appConfig.size(), 19u);
    EXPECT_EQ(appConfig["renderer"], "Vulkan");
}

TEST_F(ConfigTest, EmptyObjectGainsDefaultsAndSavesSorted) {
    writeFile(file, "{}");
    loadConfig(file.string());
    ASSERT_EQ(appConfig.size(), 19u);
    saveConfig(file.string());
    const std::string saved = readFile(file);
    EXPECT_EQ(saved, appConfig.dump(4) + "\n");
    EXPECT_EQ(saved.find("    \"display\": 1"), 2u);
    EXPECT_TRUE(saved.ends_with("    \"y\": 100\n}\n"));
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

TEST_F(ConfigTest, MergeKeepsUserValuesWhateverTheirType) {
    writeFile(file, R"({"width": 1000, "display": 2, "x": "left", "gameState": {"audio": {"pcmChannels": 2}}})");
    loadConfig(file.string());
    EXPECT_EQ(appConfig["width"], 1000);
    EXPECT_EQ(appConfig["display"], 2);
    EXPECT_EQ(appConfig["x"], "left");
    EXPECT_EQ(appConfig["gameState"]["audio"]["pcmChannels"], 2);
}

TEST_F(ConfigTest, RecursiveMergeFillsNestedObjects) {
    nlohmann::json target = {{"a", {{"keep", 1}}}, {"b", 5}};
    const nlohmann::json defaults = {{"a", {{"keep", 2}, {"add", 3}}}, {"b", {{"x", 1}}}, {"c", true}};
    mergeMissingKeys(target, defaults);
    EXPECT_EQ(target, (nlohmann::json{{"a", {{"keep", 1}, {"add", 3}}}, {"b", 5}, {"c", true}}));
}

TEST_F(ConfigTest, RendererIsNormalised) {
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const Case cases[] = {
        {R"("directx")", "DirectX"}, {R"("DirectX")", "DirectX"}, {R"("DIRECTX")", "DirectX"},
        {R"("vulkan")", "Vulkan"},   {R"("")", "Vulkan"},         {R"("Direct X")", "Vulkan"},
        {"1", "Vulkan"},             {"null", "Vulkan"},
    };
    for (const Case& c : cases) {
        writeFile(file, std::string(R"({"renderer": )") + c.stored + "}");
        loadConfig(file.string());
        EXPECT_EQ(appConfig["renderer"], c.loaded) << c.stored;
    }
}

TEST_F(ConfigTest, InvalidOrNonObjectJsonBecomesDefaults) {
    for (const char* text : {"", "{not json", "[1,2,3]", "42", "\"text\"", "null"}) {
        writeFile(file, text);
        loadConfig(file.string());
        EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText)) << text;
    }
}

TEST_F(ConfigTest, TrailingTextAfterObjectIsIgnoredAndDropped) {
    writeFile(file, R"({"width": 800} trailing garbage)");
    loadConfig(file.string());
    EXPECT_EQ(appConfig["width"], 800);
    saveConfig(file.string());
    EXPECT_EQ(readFile(file).find("garbage"), std::string::npos);
}

TEST_F(ConfigTest, ObsoleteKeysAreRemoved) {
    writeFile(file, R"({"renderMode": 1, "devMode": true})");
    loadConfig(file.string());
    saveConfig(file.string());
    const std::string saved = readFile(file);
    EXPECT_EQ(saved.find("renderMode"), std::string::npos);
    EXPECT_EQ(saved.find("devMode"), std::string::npos);
}

TEST_F(ConfigTest, TypedReadersFallBackOnWrongTypes) {
    writeFile(file, R"({"width": "x", "fullscreen": 1, "midiMode": 7, "raycastFovMul": "big", "pcmVolume": 55.0})");
    loadConfig(file.string());
    EXPECT_EQ(configInt("width", 640), 640);
    EXPECT_EQ(configBool("fullscreen", false), false);
    EXPECT_EQ(configString("midiMode", "opl3"), "opl3");
    EXPECT_EQ(configNumber("raycastFovMul", 1.0), 1.0);
    EXPECT_EQ(configInt("pcmVolume", 100), 55);
    EXPECT_EQ(configInt("missing", 9), 9);
    EXPECT_EQ(configInt("display", 9), 1);
}

TEST_F(ConfigTest, ValuesRecordedAfterLoadingAreSaved) {
    // The main window records its size and place into the configuration as
    // they change; the next save writes them.
    loadConfig(file.string());
    appConfig["width"] = 1280;
    appConfig["x"] = -20;
    saveConfig(file.string());
    const std::string saved = readFile(file);
    EXPECT_NE(saved.find("\"width\": 1280"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"x\": -20"), std::string::npos) << saved;
}

TEST_F(ConfigTest, UnwritableFolderRunsOnDefaults) {
    // A folder that does not exist cannot take the file, whoever runs the test.
    ::testing::internal::CaptureStderr();
    loadConfig((dir / "missing" / "config.json").string());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText));
    EXPECT_TRUE(err.starts_with("WARNING: ")) << err;
}

TEST_F(ConfigTest, FailedSaveKeepsPreviousFile) {
    writeFile(file, R"({"width": 900})");
    loadConfig(file.string());
    const std::string before = readFile(file);
    // A directory in the way of the temporary file makes the save fail.
    fs::create_directories(dir / "config.json.tmp");
    EXPECT_THROW(saveConfig(file.string()), std::runtime_error);
    EXPECT_EQ(readFile(file), before);
    fs::remove_all(dir / "config.json.tmp");
    // A directory in the way of the target makes the replace fail; no .tmp stays.
    fs::remove(file);
    fs::create_directories(file / "inner");
    try {
        saveConfig(file.string());
        FAIL() << "save over a directory succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Failed to replace configuration file: ")) << error.what();
        EXPECT_TRUE(std::string(error.what()).ends_with(")"));
    }
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

TEST_F(ConfigTest, RelativeNameResolvesBesideExecutable) {
    EXPECT_EQ(configFilePath("/abs/config.json"), fs::path("/abs/config.json"));
    EXPECT_EQ(configFilePath("config.json").filename(), "config.json");
    EXPECT_TRUE(configFilePath("config.json").is_absolute());
}

}  // namespace
}  // namespace tavrin
