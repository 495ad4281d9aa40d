#include "engine/vdx_playback.h"

#include <cmath>
#include <stdexcept>

#include "core/log.h"
#include "engine/view_picture.h"
#include "playback_test_support.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

using namespace testing;

constexpr std::size_t pcmPerSecond = 22050;  // the default format: 22050 Hz, mono, 8 bits

struct PlaybackTest : EngineTest {
    // viewFrame at every pump, and the frames presented with their times.
    std::vector<std::uint64_t> framesAtPump;
    std::vector<std::pair<EngineTime, int>> presented;

    void SetUp() override {
        EngineTest::SetUp();
        Seams::install(state.platform);
        clearLog();
        state.window.rendererReady = true;
        RecordingBackend::onFrame = [this](PresentedFrame frame) {
            presented.emplace_back(FakeClock::now, shownFrame(frame));
        };
        Seams::onPump = [this](int) { framesAtPump.push_back(state.viewFrame); };
    }

    // The view state playback must give back.
    void setViewState() {
        state.animationRate = 7.5;
        state.viewFrame = 3;
        state.viewAnimation.active = false;
        state.viewAnimation.frameCount = 4;
        state.viewVideo = decodedVideo("view", 4);
    }
    void expectViewStateBack(const VdxVideo* view) {
        EXPECT_EQ(state.animationRate, 7.5);
        EXPECT_EQ(state.viewFrame, 3u);
        EXPECT_FALSE(state.viewAnimation.active);
        EXPECT_EQ(state.viewAnimation.frameCount, 4u);
        EXPECT_EQ(state.viewVideo.get(), view);
        EXPECT_EQ(state.screen.playingVideo, nullptr);
        EXPECT_EQ(shownFrame(currentViewPicture(state)), 3);  // the view's own frame is shown again
    }
    static bool logHas(const std::string& text) {
        for (const std::string& line : logSnapshot()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

VdxVideo rateVideo(std::uint16_t fps, std::size_t frames, std::size_t pcmBytes, std::uint16_t flags = 0,
                   std::uint8_t rateOverride = 0) {
    VdxVideo video;
    video.name = "rate";
    video.fps = fps;
    video.rgbFrames.resize(frames);
    video.pcm.assign(pcmBytes, 0x80);
    video.decodeFlags = flags;
    video.rateOverride = rateOverride;
    return video;
}

TEST_F(PlaybackTest, RateFollowsOverrideSilenceAndSpeech) {
    const struct {
        const char* what;
        std::uint16_t fps;
        std::size_t frames;
        std::size_t pcmBytes;
        std::uint16_t flags;
        std::uint8_t rateOverride;
        bool cdTrack;
        double rate;
        bool audioClockLine;
    } cases[] = {
        {"override wins", 15, 30, pcmPerSecond * 5, 0x8000, 12, true, 12.0, false},
        {"silent beside a CD track", 15, 30, 0, 0, 0, true, 10.0, false},
        {"silent without a CD track", 15, 30, 0, 0, 0, false, 26.0, false},
        {"silent at its header rate", 0, 30, 0, 0x8000, 0, true, 15.0, false},
        {"silent at header rate 12", 12, 30, 0, 0x8000, 0, false, 12.0, false},
        {"speech within a tenth", 15, 30, pcmPerSecond * 22 / 10, 0, 0, false, 15.0, false},
        {"speech beyond a tenth", 15, 30, pcmPerSecond * 23 / 10, 0, 0, false, 30.0 / 2.3, true},
        {"one frame keeps its rate", 15, 1, pcmPerSecond * 5, 0, 0, false, 15.0, false},
        {"header rate 0 counts as 15", 0, 30, pcmPerSecond * 2, 0, 0, false, 15.0, false},
    };
    for (const auto& c : cases) {
        clearLog();
        Seams::cdPlaying = c.cdTrack;
        const VdxVideo video = rateVideo(c.fps, c.frames, c.pcmBytes, c.flags, c.rateOverride);
        EXPECT_NEAR(vdxPlaybackRate(video, 0), c.rate, 1e-9) << c.what;
        EXPECT_EQ(logHas("audio-clock pacing 'rate'"), c.audioClockLine) << c.what;
    }
    // A frame count given by the caller replaces the decoded one.
    EXPECT_NEAR(vdxPlaybackRate(rateVideo(15, 1, pcmPerSecond * 2), 60), 30.0, 1e-9);
}

TEST_F(PlaybackTest, FramesFollowExactIntervalsAndALatePassIsCaughtUp) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    auto video = decodedVideo("clip", 12, 15, 0, 0x8000);
    const EngineTime start = FakeClock::now;
    Seams::onPump = [this](int pump) {
        framesAtPump.push_back(state.viewFrame);
        if (pump == 300) FakeClock::advance(std::chrono::milliseconds(250));  // a late pass
    };
    EXPECT_FALSE(playVdxSkippable(state, "clip", video.get(), false));

    // Every frame shown in order, none skipped.
    std::vector<std::uint64_t> distinct;
    for (std::uint64_t f : framesAtPump) {
        if (distinct.empty() || distinct.back() != f) distinct.push_back(f);
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t f = 0; f < 12; ++f) expected.push_back(f);
    EXPECT_EQ(distinct, expected);

    // Before the late pass each frame is presented within a pass of start + n x interval.
    const auto interval = std::chrono::microseconds(frameInterval(15.0));
    for (const auto& [time, frame] : presented) {
        if (frame >= 0 && frame <= 3) {
            EXPECT_GE(time, start + frame * interval) << "frame " << frame << " early";
        }
    }
    int firstShown[12];
    std::fill(std::begin(firstShown), std::end(firstShown), -1);
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const int frame = presented[i].second;
        if (frame >= 0 && frame < 12 && firstShown[frame] < 0) firstShown[frame] = static_cast<int>(i);
    }
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_GE(firstShown[frame], 0) << frame;
        EXPECT_LE(presented[firstShown[frame]].first - (start + frame * interval), std::chrono::milliseconds(1))
            << frame;
    }
    // After the late pass the clock catches up one frame per pass: the frames
    // the pass fell behind on follow on the next pumps, one by one.
    std::size_t lateIndex = 299;
    ASSERT_LT(lateIndex + 4, framesAtPump.size());
    EXPECT_EQ(framesAtPump[lateIndex + 1], framesAtPump[lateIndex] + 1);
    EXPECT_EQ(framesAtPump[lateIndex + 2], framesAtPump[lateIndex] + 2);
    EXPECT_EQ(framesAtPump[lateIndex + 3], framesAtPump[lateIndex] + 3);

