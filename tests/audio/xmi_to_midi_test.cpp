#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/xmi_to_midi.h"
#include "core/asset_root.h"
#include "support/archive_fixtures.h"
#include "support/xmi_writer.h"

namespace tavrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::xmiEntry;

// Walks a standard MIDI track the way a player reads it; fails the test
// when the track is not well formed.
void expectWellFormedTrack(const Bytes& midi) {
    ASSERT_GE(midi.size(), 22u);
    ASSERT_EQ(Bytes(midi.begin(), midi.begin() + 18),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k'}));
    const std::uint32_t length = (std::uint32_t(midi[18]) << 24) | (std::uint32_t(midi[19]) << 16) |
                                 (std::uint32_t(midi[20]) << 8) | midi[21];
    ASSERT_EQ(length, midi.size() - 22);
    const std::uint8_t* p = midi.data() + 22;
    const std::uint8_t* end = midi.data() + midi.size();
    while (p < end) {
        readVarLength(p, end);
        ASSERT_LT(p, end);
        const std::uint8_t status = *p++;
        ASSERT_GE(status, 0x80) << "running status or data byte where an event belongs";
        if (status < 0xF0) {
            const int data = (status & 0xE0) == 0xC0 ? 1 : 2;
            for (int i = 0; i < data; ++i) {
                ASSERT_LT(p, end);
                ASSERT_LT(*p++, 0x80);
            }
        } else if (status == 0xF0 || status == 0xF7) {
            const std::uint32_t n = readVarLength(p, end);
            ASSERT_LE(n, std::size_t(end - p));
            p += n;
        } else {
            ASSERT_EQ(status, 0xFF);
            ASSERT_LT(p, end);
            const std::uint8_t type = *p++;
            const std::uint32_t n = readVarLength(p, end);
            ASSERT_LE(n, std::size_t(end - p));
            if (type == 0x51) {
                ASSERT_EQ(n, 3u);
                ASSERT_GE(end - p, 3);
                ASSERT_NE(p[0] | p[1] | p[2], 0);
            }
            if (type == 0x2F) {
                ASSERT_EQ(p + n, end) << "events after end of track";
            }
            p += n;
        }
    }
}

Bytes trackOf(const Bytes& midi) { return Bytes(midi.begin() + 22, midi.end()); }

std::string errorOf(const Bytes& entry) {
    try {
        convertXmiDataToMidi(entry);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(XmiToMidi, ConvertsEventStreams) {
    struct Case {
        const char* what;
        Bytes events;
        Bytes track;
    };
    const Case cases[] = {
        {"note due at the end of a delay closes after the next event at that tick",
         {0x90, 0x3C, 0x40, 0x0A, 0x0A, 0xC0, 0x05, 0xFF, 0x2F, 0x00},
         {0x00, 0x90, 0x3C, 0x40, 0x81, 0x20, 0xC0, 0x05, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00}},
        {"note-offs placed inside a delay",
         {0x90, 0x3C, 0x40, 0x05, 0x91, 0x3E, 0x50, 0x14, 0x1E, 0xB0, 0x07, 0x64, 0xFF, 0x2F, 0x00},
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x3E, 0x50, 0x50, 0x80, 0x3C, 0x7F, 0x81, 0x70, 0x81, 0x3E, 0x7F, 0x81,
          0x20, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}},
        {"a delay is the sum of its run of bytes",
         {0x7F, 0x7F, 0x02, 0xE1, 0x00, 0x40, 0xFF, 0x2F, 0x00},
         // 256 ticks x 16 = 4096
         {0xA0, 0x00, 0xE1, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00}},
        {"a tempo event changes the scale of the deltas after it; no end of track",
         {0x01, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x01, 0xC0, 0x01},
         {0x10, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x08, 0xC0, 0x01}},
        {"end of track closes every pending note; bytes after it are ignored",
         {0x90, 0x3C, 0x40, 0x81, 0x00, 0x92, 0x40, 0x41, 0x03, 0xFF, 0x2F, 0x00, 0x90, 0x01},
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0x92, 0x40, 0x41, 0x00, 0x82, 0x40, 0x7F, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0xFF,
          0x2F, 0x00}},
        {"meta event of length 0", {0xFF, 0x01, 0x00}, {0x00, 0xFF, 0x01, 0x00}},
        {"sysex copied with its count", {0xF0, 0x03, 0x01, 0x02, 0xF7}, {0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7}},
        // Left open, they would sound for ever.
        {"a stream without an end of track closes its pending notes at its end",
         {0x90, 0x3C, 0x40, 0x05, 0x91, 0x3E, 0x50, 0x09, 0x01, 0xC0, 0x01},
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x3E, 0x50, 0x10, 0xC0, 0x01, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0x81, 0x3E,
          0x7F}},
        {"2-byte and 3-byte channel events",
         {0x80, 0x01, 0x02, 0xA3, 0x04, 0x05, 0xD4, 0x06, 0xEF, 0x07, 0x08},
         {0x00, 0x80, 0x01, 0x02, 0x00, 0xA3, 0x04, 0x05, 0x00, 0xD4, 0x06, 0x00, 0xEF, 0x07, 0x08}},
    };
    for (const Case& c : cases) {
        const Bytes midi = convertXmiDataToMidi(xmiEntry(c.events));
        EXPECT_EQ(trackOf(midi), c.track) << c.what;
        expectWellFormedTrack(midi);
    }
}

