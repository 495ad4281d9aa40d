// Writes forged games for the black-box tests of the game window, and the
// pictures their videos must show:
//
//   make_game_fixtures OUT
//
//   OUT/boot/      SCRIPT.QSX boots into FH room1 (8 frames at 4 per second)
//   OUT/two/       SCRIPT.QSX plays FH clipa, sleeps 500 ticks, plays FH clipb
//                  (4 frames each at 8 per second)
//   OUT/long/      SCRIPT.QSX plays FH long (100 frames at 10 per second)
//   OUT/intro/     no SCRIPT.QSX: INTRO davedi (80 frames) only
//   OUT/music/     XMI.RL and XMI.HVB holding "gu61.xmi", the intro's song:
//                  program 73 on channel 0, A4 C5 E5 A5 250 ms apart, each
//                  held 200 ms, the end of the track 250 ms after the last
//   OUT/music-long/ XMI.RL and XMI.HVB holding a "gu61.xmi" of 5 minutes
//                  (a song that goes on while a test changes its volume,
//                  however slow the machine): program 73, A4 every 250 ms,
//                  held 200 ms
//   OUT/music-held/ a "gu61.xmi" whose chord (flute A4, strings C5) sounds
//                  up to the song's end at 1 s
//   OUT/music-loop/ a "gu61.xmi" of that chord held half a second, marked to
//                  loop as a whole
//   OUT/grate/     SCRIPT.QSX loads the child script grate.qsx, which sets
//                  variable 0xF8 to 0x31 and plays MC mg_thru (4 frames at 8
//                  per second): the grate's exit into the dungeon view
//   OUT/shut/      the same child script with variable 0xF8 at 0x30: the
//                  video plays and stays, the grate does not open
//   OUT/editor/    scripts for the script editor: SCRIPT.QSX shows N hall
//                  (12 frames with a second of sound) and waits in an input
//                  loop with a HOTSPOT_RECT (100,150)-(299,249) and a
//                  HOTSPOT_RIGHT; alpha.qsx (no input loop), broken.qsx (an
//                  unknown opcode), Zeta.QSX (1000 NOPs: a listing longer
//                  than an edit control takes by default) and notes.txt;
//                  with the N archive and the listings the script tools
//                  write of SCRIPT.QSX in OUT/expected/SCRIPT.QSX.asm
//   OUT/session/   SCRIPT.QSX laid out as the game's: a main menu (FH menu) with
//                  a new-game hotspot (left half of the band, to 0x03E8) and a
//                  room hotspot (right half) to room B (FH roomb, 8 frames at 4 per
//                  second; its top bar
//                  leads to 0x17AB, a hotspot anywhere to room C, FH roomc);
//                  the game menu at 0x17AB (FH gmenu) with its loop at 0x17D4:
//                  Save (band rows 80-179), Load (180-279), both of slot 3,
//                  and Resume (280-399) to 0x1C55, which goes back to the room
//                  variable 0x30 names ('b' or 'c'; Load goes there too); the
//                  new game at 0x03E8 plays FH in1, in2, in3 (4 frames each at
//                  2 per second: a watch of the screen sees most of each even
//                  on a busy machine), then the first room's still f_1bc
//   OUT/ghost/     the grate game whose child script, after mg_thru, gives
//                  reference 0x3C57: the ghost is prepared and hunts the
//                  player. Its MC archive also holds m_death (0x3C53, 20
//                  frames at 15 per second, all of one colour) and m_ghostb
//                  (a grey room, a magenta figure moving in from frame 3,
//                  and a 660 Hz tone of 20 seconds); the other entries up to
//                  0x3C57 are 8 x 8 fillers
//   OUT/expected/  NAME.frames: one line per frame of video NAME, the colour
//                  its whole picture shows as six hexadecimal digits (RRGGBB)
//
// Every folder holds the same FH, INTRO and MC archives (FH also holds the
// first room's still views f_1bc and f_1fb; the ghost game has an MC of its
// own). Each frame of every video is one colour of
// its own, from a palette shared by all videos; the expected colours come
// from the pictures and the palette, never from the decoder.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "script/qsx_test_scripts.h"
#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "support/vdx_writer.h"
#include "support/xmi_writer.h"
#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"
#include "tools/script/rl_name_table.h"