    expectViewStateBack(view);
    EXPECT_TRUE(logHas("play end 'clip' skipped=false restored-frame=3"));
}

TEST_F(PlaybackTest, FirstFrameOnlyStaysUpUntilTheSpeechEnds) {
    auto video = decodedVideo("still", 50, 15, pcmPerSecond, 0x0100);
    const EngineTime start = FakeClock::now;
    std::uint64_t framesDuring = 0;
    Seams::onPump = [&](int) {
        framesAtPump.push_back(state.viewFrame);
        framesDuring = std::max(framesDuring, state.viewAnimation.frameCount);
    };
    EXPECT_FALSE(playVdxSkippable(state, "still", video.get(), false));
    EXPECT_EQ(framesDuring, 1u);
    ASSERT_FALSE(framesAtPump.empty()) << "no pumps while the speech played";
    ASSERT_FALSE(presented.empty()) << "nothing presented while the speech played";
    for (std::uint64_t f : framesAtPump) EXPECT_EQ(f, 0u);
    for (const auto& shown : presented) EXPECT_EQ(shown.second, 0);
    EXPECT_GE(FakeClock::now - start, std::chrono::seconds(1));  // waited for the speech
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"pcm play 22050", "pcm stop"}));
}

TEST_F(PlaybackTest, FadeInComesBeforeTheSpeechUnlessPaletteFlagsForbidIt) {
    const struct {
        std::uint16_t flags;
        bool fades;
    } cases[] = {{0x0200, true}, {0x0200 | 0x0080, false}, {0x0200 | 0x0020, false}};
    for (const auto& c : cases) {
        Seams::install(state.platform);
        bool sawFade = false;
        Seams::onPump = [&](int) { sawFade = sawFade || state.screen.fadeInProgress; };
        auto video = decodedVideo("faded", 5, 15, pcmPerSecond / 2, c.flags);
        const EngineTime start = FakeClock::now;
        playVdxSkippable(state, "faded", video.get(), false);
        EXPECT_EQ(sawFade, c.fades) << c.flags;
        if (c.fades) {
            EXPECT_GE(Seams::pcmStartedAt - start, std::chrono::milliseconds(1056)) << c.flags;
        } else {
            EXPECT_EQ(Seams::pcmStartedAt, start) << c.flags;
        }
        EXPECT_FALSE(state.screen.fadeInProgress);
        EXPECT_TRUE(state.screen.fadeFrame.empty());
    }
}

TEST_F(PlaybackTest, SpacePressedDuringPlaybackSkipsAndStopsTheSpeech) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    auto video = decodedVideo("speech", 30, 15, pcmPerSecond * 2);
    Seams::onPump = [this](int pump) {
        if (pump == 100) state.window.spaceKeyLatched = true;
    };
    EXPECT_TRUE(playVdxSkippable(state, "speech", video.get(), false));
    EXPECT_EQ(Seams::pumps, 100);
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"pcm play 44100", "pcm stop"}));
    EXPECT_FALSE(audioPlayers().pcmPlaying());  // stopped at once, long before its end
    EXPECT_TRUE(logHas("play end 'speech' skipped=true restored-frame=3"));
    expectViewStateBack(view);
}