// Reads the track's events' absolute MIDI ticks.
std::vector<std::uint64_t> eventTicks(const Bytes& midi) {
    std::vector<std::uint64_t> ticks;
    const std::uint8_t* p = midi.data() + 22;
    const std::uint8_t* end = midi.data() + midi.size();
    std::uint64_t now = 0;
    while (p < end) {
        now += readVarLength(p, end);
        ticks.push_back(now);
        const std::uint8_t status = *p++;
        if (status == 0xFF) {
            ++p;
            p += readVarLength(p, end);
        } else {
            p += (status & 0xE0) == 0xC0 ? 1 : 2;
        }
    }
    return ticks;
}

TEST(XmiToMidi, TimesAreRoundedOnTheSongsTimeLineNotDeltaByDelta) {
    // At 750000 µs a quarter an XMI tick is 10 2/3 MIDI ticks: rounded one
    // by one, 190 of them would come out 63 ticks (39 ms) late.
    struct Case {
        std::uint32_t tempo;
        double midiTicksPerXmiTick;
    };
    for (const Case& c : {Case{750000, 32.0 / 3}, Case{500000, 16}, Case{1000000, 8}, Case{333333, 24.000024}}) {
        Bytes events = {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(c.tempo >> 16),
                        static_cast<std::uint8_t>(c.tempo >> 8), static_cast<std::uint8_t>(c.tempo)};
        for (int i = 0; i < 190; ++i) events.insert(events.end(), {0x01, 0xC0, 0x01});
        events.insert(events.end(), {0xFF, 0x2F, 0x00});
        const std::vector<std::uint64_t> ticks = eventTicks(convertXmiDataToMidi(xmiEntry(events)));
        ASSERT_EQ(ticks.size(), 192u);
        for (int i = 1; i <= 190; ++i) {
            EXPECT_EQ(ticks[static_cast<std::size_t>(i)],
                      static_cast<std::uint64_t>(std::floor(i * c.midiTicksPerXmiTick + 0.5)))
                << c.tempo << " event " << i;
        }
    }
    // A tempo change in the middle: the time line goes on from the exact
    // point of the change.
    const Bytes events = {0xFF, 0x51, 0x03, 0x0B, 0x71, 0xB0,  // 750000
                          0x01, 0xC0, 0x01,                    // 10.667
                          0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500000 at 10.667
                          0x01, 0xC0, 0x01,                    // 26.667
                          0x02, 0xC0, 0x01};                   // 58.667
    EXPECT_EQ(eventTicks(convertXmiDataToMidi(xmiEntry(events))), (std::vector<std::uint64_t>{0, 11, 11, 27, 59}));
}