namespace fs = std::filesystem;
using namespace tavrin::testing;
using tavrin::qsxtest::Script;

namespace {

struct Clip {
    const char* name;
    int frames;
    int firstColour;  // palette index of its first frame
};

// Archive FH: entries in this order give the references 0x1400, 0x1401, ...
const Clip roomClips[] = {{"room1", 8, 1},   {"clipa", 4, 10},  {"clipb", 4, 15},
                          {"long", 100, 20}, {"f_1bc", 1, 130}, {"f_1fb", 1, 125},
                          {"menu", 2, 224},  {"roomb", 8, 226}, {"gmenu", 2, 234},
                          {"roomc", 4, 236}, {"in1", 4, 240},   {"in2", 4, 244},
                          {"in3", 4, 248}};
const Clip introClips[] = {{"davedi", 80, 140}, {"rolmid", 2, 190}, {"genmid", 2, 195}};
// Archive MC: mg_thru is its first entry, reference 0x3C00.
const Clip grateClips[] = {{"mg_thru", 4, 220}};

Palette gamePalette() {
    Palette palette{};
    std::set<std::uint32_t> seen;
    for (int i = 1; i < 256; ++i) {
        const std::uint8_t r = static_cast<std::uint8_t>(20 + (i * 7) % 220);
        const std::uint8_t g = static_cast<std::uint8_t>(30 + (i * 13) % 200);
        const std::uint8_t b = static_cast<std::uint8_t>(255 - i);
        palette[i * 3] = r;
        palette[i * 3 + 1] = g;
        palette[i * 3 + 2] = b;
        if (!seen.insert(r << 16 | g << 8 | b).second) throw std::runtime_error("palette colours repeat");
    }
    return palette;
}

Picture solid(std::uint8_t index) { return Picture{640, 320, Bytes(640 * 320, index)}; }

Bytes clipVideo(const Clip& clip, const Palette& palette, const fs::path& expected) {
    std::vector<ChunkSpec> chunks;
    std::string colours;
    for (int n = 0; n < clip.frames; ++n) {
        const Picture picture = solid(static_cast<std::uint8_t>(clip.firstColour + n));
        chunks.push_back(bitmapChunk(picture, palette, true));
        const Bytes rgb = pictureToRgb(picture, palette);
        colours += fmt::format("{:02x}{:02x}{:02x}\n", rgb[0], rgb[1], rgb[2]);
    }
    writeFileText(expected / (std::string(clip.name) + ".frames"), colours);
    return buildVdx(chunks, 15);
}

struct Archives {
    std::vector<HvbMember> room;
    std::vector<HvbMember> intro;
    std::vector<HvbMember> grate;
};

void writeArchives(const fs::path& folder, const Archives& archives) {
    fs::create_directories(folder);
    writeHvbPair(folder, "FH", buildHvb(archives.room));
    writeHvbPair(folder, "INTRO", buildHvb(archives.intro));
    writeHvbPair(folder, "MC", buildHvb(archives.grate));
}

void writeScript(const fs::path& folder, std::initializer_list<std::string_view> lines) {
    writeFileBytes(folder / "SCRIPT.QSX", qsxScript(lines));
}

// The main script hands over to the child script at once; the child sets the
// grate's variable (a value list stores each byte less '0': 'a' is 0x31, '`'
// is 0x30) and plays the exit video. With `chase` it then gives the ghost's
// reference 0x3C57, which the dungeon takes over once it is shown.
void writeGrateGame(const fs::path& folder, std::string_view setGrateVariable, bool chase = false) {
    writeScript(folder, {
                            "3F 67 72 61 74 65 2E 71 73 78 00   LOADSCRIPT grate.qsx",
                            "0B         INPUTLOOPSTART",
                            "13         INPUTLOOPEND",
                            "2A         ENDSCRIPT",
                        });
    const std::string_view rate = "48 08      SET_VDX_RATE_OVERRIDE 8";
    const std::string_view exit = "09 00 3C   VIDEOREF MC mg_thru";
    const std::string_view loop = "0B         INPUTLOOPSTART";
    const std::string_view loopEnd = "13         INPUTLOOPEND";
    const std::string_view end = "2A         ENDSCRIPT";
    writeFileBytes(folder / "grate.qsx",
                   chase ? qsxScript({setGrateVariable, rate, exit, "09 57 3C   VIDEOREF MC 0x3C57", loop, loopEnd, end})
                         : qsxScript({setGrateVariable, rate, exit, loop, loopEnd, end}));
}

// The ghost's clip: frame 0 a plain grey room (the plate), a magenta figure
// (a body of 80 x 200 pixels under a head of 40 x 40, one region) walking in from the
// left from frame 3 on, its feet on row 300; a 660 Hz tone of 20 seconds
// (8-bit unsigned, 22050 Hz, mono).
Bytes ghostVideo(int frames) {
    Palette palette{};
    palette[3] = 96;  // index 1: the room
    palette[4] = 96;
    palette[5] = 96;
    palette[6] = 255;  // index 2: the figure
    palette[7] = 0;
    palette[8] = 255;
    const Picture plate = solid(1);
    std::vector<ChunkSpec> chunks{bitmapChunk(plate, palette, true)};
    Bytes tone(22050 * 20);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::uint8_t>(128.0 + 100.0 * std::sin(2.0 * 3.14159265358979 * 660.0 * i / 22050.0));
    }
    chunks.push_back(audioChunk(tone));
    Picture previous = plate;
    for (int frame = 1; frame < frames; ++frame) {
        Picture next = plate;
        if (frame >= 3) {
            const int left = std::min(120 + 16 * frame, 280);
            for (int y = 100; y < 300; ++y) {
                for (int x = left; x < left + 80; ++x) next.at(x, y) = 2;
            }
            for (int y = 60; y < 100; ++y) {
                for (int x = left + 20; x < left + 60; ++x) next.at(x, y) = 2;
            }
        }
        chunks.push_back(deltaChunk(encodeDelta(previous, next), true));
        previous = next;
    }
    return buildVdx(chunks, 15);
}