TEST_F(PlaybackTest, SpacePressedBeforeThePlaybackOrWithoutSkippingDoesNotSkip) {
    auto video = decodedVideo("clip", 6, 15, 0, 0x8000);
    state.window.spaceKeyLatched = true;  // pressed before the video started
    EXPECT_FALSE(playVdxSkippable(state, "clip", video.get(), false));
    EXPECT_EQ(framesAtPump.back(), 5u);

    Seams::onPump = [this](int pump) {
        if (pump == 10) state.window.spaceKeyLatched = true;
    };
    EXPECT_FALSE(playVdxToEnd(state, "clip", video.get()));
    EXPECT_TRUE(logHas("play end 'clip' skipped=false"));
}

TEST_F(PlaybackTest, PredicateLoopsTheVideoUntilItHolds) {
    auto video = decodedVideo("loop", 30, 15, 0, 0x8000);
    int wraps = 0;
    std::uint64_t last = 0;
    Seams::onPump = [&](int) {
        if (state.viewFrame < last) ++wraps;
        last = state.viewFrame;
        framesAtPump.push_back(state.viewFrame);
    };
    EXPECT_FALSE(playVdxUntil(state, "loop", video.get(), [&] { return wraps == 1 && last == 3; }));
    // 29 is followed by 0, then the loop goes on until the predicate holds.
    bool wrapped = false;
    for (std::size_t i = 1; i < framesAtPump.size(); ++i) {
        if (framesAtPump[i - 1] == 29 && framesAtPump[i] == 0) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(last, 3u);
    EXPECT_TRUE(logHas("play end 'loop' skipped=false"));
}

TEST_F(PlaybackTest, QuitMessageEndsThePlaybackAsSkipped) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    auto video = decodedVideo("clip", 30, 15, pcmPerSecond * 2);
    Seams::quitAtPump = 50;
    EXPECT_TRUE(playVdxSkippable(state, "clip", video.get(), false));
    EXPECT_EQ(Seams::pumps, 50);
    EXPECT_EQ(Seams::events.back(), "pcm stop");
    expectViewStateBack(view);
}

TEST_F(PlaybackTest, LooseFileIsStreamedFrameByFrame) {
    TempDir dir("tavrin-playback");
    const auto path = dir / "loose.vdx";
    writeFileBytes(path, videoBytes(5, 15, 0));
    EXPECT_FALSE(playVdxToEnd(state, path.string(), nullptr));
    std::vector<int> distinct;
    for (const auto& shown : presented) {
        if (distinct.empty() || distinct.back() != shown.second) distinct.push_back(shown.second);
    }
    EXPECT_EQ(distinct, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(logHas("source=file"));
    EXPECT_EQ(state.screen.playingVideo, nullptr);
}

TEST_F(PlaybackTest, MissingLooseFileShowsABoxAndChangesNothing) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    TempDir dir("tavrin-playback");
    const std::string name = (dir / "missing.vdx").string();
    EXPECT_FALSE(playVdxToEnd(state, name, nullptr));
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"box " + name + " not found!"}));
    EXPECT_EQ(Seams::pumps, 0);
    EXPECT_FALSE(logHas("play configured"));
    expectViewStateBack(view);
}

TEST_F(PlaybackTest, StreamFailingMidwayRestoresAsAFinishedPlayback) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    std::vector<ChunkSpec> chunks;
    chunks.push_back(audioChunk(Bytes(pcmPerSecond * 2, 0x80)));
    for (int n = 0; n < 3; ++n) chunks.push_back(bitmapChunk(solidPicture(static_cast<std::uint8_t>(n + 1)), greyPalette()));
    // The fourth frame is a bitmap whose tiles and palette are cut short.
    ChunkSpec broken;
    broken.type = 0x20;
    broken.payload = bitmapPayloadRaw(160, 80, 8, Bytes(12, 0), Bytes(4, 0));
    chunks.push_back(broken);
    TempDir dir("tavrin-playback");
    const auto path = dir / "broken.vdx";
    writeFileBytes(path, buildVdx(chunks, 15));

    EXPECT_THROW(playVdxToEnd(state, path.string(), nullptr), std::runtime_error);
    EXPECT_EQ(Seams::events, (std::vector<std::string>{"pcm play 44100", "pcm stop"}));
    EXPECT_TRUE(logHas("play end '" + path.string() + "' skipped=false restored-frame=3"));
    expectViewStateBack(view);
}

TEST_F(PlaybackTest, FailingPresentRestoresAsAFinishedPlayback) {
    setViewState();
    const VdxVideo* view = state.viewVideo.get();
    auto video = decodedVideo("clip", 30, 15, pcmPerSecond * 2);
    RecordingBackend::onFrame = [](PresentedFrame frame) {
        if (shownFrame(frame) == 4) throw std::runtime_error("device lost");
    };
    EXPECT_THROW(playVdxSkippable(state, "clip", video.get(), false), std::runtime_error);
    EXPECT_EQ(Seams::events.back(), "pcm stop");
    expectViewStateBack(view);
    // The played video was never the view's: it is still whole.
    EXPECT_EQ(video->rgbFrames.size(), 30u);
}

}  // namespace
}  // namespace tavrin
