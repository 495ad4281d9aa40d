#include "music_test_support.h"

#include <algorithm>
#include <fstream>

#include "audio/soundfont/soundfont.h"
#include "support/spectrum.h"
#include <iterator>

namespace tavrin::testing {

const std::vector<std::uint8_t>& defaultSoundFontBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream in(TAVRIN_DEFAULT_SOUNDFONT_FILE, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

EmbeddedResource defaultSoundFontResource() {
    EmbeddedResource resource;
    resource.status = EmbeddedResource::Status::found;
    resource.data = defaultSoundFontBytes();
    return resource;
}

std::vector<TestSong> testSongs() {
    std::vector<TestSong> songs;
    songs.push_back({"gu61.xmi", xmiEntry(fourNoteXmiEvents())});
    {
        // Six seconds: a note each second.
        XmiEventWriter song;
        song.program(0, 0);
        for (int i = 0; i < 6; ++i) song.noteOn(0, 60 + i, 100, 100).delay(120);
        songs.push_back({"long.xmi", xmiEntry(song.endOfTrack().bytes())});
    }
    {
        // Loops as a whole by its own markers: half a second.
        XmiEventWriter song;
        song.controller(0, 116, 0).program(0, 73).noteOn(0, 69, 100, 50).delay(60).controller(0, 117, 127).endOfTrack();
        songs.push_back({"loop.xmi", xmiEntry(song.bytes())});
    }
    {
        // Half a second of A4 held up to the end of the track.
        XmiEventWriter song;
        song.program(0, 73).noteOn(0, 69, 100, 60).delay(60).endOfTrack();
        songs.push_back({"held.xmi", xmiEntry(song.bytes())});
    }
    songs.push_back({"empty.xmi", xmiEntry(XmiEventWriter().endOfTrack().bytes())});
    {
        XmiEventWriter song;
        song.program(0, 73).noteOn(0, 81, 100, 12).delay(12).endOfTrack();
        songs.push_back({"short.XMI", xmiEntry(song.bytes())});
    }
    // Two entries of one key: the first one counts.
    songs.push_back({"short.old", xmiEntry(XmiEventWriter().endOfTrack().bytes())});
    // Broken: the index names it, the conversion refuses it.
    songs.push_back({"broken.xmi", {0x90}});
    return songs;
}

void resetMusicState() {
    musicState.backgroundSong.clear();
    musicState.savedPosition = 0.0;
    musicState.midiMode.clear();
    musicState.soundFont = "default.sf2";
    musicState.midiBank = 0;
    musicState.musicPlaying = false;
    for (EngineControl* engine : {&wavetableEngine, &oplEngine}) {
        std::lock_guard lock(engine->mutex);
        engine->request = MusicRequest{};
        engine->requestCounter = 0;
        engine->preparedCounter = 0;
        engine->startedCounter = 0;
    }
}

void MusicTest::SetUp() {
    AudioTest::SetUp();
    embeddedSoundFontReader = &defaultSoundFontResource;
    std::vector<HvbMember> members;
    for (const TestSong& song : testSongs()) members.push_back({song.entry, song.bytes});
    writeHvbPair(data_.path(), "XMI", buildHvb(members));
    previousRoot_ = assetRootDir;
    setAssetRoot(data_.path());
    resetMusicState();
}

void MusicTest::TearDown() {
    shutdownMusic();
    resetMusicState();
    assetRootDir = previousRoot_;
    embeddedSoundFontReader = &readEmbeddedSoundFontResource;
    AudioTest::TearDown();
}

std::size_t attackOnset(const std::vector<float>& mono, double rate, std::size_t from, std::size_t to) {
    const auto window = static_cast<std::size_t>(rate / 200);
    const auto step = static_cast<std::size_t>(rate / 1000);
    to = std::min(to, mono.size() > window ? mono.size() - window : 0);
    std::vector<double> levels;
    for (std::size_t at = from; at < to; at += step) {
        double sum = 0;
        for (std::size_t i = 0; i < window; ++i) sum += double(mono[at + i]) * mono[at + i];
        levels.push_back(std::sqrt(sum / window));
    }
    if (levels.empty()) return mono.size();
    // The lowest point before the highest one.
    const std::size_t top = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    const std::size_t low =
        static_cast<std::size_t>(std::min_element(levels.begin(), levels.begin() + top + 1) - levels.begin());
    const double rise = levels[low] + (levels[top] - levels[low]) / 10;
    for (std::size_t i = low; i <= top; ++i) {
        if (levels[i] >= rise) return from + i * step + window / 2;
    }
    return mono.size();
}

double soundFontNoteHz(int program, int key, double rate) {
    auto loaded = SoundFont::loadMemory(defaultSoundFontBytes());
    EXPECT_TRUE(loaded.ok());
    SoundFont font = std::move(loaded).value();
    setupSoundFontChannels(font, static_cast<int>(rate));
    font.channelSetPresetNumber(0, program, false);
    font.channelNoteOn(0, key, 100 / 127.0f);
    const auto skip = static_cast<std::size_t>(rate * 0.05);
    const auto length = static_cast<std::size_t>(rate * 0.1);
    std::vector<float> out((skip + length) * 2);
    font.renderFloat(out.data(), static_cast<int>(skip + length), false);
    const std::vector<float> left = channelOf(out, 0);
    return peakFrequency(std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(skip), left.end()), rate);
}

std::size_t firstSound(const std::vector<float>& mono, float threshold) {
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::fabs(mono[i]) > threshold) return i;
    }
    return mono.size();
}