TEST(XmiToMidi, BranchTableIsSkipped) {
    const Bytes events = {0x90, 0x3C, 0x40, 0x05, 0xFF, 0x2F, 0x00};
    const Bytes plain = convertXmiDataToMidi(xmiEntry(events));
    EXPECT_EQ(convertXmiDataToMidi(xmiEntry(events, 0)), plain);
    EXPECT_EQ(convertXmiDataToMidi(xmiEntry(events, 3)), plain);
}

TEST(XmiToMidi, SameKeyNoteOffComesBeforeTheNextNoteOn) {
    // The first C ends exactly when the second starts.
    Bytes midi = convertXmiDataToMidi(xmiEntry({0x90, 0x3C, 0x40, 0x0A, 0x0A, 0x90, 0x3C, 0x50, 0x05, 0x05, 0xFF, 0x2F}));
    EXPECT_EQ(trackOf(midi), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x81, 0x20, 0x80, 0x3C, 0x7F, 0x00, 0x90, 0x3C, 0x50, 0x50,
                                    0x80, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00}));
    expectWellFormedTrack(midi);
    // Another key at that tick, or the same key on another channel, keeps
    // its note-off after the event.
    midi = convertXmiDataToMidi(xmiEntry({0x90, 0x3C, 0x40, 0x0A, 0x0A, 0x90, 0x3E, 0x50, 0x05, 0xFF, 0x2F}));
    EXPECT_EQ(trackOf(midi), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x81, 0x20, 0x90, 0x3E, 0x50, 0x00, 0x80, 0x3C, 0x7F, 0x00,
                                    0x80, 0x3E, 0x7F, 0x00, 0xFF, 0x2F, 0x00}));
    midi = convertXmiDataToMidi(xmiEntry({0x90, 0x3C, 0x40, 0x0A, 0x0A, 0x91, 0x3C, 0x50, 0x05, 0xFF, 0x2F}));
    EXPECT_EQ(trackOf(midi), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x81, 0x20, 0x91, 0x3C, 0x50, 0x00, 0x80, 0x3C, 0x7F, 0x00,
                                    0x81, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(XmiToMidi, StrayStatusBytesLeaveNoTrace) {
    // F4 before a delay and FE after it have no conversion rule.
    const Bytes midi =
        convertXmiDataToMidi(xmiEntry({0x90, 0x3C, 0x40, 0x05, 0xF4, 0x0A, 0xFE, 0xC0, 0x05, 0xF9, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(trackOf(midi), (Bytes{0x00, 0x90, 0x3C, 0x40, 0x50, 0x80, 0x3C, 0x7F, 0x50, 0xC0, 0x05, 0x00, 0xFF, 0x2F,
                                    0x00}));
    expectWellFormedTrack(midi);
    // Stray bytes between two delays: the delays add up.
    const Bytes twoDelays = convertXmiDataToMidi(xmiEntry({0x02, 0xF1, 0x03, 0xC0, 0x05}));
    EXPECT_EQ(trackOf(twoDelays), (Bytes{0x50, 0xC0, 0x05}));
}

TEST(XmiToMidi, LongMetaEventGetsAVariableLengthSize) {
    Bytes events = {0xFF, 0x01, 200};
    for (int i = 0; i < 200; ++i) events.push_back(static_cast<std::uint8_t>('a' + i % 26));
    events.insert(events.end(), {0xFF, 0x2F, 0x00});
    const Bytes midi = convertXmiDataToMidi(xmiEntry(events));
    Bytes expected = {0x00, 0xFF, 0x01, 0x81, 0x48};
    expected.insert(expected.end(), events.begin() + 3, events.begin() + 203);
    expected.insert(expected.end(), {0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(trackOf(midi), expected);
    expectWellFormedTrack(midi);
}

TEST(XmiToMidi, ReportsMalformedInput) {
    Bytes shortHeader(57, 0);
    Bytes timbTooLong = xmiEntry({0xC0, 0x01});
    timbTooLong[53] = 0xFF;
    Bytes evntTooLong = xmiEntry({0xC0, 0x01});
    evntTooLong[evntTooLong.size() - 3] = 0x03;  // declares 3 event bytes, 2 present
    Bytes noEvnt(58, 0);  // TIMB length 0, then 4 bytes only
    Bytes rbrnShort = xmiEntry({});
    rbrnShort.resize(58);
    rbrnShort.insert(rbrnShort.end(), {'R', 'B', 'R', 'N', 0, 0, 0, 2, 5});
    Bytes rbrnTooMany = xmiEntry({0xC0, 0x01}, 1);
    rbrnTooMany[66] = 0x40;  // 64 branch records declared, one present

    struct Case {
        const char* what;
        Bytes entry;
        const char* message;
    };
    const Case cases[] = {
        {"57-byte entry", shortHeader, "Truncated XMI header"},
        {"TIMB longer than entry", timbTooLong, "XMI TIMB chunk exceeds entry"},
        {"RBRN cut short", rbrnShort, "Truncated XMI RBRN chunk"},
        {"RBRN table too long", rbrnTooMany, "XMI branch table exceeds entry"},
        {"no EVNT", noEvnt, "Missing XMI EVNT chunk"},
        {"EVNT longer than entry", evntTooLong, "XMI EVNT chunk exceeds entry"},
        {"delay at the end", xmiEntry({0xC0, 0x01, 0x05}), "Truncated XMI delay"},
        {"note-off", xmiEntry({0x80, 0x01}), "Truncated XMI note-off event"},
        {"key pressure", xmiEntry({0xA0, 0x01}), "Truncated XMI key-pressure event"},
        {"control change", xmiEntry({0xB0, 0x01}), "Truncated XMI control-change event"},
        {"pitch bend", xmiEntry({0xE0}), "Truncated XMI pitch-bend event"},
        {"program change", xmiEntry({0xC0}), "Truncated XMI program-change event"},
        {"channel pressure", xmiEntry({0xD0}), "Truncated XMI channel-pressure event"},
        {"note-on", xmiEntry({0x90, 0x3C}), "Truncated XMI note-on event"},
        {"note duration missing", xmiEntry({0x90, 0x3C, 0x40}), "Truncated XMI note duration"},
        {"note duration cut", xmiEntry({0x90, 0x3C, 0x40, 0x81}), "Truncated XMI note duration"},
        {"note duration of 5 bytes", xmiEntry({0x90, 0x3C, 0x40, 0x81, 0x81, 0x81, 0x81, 0x01}),
         "XMI note duration is too long"},
        {"meta without type", xmiEntry({0xFF}), "Truncated XMI meta event"},
        {"meta without length", xmiEntry({0xFF, 0x01}), "Truncated XMI meta length"},
        {"meta data too long", xmiEntry({0xFF, 0x01, 0x03, 0x41, 0x42}), "XMI meta event exceeds EVNT chunk"},
        {"sysex count cut", xmiEntry({0xF0, 0x81}), "Truncated MIDI variable-length value"},
        {"sysex data too long", xmiEntry({0xF0, 0x05, 0x01}), "XMI SysEx event exceeds EVNT chunk"},
        {"zero tempo", xmiEntry({0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}), "Invalid XMI tempo event"},
        {"two-byte tempo", xmiEntry({0xFF, 0x51, 0x02, 0x07, 0xA1, 0xC0, 0x01}), "Invalid XMI tempo event"},
        {"four-byte tempo", xmiEntry({0xFF, 0x51, 0x04, 0x07, 0xA1, 0x20, 0x00}), "Invalid XMI tempo event"},
        {"status byte as note data", xmiEntry({0x90, 0x3C, 0x90, 0x05}), "Invalid data byte in XMI channel event"},
        {"status byte as controller data", xmiEntry({0xB0, 0xB0, 0x01}), "Invalid data byte in XMI channel event"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.entry), c.message) << c.what;
}

TEST(XmiToMidi, DelaysBeyondTheMidiRangeAreErrors) {
    // 2^24 XMI ticks fit the intermediate stream but not after scaling by 16.
    Bytes events(132200, 0x7F);
    events.insert(events.end(), {0xC0, 0x01});
    EXPECT_EQ(errorOf(xmiEntry(events)), "Converted MIDI delta time is too large");
    // Just below: 2^24 - 1 ticks scale to 2^28 - 16.
    Bytes fits(132104, 0x7F);  // 16777208 ticks
    fits.insert(fits.end(), {0x07, 0xC0, 0x01});
    const Bytes midi = convertXmiDataToMidi(xmiEntry(fits));
    EXPECT_EQ(trackOf(midi), (Bytes{0xFF, 0xFF, 0xFF, 0x70, 0xC0, 0x01}));
}

TEST(XmiToMidi, VariableLengthQuantities) {
    struct Case {
        std::uint32_t value;
        Bytes bytes;
    };
    const Case cases[] = {{0, {0x00}},         {127, {0x7F}},           {128, {0x81, 0x00}},
                          {0x3FFF, {0xFF, 0x7F}}, {0x4000, {0x81, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const Case& c : cases) {
        Bytes out;
        writeVarLength(out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
        const std::uint8_t* p = out.data();
        EXPECT_EQ(readVarLength(p, out.data() + out.size()), c.value);
        EXPECT_EQ(p, out.data() + out.size());
    }
    Bytes out;
    EXPECT_THROW(writeVarLength(out, 0x10000000), std::runtime_error);
    const Bytes five = {0x81, 0x81, 0x81, 0x81, 0x01};
    const std::uint8_t* p = five.data();
    try {
        readVarLength(p, five.data() + five.size());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "MIDI variable-length value is too long");
    }
    const Bytes three = {0x00, 0x01, 0x02};
    p = three.data();
    try {
        readBigEndian32(p, three.data() + three.size());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Truncated XMI 32-bit field");
    }
}

// Reads the entry from XMI.HVB in the data root.
TEST(XmiToMidi, ReadsEntriesFromTheArchiveInTheDataRoot) {
    const std::filesystem::path savedRoot = getAssetRoot();
    testing::TempDir dir("tavrin-xmi");
    const Bytes first = xmiEntry({0x90, 0x3C, 0x40, 0x05, 0xFF, 0x2F, 0x00});
    const Bytes second = xmiEntry({0xC0, 0x07});
    const testing::HvbArchive archive = testing::buildHvb({{"A.XMI", first}, {"B.XMI", second}});
    testing::writeHvbPair(dir.path(), "xmi", archive);  // lower case on disk
    assetRootDir = dir.path();

    EXPECT_EQ(convertXmiToMidi(archive.index[1]), convertXmiDataToMidi(second));
    EXPECT_EQ(convertXmiToMidi(archive.index[0]), convertXmiDataToMidi(first));
    RlEntry beyond = archive.index[1];
    beyond.length += 1;
    try {
        convertXmiToMidi(beyond);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to read complete XMI entry: B.XMI");
    }
    // An index that claims 4 GB is refused without reading.
    RlEntry huge{"H.XMI", 0, 0xFFFFFFFFull};
    EXPECT_THROW(convertXmiToMidi(huge), std::runtime_error);

    ASSERT_TRUE(std::filesystem::remove(dir / "xmi.HVB"));
    try {
        convertXmiToMidi(archive.index[0]);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to open XMI.HVB");
    }
    assetRootDir = savedRoot;
}

}  // namespace
}  // namespace tavrin
