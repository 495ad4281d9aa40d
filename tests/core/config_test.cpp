#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/unreadable_config.h"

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

// What loading a file that holds no settings object must say: the reason,
// the file and where its bytes were kept.
std::string keptWarning(const fs::path& file, const std::string& reason) {
    return "Cannot read configuration file " + file.string() + ": " + reason +
           "; using the default settings, and a copy of the file is kept as " + file.string() + ".bad";
}

TEST_F(ConfigTest, UnreadableFileLoadsDefaultsAndIsKeptAsBad) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {R"({"width": 800, "midiVolume": 55,})", "not valid JSON at line 1, column 33"},
        {R"({"width": 800, "midi)", "not valid JSON at line 1, column 21"},
        {"{not json", "not valid JSON at line 1, column 3"},
        // CRLF line ends and characters beyond ASCII: the place (the end of
        // the unexpected "width") is the line and character an editor shows,
        // and the copy keeps every byte.
        {"{\r\n    \"soundFont\": \"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1.sf2\" \"width\": 800\r\n}\r\n",
         "not valid JSON at line 2, column 36"},
        {"{\r\n    \"width\": 800,\r\n}", "not valid JSON at line 3, column 1"},
        {"\xef\xbb\xbf{\"x\": 1,\n\n", "not valid JSON at line 3, column 1"},
        {"[1,2,3]", "it holds an array, not an object"},
        {"42", "it holds a number, not an object"},
        {"-0.5e3", "it holds a number, not an object"},
        {"\"text\"", "it holds a string, not an object"},
        {"null", "it holds null, not an object"},
        {"true", "it holds true, not an object"},
        {" [] {\"width\": 800}", "it holds an array, not an object"},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "config.json.bad");
        writeFile(file, c.text);
        const std::optional<std::string> warning = loadConfig(file.string());
        EXPECT_EQ(warning, keptWarning(file, c.reason)) << c.text;
        EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText)) << c.text;
        EXPECT_EQ(readFile(dir / "config.json.bad"), c.text) << c.text;
        EXPECT_EQ(readFile(file), c.text) << "loading changed config.json: " << c.text;
        EXPECT_FALSE(fs::exists(dir / "config.json.bad.tmp")) << c.text;
    }
}

TEST_F(ConfigTest, NumberBeyondRangeIsNamedInTheWarning) {
    // The parser raises no parse error for it and gives no place.
    writeFile(file, R"({"width": 1e999})");
    const std::optional<std::string> warning = loadConfig(file.string());
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(warning->starts_with("Cannot read configuration file " + file.string() + ": not valid JSON (")) << *warning;
    EXPECT_NE(warning->find("1e999"), std::string::npos) << *warning;
    EXPECT_EQ(readFile(dir / "config.json.bad"), R"({"width": 1e999})");
    EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText));
}

TEST_F(ConfigTest, EmptyOrWhiteSpaceFileLoadsDefaultsWithoutCopy) {
    // An older copy stays as it is: there is nothing to keep.
    writeFile(dir / "config.json.bad", "older");
    for (const char* text : {"", " ", "\r\n", " \t\r\n\n  "}) {
        writeFile(file, text);
        EXPECT_EQ(loadConfig(file.string()), std::nullopt) << '"' << text << '"';
        EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText)) << '"' << text << '"';
        EXPECT_EQ(readFile(dir / "config.json.bad"), "older") << '"' << text << '"';
        EXPECT_EQ(readFile(file), text);
    }
    fs::remove(dir / "config.json.bad");
    writeFile(file, "\n");
    EXPECT_EQ(loadConfig(file.string()), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "config.json.bad"));
    EXPECT_FALSE(fs::exists(dir / "config.json.bad.tmp"));
}

TEST_F(ConfigTest, ReadableFileGivesNoWarningAndNoCopy) {
    for (const char* text : {"{}", R"({"width": 800} trailing garbage)", "\xef\xbb\xbf{\"width\": 800}\r\n"}) {
        writeFile(file, text);
        EXPECT_EQ(loadConfig(file.string()), std::nullopt) << text;
        EXPECT_FALSE(fs::exists(dir / "config.json.bad")) << text;
    }
    fs::remove(file);
    EXPECT_EQ(loadConfig(file.string()), std::nullopt) << "a missing file is created, not kept";
    EXPECT_FALSE(fs::exists(dir / "config.json.bad"));
}

TEST_F(ConfigTest, OlderCopyIsReplaced) {
    writeFile(dir / "config.json.bad", std::string(4000, 'o'));
    const std::string text = "{\"width\": 800,";
    writeFile(file, text);
    ASSERT_TRUE(loadConfig(file.string()).has_value());
    EXPECT_EQ(readFile(dir / "config.json.bad"), text);
}

