#include <gtest/gtest.h>

#include <vector>

#include "audio/music_mix.h"
#include "audio_test_support.h"

namespace tavrin {
namespace {

using testing::AudioTest;
using testing::LogWatch;

std::vector<std::uint32_t> midiVolumes;
void recordMidiVolume(std::uint32_t volume) { midiVolumes.push_back(volume); }

TEST_F(AudioTest, EffectiveVolumeFollowsSceneAndDuck) {
    struct Case {
        float volume;
        bool gameplay;
        bool duck;
        float effective;
    };
    const Case cases[] = {
        {1.0f, false, false, 1.0f},  {1.0f, true, false, 0.8f},  {1.0f, true, true, 0.35f},
        {1.0f, false, true, 1.0f},   // the duck is ignored in the menu
        {0.5f, true, false, 0.4f},   {0.5f, true, true, 0.175f}, {0.0f, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        testing::resetAudioState();
        musicMix.musicVolume = c.volume;
        setSceneMix(c.gameplay);
        setDialogueDuck(c.duck);
        EXPECT_FLOAT_EQ(effectiveMusicVolume(), c.effective) << c.volume << " " << c.gameplay << " " << c.duck;
    }
}

TEST_F(AudioTest, MusicVolumeIsAClampedPercentage) {
    for (const auto& [percent, volume] : std::vector<std::pair<std::int64_t, float>>{
             {100, 1.0f}, {50, 0.5f}, {0, 0.0f}, {250, 1.0f}, {-20, 0.0f}}) {
        setMusicVolumePercent(percent);
        EXPECT_FLOAT_EQ(musicMix.musicVolume, volume) << percent;
    }
}

TEST_F(AudioTest, SceneMixLogsOnlyWhenItChanges) {
    LogWatch log;
    setSceneMix(true);
    setSceneMix(true);
    setSceneMix(false);
    setSceneMix(false);
    EXPECT_EQ(log.texts("MUSIC"), (std::vector<std::string>{"scene mix gameplay: level=80%, effective=80%",
                                                             "scene mix main-menu: level=100%, effective=100%"}));
}

TEST_F(AudioTest, DialogueDuckLogsItsStateWithTheLevels) {
    LogWatch log;
    musicMix.musicVolume = 0.5f;
    setDialogueDuck(true);  // in the menu
    setDialogueDuck(true);
    setDialogueDuck(false);
    setSceneMix(true);
    setDialogueDuck(true);
    setDialogueDuck(false);
    EXPECT_EQ(log.texts("MUSIC"), (std::vector<std::string>{
                                      "VDX dialogue duck ignored-in-menu: base=50%, level=100%, effective=50%",
                                      "VDX dialogue duck released: base=50%, level=100%, effective=50%",
                                      "scene mix gameplay: level=80%, effective=40%",
                                      "VDX dialogue duck active: base=50%, level=35%, effective=17%",
                                      "VDX dialogue duck released: base=50%, level=80%, effective=40%",
                                  }));
}

TEST_F(AudioTest, GeneralMidiVolumeFollowsEveryChange) {
    midiVolumes.clear();
    generalMidiVolumeHook = &recordMidiVolume;
    setSceneMix(true);         // 0.8
    setSceneMix(true);         // unchanged: no step
    setDialogueDuck(true);     // 0.35
    setDialogueDuck(false);    // 0.8
    setSceneMix(false);        // 1.0
    const std::uint32_t v80 = 52428, v35 = 22937, v100 = 65535;
    EXPECT_EQ(midiVolumes, (std::vector<std::uint32_t>{v80 * 0x10001, v35 * 0x10001, v80 * 0x10001, v100 * 0x10001}));
}

}  // namespace
}  // namespace tavrin