std::size_t soundEnd(const std::vector<float>& mono, float threshold) {
    for (std::size_t i = mono.size(); i > 0; --i) {
        if (std::fabs(mono[i - 1]) > threshold) return i;
    }
    return 0;
}

std::size_t silenceAfter(const std::vector<float>& mono, std::size_t from, std::size_t frames) {
    std::size_t run = 0;
    for (std::size_t i = from; i < mono.size(); ++i) {
        run = std::fabs(mono[i]) < silentSample ? run + 1 : 0;
        if (run == frames) return i + 1 - frames;
    }
    return mono.size();
}

::testing::AssertionResult endsOnSilence(const std::vector<float>& mono, std::size_t from, std::size_t to,
                                         std::size_t silence, double rate) {
    to = std::min(to, mono.size());
    const std::vector<float> part(mono.begin() + static_cast<std::ptrdiff_t>(from),
                                  mono.begin() + static_cast<std::ptrdiff_t>(to));
    const std::size_t end = soundEnd(part);
    if (end == 0) return ::testing::AssertionFailure() << "no sound at all";
    const float last = levelBeforeEnd(part, static_cast<std::size_t>(rate / 1000));
    if (last >= 0.01f) {
        return ::testing::AssertionFailure() << "the sound stops at " << last << " at frame " << from + end;
    }
    // What is left of the release below the threshold, then silence.
    if (silenceAfter(part, end, silence) == part.size()) {
        return ::testing::AssertionFailure() << "no " << silence << " frames of silence after frame " << from + end;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult continuesThrough(const std::vector<float>& mono, std::size_t frame, double rate) {
    const auto ms = static_cast<std::size_t>(rate / 1000);
    if (frame < 20 * ms || frame + 10 * ms > mono.size()) {
        return ::testing::AssertionFailure() << "frame " << frame << " is too near the record's ends";
    }
    const std::span<const float> all(mono);
    const std::span<const float> before = all.subspan(frame - 20 * ms, 20 * ms);
    const float level = peakAbs(before);
    if (level < 1e-3f) return ::testing::AssertionFailure() << "nothing sounds before frame " << frame;
    for (std::size_t at = frame; at < frame + 10 * ms; at += ms) {
        const float peak = peakAbs(all.subspan(at, ms));
        if (peak < level / 5) {
            return ::testing::AssertionFailure() << "a gap at frame " << at << ": " << peak << " after " << level;
        }
    }
    float steadyStep = 0;
    for (std::size_t i = 1; i < before.size(); ++i) steadyStep = std::max(steadyStep, std::fabs(before[i] - before[i - 1]));
    for (std::size_t i = frame - 5 * ms; i < frame + 5 * ms; ++i) {
        const float step = std::fabs(mono[i] - mono[i - 1]);
        if (step > 2.5f * steadyStep) {
            return ::testing::AssertionFailure() << "a step of " << step << " at frame " << i << " (the note moves "
                                                 << steadyStep << " at most)";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tavrin::testing