TEST_F(ConfigTest, CopyThatCannotBeWrittenIsReportedAndDefaultsLoad) {
    // Directories in the way stop the copy for root too.
    const std::string text = R"({"width": 800, "midiVolume": 55,})";
    const std::string bad = (dir / "config.json.bad").string();
    const std::string head = "Cannot read configuration file " + file.string() +
                             ": not valid JSON at line 1, column 33; using the default settings; could not keep a "
                             "copy as " + bad + ": ";
    struct Case {
        fs::path inTheWay;
        std::string why;
    };
    const Case cases[] = {
        {dir / "config.json.bad", "moving " + bad + ".tmp over it failed (error "},
        {dir / "config.json.bad.tmp", "cannot create " + bad + ".tmp"},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.inTheWay / "inner");
        writeFile(file, text);
        const std::optional<std::string> warning = loadConfig(file.string());
        ASSERT_TRUE(warning.has_value()) << c.why;
        EXPECT_TRUE(warning->starts_with(head + c.why)) << *warning;
        EXPECT_EQ(appConfig, nlohmann::json::parse(defaultConfigText));
        EXPECT_EQ(readFile(file), text);
        EXPECT_TRUE(fs::is_directory(c.inTheWay / "inner"));
        fs::remove_all(c.inTheWay);
        EXPECT_FALSE(fs::exists(dir / "config.json.bad.tmp")) << "the temporary copy stayed: " << c.why;
    }
}

TEST_F(ConfigTest, SaveAfterUnreadableFileWritesDefaultsAndLeavesCopy) {
    const std::string text = "{\r\n    \"width\": 800,\r\n    \"midiVolume\": 55,\r\n}\r\n";
    writeFile(file, text);
    ASSERT_TRUE(loadConfig(file.string()).has_value());
    saveConfig(file.string());
    EXPECT_EQ(readFile(file), nlohmann::json::parse(defaultConfigText).dump(4) + "\n");
    EXPECT_EQ(readFile(dir / "config.json.bad"), text);
    // The file now loads; the copy is still the user's text.
    EXPECT_EQ(loadConfig(file.string()), std::nullopt);
    EXPECT_EQ(readFile(dir / "config.json.bad"), text);
}

TEST_F(ConfigTest, WarningIsReportedOnStandardErrorAndInTheLog) {
    clearLog();
    ::testing::internal::CaptureStderr();
    reportConfigWarning("Cannot read configuration file /x/config.json: it holds null, not an object");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "WARNING: Cannot read configuration file /x/config.json: it holds null, not an object\n");
    const std::vector<std::string> lines = logSnapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(
        "[  ENGINE] WARNING: Cannot read configuration file /x/config.json: it holds null, not an object"))
        << lines[0];
}

TEST_F(ConfigTest, TextPlaceCountsLinesAndCharacters) {
    struct Case {
        std::string bytes;
        std::size_t position;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"abc", 1, 1, 1},
        {"abc", 3, 1, 3},
        {"abc", 4, 1, 4},            // one past the end: after the last character
        {"abc", 0, 1, 1},            // no place given: the start
        {"ab\ncd", 4, 2, 1},
        {"ab\r\ncd", 6, 2, 2},       // a carriage return ends no line
        {"a\n", 3, 2, 1},
        {"\xc3\xa4\xc3\xb6x", 5, 1, 3},  // two-byte characters count once
        {"\xe3\x83\x86\n\xe3\x83\x86y", 8, 2, 2},
        {"\xff\xfex", 3, 1, 3},       // bytes that are no UTF-8 count one each
        {"ab", 99, 1, 3},
    };
    for (const Case& c : cases) {
        const TextPlace place = textPlace(c.bytes, c.position);
        EXPECT_EQ(place.line, c.line) << c.bytes << " @" << c.position;
        EXPECT_EQ(place.column, c.column) << c.bytes << " @" << c.position;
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

TEST_F(ConfigTest, NumbersBeyondTheReadersTypesSaturateOrTakeTheDefault) {
    // Integers saturate at the signed 64-bit range (a volume of 2^64 - 1 is
    // loud, not -1) and fractions truncate toward zero; a float reader takes
    // its default for a number beyond float's range.
    constexpr auto maxInt = std::numeric_limits<std::int64_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::int64_t integer;
        double number;
        float single;
    } cases[] = {
        {"55", 55, 55.0, 55.0f},
        {"2.9", 2, 2.9, 2.9f},
        {"-2.9", -2, -2.9, -2.9f},
        {"18446744073709551615", maxInt, 18446744073709551615.0, 18446744073709551615.0f},
        {"9223372036854775808", maxInt, 9223372036854775808.0, 9223372036854775808.0f},
        {"-9223372036854775808", minInt, -9223372036854775808.0, -9223372036854775808.0f},
        {"1e300", maxInt, 1e300, -7.0f},
        {"-1e30", minInt, -1e30, -1e30f},
        {"-1e39", minInt, -1e39, -7.0f},
        {"3e38", maxInt, 3e38, 3e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(file, std::string("{\"v\": ") + c.text + "}");
        loadConfig(file.string());
        EXPECT_EQ(configInt("v", -7), c.integer);
        EXPECT_EQ(configNumber("v", -7.0), c.number);
        EXPECT_EQ(configFloat("v", -7.0f), c.single);
    }
    writeFile(file, R"({"v": "3", "w": true})");
    loadConfig(file.string());
    EXPECT_EQ(configFloat("v", -7.0f), -7.0f);
    EXPECT_EQ(configFloat("w", -7.0f), -7.0f);
    EXPECT_EQ(configFloat("missing", -7.0f), -7.0f);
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