// The ghost game's MC archive: mg_thru, fillers, m_death at 0x53, m_ghostb at
// 0x54, fillers up to 0x57.
std::vector<HvbMember> ghostGameArchive(const std::vector<HvbMember>& grate, const Palette& palette,
                                        const fs::path& expected) {
    std::vector<HvbMember> members = grate;
    const Bytes filler = buildVdx({bitmapChunk(Picture{8, 8, Bytes(64, 5)}, palette)}, 15);
    while (members.size() < 0x53) members.push_back({fmt::format("fill{:02x}.vdx", members.size()), filler});
    std::vector<ChunkSpec> death;
    for (int n = 0; n < 20; ++n) death.push_back(bitmapChunk(solid(235), palette, true));
    const Bytes rgb = pictureToRgb(solid(235), palette);
    writeFileText(expected / "m_death.colour", fmt::format("{:02x}{:02x}{:02x}\n", rgb[0], rgb[1], rgb[2]));
    members.push_back({"m_death.vdx", buildVdx(death, 15)});
    members.push_back({"m_ghostb.vdx", ghostVideo(30)});
    while (members.size() < 0x58) members.push_back({fmt::format("fill{:02x}.vdx", members.size()), filler});
    return members;
}

// References of the session's clips in FH (their entry indices above).
constexpr std::uint16_t fhStill = 0x1404, fhMenu = 0x1406, fhRoomB = 0x1407, fhGameMenu = 0x1408, fhRoomC = 0x1409,
                        fhIntro1 = 0x140A, fhIntro2 = 0x140B, fhIntro3 = 0x140C;
constexpr std::uint8_t roomVariable = 0x30, slotVariable = 0x31;

Script& padTo(Script& s, std::uint16_t address) {
    if (s.here() > address) throw std::runtime_error(fmt::format("script runs past 0x{:04X}", address));
    while (s.here() < address) s.nop();
    return s;
}

// LOADSTRING v[variable] with one value (the character less '0').
Script& loadValue(Script& s, std::uint8_t variable, char value) {
    return s.b(0x96).b(variable).b(static_cast<std::uint8_t>(value | 0x80));
}

Script& play(Script& s, std::uint8_t rate, std::uint16_t reference) {
    return s.b(0x48).b(rate).videoRef(reference);
}

// A room: remembers itself for Resume and Load, offers the game menu on the
// top bar and plays its video.
Script& room(Script& s, char name, std::uint16_t reference) {
    loadValue(s, roomVariable, name).setEdgeTop("showMenu", 0);
    return play(s, 4, reference);
}

std::vector<std::uint8_t> sessionScript() {
    Script s;
    play(s, 4, fhMenu).loopStart();
    s.hotspotRect(0, 80, 319, 399, "newGame", 2).hotspotRect(320, 80, 639, 399, "roomB", 3).loopEnd();
    room(s.label("roomB"), 'b', fhRoomB).loopStart().hotspotRect(0, 80, 639, 399, "roomC", 3).loopEnd();
    room(s.label("roomC"), 'c', fhRoomC).loopStart().loopEnd();
    s.label("back").strcmpJmp(true, roomVariable, "b", "roomB").jmp("roomC");
    s.label("save");
    loadValue(s, slotVariable, '3').saveGame(slotVariable).jmp("menuLoop");
    s.label("load");
    loadValue(s, slotVariable, '3').loadGame(slotVariable).jmp("back");
    padTo(s, 0x03E8).label("newGame");
    play(play(play(s, 2, fhIntro1), 2, fhIntro2), 2, fhIntro3).videoRef(fhStill).loopStart().loopEnd();
    padTo(s, 0x17AB).label("showMenu");
    play(s, 4, fhGameMenu).jmp("menuLoop");
    padTo(s, 0x17D4).label("menuLoop").loopStart();
    s.hotspotRect(0, 80, 639, 179, "save", 1).hotspotRect(0, 180, 639, 279, "load", 1);
    s.hotspotRect(0, 280, 639, 399, "resume", 1).loopEnd();
    padTo(s, 0x1C55).label("resume").jmp("back");
    return s.finish();
}

}  // namespace

// A second of a square wave, loud enough to tell from silence in the sink.
Bytes squareWave() {
    Bytes samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 0xE0 : 0x20;
    return samples;
}

void writeEditorGame(const fs::path& folder, const Palette& palette, const fs::path& expected) {
    fs::create_directories(folder);
    const Clip hall{"hall", 12, 60};
    Bytes video = clipVideo(hall, palette, expected);
    const Bytes sound = encodeChunk(audioChunk(squareWave()));
    video.insert(video.end(), sound.begin(), sound.end());
    writeHvbPair(folder, "N", buildHvb({{"hall.vdx", video}}));

    const Bytes script = qsxScript({
        "09 00 44                         VIDEOREF N hall",
        "0B                               INPUTLOOPSTART",
        "0D 64 00 96 00 2B 01 F9 00 14 00 00   HOTSPOT_RECT (100,150)-(299,249) -> 0x0014",
        "0F 14 00                         HOTSPOT_RIGHT -> 0x0014",
        "13                               INPUTLOOPEND",
        "2A                               ENDSCRIPT",
    });
    writeFileBytes(folder / "SCRIPT.QSX", script);
    writeFileBytes(folder / "alpha.qsx", qsxScript({"00", "2A"}));
    writeFileBytes(folder / "broken.qsx", Bytes{0x00, 0x7F});
    Bytes zeta(1000, 0x00);
    zeta.push_back(0x2A);
    writeFileBytes(folder / "Zeta.QSX", zeta);
    writeFileText(folder / "notes.txt", "not a script");

    const tavrin::RlNameIndex names = tavrin::buildRlNameTable(folder);
    writeFileText(expected / "SCRIPT.QSX.asm",
                  tavrin::writeQsxListing(tavrin::analyseQsxBytes(script, folder / "SCRIPT.QSX", names, 0)));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_game_fixtures OUT\n");
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path expected = out / "expected";
        fs::create_directories(expected);
        const Palette palette = gamePalette();
        Archives archives;
        for (const Clip& clip : roomClips) {
            archives.room.push_back({std::string(clip.name) + ".vdx", clipVideo(clip, palette, expected)});
        }
        for (const Clip& clip : introClips) {
            archives.intro.push_back({std::string(clip.name) + ".vdx", clipVideo(clip, palette, expected)});
        }
        for (const Clip& clip : grateClips) {
            archives.grate.push_back({std::string(clip.name) + ".vdx", clipVideo(clip, palette, expected)});
        }

        for (const char* game : {"boot", "two", "long", "intro", "grate", "shut", "session"}) writeArchives(out / game, archives);
        fs::create_directories(out / "music");
        writeHvbPair(out / "music", "XMI", buildHvb({{"gu61.xmi", xmiEntry(fourNoteXmiEvents())}}));
        {
            XmiEventWriter song;
            song.program(0, 73);
            for (int i = 0; i < 1200; ++i) song.noteOn(0, 69, 100, 24).delay(30);
            fs::create_directories(out / "music-long");
            writeHvbPair(out / "music-long", "XMI", buildHvb({{"gu61.xmi", xmiEntry(song.endOfTrack().bytes())}}));
        }
        fs::create_directories(out / "music-held");
        writeHvbPair(out / "music-held", "XMI", buildHvb({{"gu61.xmi", xmiEntry(heldChordXmiEvents(120, false))}}));
        fs::create_directories(out / "music-loop");
        writeHvbPair(out / "music-loop", "XMI", buildHvb({{"gu61.xmi", xmiEntry(heldChordXmiEvents(60, true))}}));
        writeEditorGame(out / "editor", palette, expected);
        writeFileBytes(out / "session" / "SCRIPT.QSX", sessionScript());
        writeGrateGame(out / "grate", "96 F8 E1   LOADSTRING v[0xF8] 0x31");
        writeGrateGame(out / "shut", "96 F8 E0   LOADSTRING v[0xF8] 0x30");
        writeArchives(out / "ghost", archives);
        writeHvbPair(out / "ghost", "MC", buildHvb(ghostGameArchive(archives.grate, palette, expected)));
        writeGrateGame(out / "ghost", "96 F8 E1   LOADSTRING v[0xF8] 0x31", true);
        writeScript(out / "boot", {
                                      "48 04      SET_VDX_RATE_OVERRIDE 4",
                                      "09 00 14   VIDEOREF FH room1",
                                      "0B         INPUTLOOPSTART",
                                      "13         INPUTLOOPEND",
                                      "2A         ENDSCRIPT",
                                  });
        writeScript(out / "two", {
                                     "48 08      SET_VDX_RATE_OVERRIDE 8",
                                     "09 01 14   VIDEOREF FH clipa",
                                     "19 F4 01   SLEEP 500",
                                     "48 08      SET_VDX_RATE_OVERRIDE 8",
                                     "09 02 14   VIDEOREF FH clipb",
                                     "0B         INPUTLOOPSTART",
                                     "13         INPUTLOOPEND",
                                     "2A         ENDSCRIPT",
                                 });
        writeScript(out / "long", {
                                      "48 0A      SET_VDX_RATE_OVERRIDE 10",
                                      "09 03 14   VIDEOREF FH long",
                                      "0B         INPUTLOOPSTART",
                                      "13         INPUTLOOPEND",
                                      "2A         ENDSCRIPT",
                                  });
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_game_fixtures: %s\n", error.what());
        return 1;
    }
}
