// Writes the data folder that the black-box tests of the command-line tools
// run on, and beside it the expected results the tools must reproduce:
//
//   make_cli_fixtures OUT
//
//   OUT/data/        clip.vdx, "50%d clip.vdx", broken.vdx, voiced.vdx (the
//                    clip's frames with 2 s of sound), ROB.HVB, and the
//                    archive pairs FH, DOTS, DEV and TWIN (.RL + .HVB)
//   OUT/game/ZKW/    XMI.RL and XMI.HVB (the data root of a run from OUT/game):
//                    intro, GU61, TUNE (program 73, A4 C5 E5 A5 250 ms
//                    apart, each held 200 ms, the end 250 ms after the last)
//                    and HELD (flute A4 and strings C5 held up to the song's
//                    end at 1 s)
//   OUT/expected/    clip_000N.rgba / .rgb (the frames the video was made
//                    from), clip.pcm (its sound), members/ (every archive
//                    member as a file), cursors/0xOFFSET/NN.rgba, GU61.mid
//                    (written out by hand below)

#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/archive_fixtures.h"
#include "support/cursor_archive_writer.h"
#include "support/vdx_writer.h"
#include "support/xmi_writer.h"
#include "video/cursors.h"

namespace fs = std::filesystem;
using namespace tavrin;
using tavrin::testing::Bytes;

namespace {

Bytes rgbToRgba(const Bytes& rgb) {
    Bytes out;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
}

// An XMI entry: 50 header bytes, an empty TIMB chunk and the event stream.
Bytes xmiEntry(const Bytes& events) {
    Bytes out(50, 0);
    const char tag[] = "FORM";
    std::copy(tag, tag + 4, out.begin());
    out.insert(out.end(), {0, 0, 0, 0, 'E', 'V', 'N', 'T', 0, 0, 0, static_cast<std::uint8_t>(events.size())});
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

void writeArchive(const fs::path& data, const fs::path& members, const char* stem,
                  const std::vector<tavrin::testing::HvbMember>& list) {
    tavrin::testing::writeHvbPair(data, stem, tavrin::testing::buildHvb(list));
    fs::create_directories(members / stem);
    int n = 0;
    for (const auto& member : list) {
        // Numbered, since member names may not be usable as file names.
        tavrin::testing::writeFileBytes(members / stem / std::to_string(n++), member.bytes);
    }
}

void make(const fs::path& out) {
    const fs::path data = out / "data";
    const fs::path expected = out / "expected";
    const fs::path members = expected / "members";
    fs::create_directories(data);
    fs::create_directories(members);
    fs::create_directories(out / "game" / "ZKW");

    // The loose video: a coded bitmap, a delta, a repeat and two sound chunks.
    std::mt19937 random(20261214);
    const tavrin::testing::Palette palette = tavrin::testing::randomPalette(random);
    const tavrin::testing::Picture first = tavrin::testing::randomTwoColourPicture(32, 16, random);  // x265 needs 16 rows
    const tavrin::testing::Picture second = tavrin::testing::mutatePicture(first, 0.5, random);
    Bytes pcm;
    for (int i = 0; i < 441; ++i) pcm.push_back(static_cast<std::uint8_t>(128 + ((i * 7) % 61) - 30));
    const Bytes clip = tavrin::testing::buildVdx(
        {tavrin::testing::bitmapChunk(first, palette, true),
         tavrin::testing::audioChunk(Bytes(pcm.begin(), pcm.begin() + 200)),
         tavrin::testing::deltaChunk(tavrin::testing::encodeDelta(first, second)), tavrin::testing::repeatChunk(),
         tavrin::testing::audioChunk(Bytes(pcm.begin() + 200, pcm.end()), true)},
        10);
    tavrin::testing::writeFileBytes(data / "clip.vdx", clip);
    tavrin::testing::writeFileBytes(data / "50%d clip.vdx", clip);
    tavrin::testing::writeFileBytes(data / "broken.vdx", Bytes(clip.begin(), clip.end() - 1));
    // The same frames with two seconds of sound. A player that paces the
    // frames to the sound and stops the sound with the last frame plays the
    // clip's 20 ms for 20 ms, which a busy machine's audio device may not
    // have taken by then; this one's sound is heard long before its end.
    Bytes voice;
    for (int i = 0; i < 44100; ++i) voice.push_back(static_cast<std::uint8_t>(128 + ((i * 7) % 61) - 30));
    tavrin::testing::writeFileBytes(
        data / "voiced.vdx",
        tavrin::testing::buildVdx(
            {tavrin::testing::bitmapChunk(first, palette, true),
             tavrin::testing::audioChunk(Bytes(voice.begin(), voice.begin() + 200)),
             tavrin::testing::deltaChunk(tavrin::testing::encodeDelta(first, second)), tavrin::testing::repeatChunk(),
             tavrin::testing::audioChunk(Bytes(voice.begin() + 200, voice.end()), true)},
            10));
    const tavrin::testing::Picture* frames[] = {&first, &second, &second};
    for (int n = 1; n <= 3; ++n) {
        const Bytes rgb = tavrin::testing::pictureToRgb(*frames[n - 1], palette);
        tavrin::testing::writeFileBytes(expected / fmt::format("clip_{:04}.rgb", n), rgb);
        tavrin::testing::writeFileBytes(expected / fmt::format("clip_{:04}.rgba", n), rgbToRgba(rgb));
    }
    tavrin::testing::writeFileBytes(expected / "clip.pcm", pcm);

    // Archives.
    // A bitmap holds at most two colours per tile, so the still is a picture of its own.
    const Bytes still = tavrin::testing::buildVdx(
        {tavrin::testing::bitmapChunk(tavrin::testing::randomTwoColourPicture(8, 8, random), palette)}, 0);
    const Bytes empty = tavrin::testing::vdxHeader();
    const Bytes song = xmiEntry({0x90, 0x3C, 0x40, 0x0A, 0x0A, 0xC0, 0x05, 0xFF, 0x2F, 0x00});
    writeArchive(data, members, "FH",
                 {{"f_1bc.vdx", clip}, {"gu61.xmi", song}, {"still.VDX", still}, {"empty.vdx", empty}});
    writeArchive(data, members, "DOTS", {{"ok.vdx", still}, {"...vdx", clip}, {"after.vdx", still}});
    writeArchive(data, members, "DEV", {{"ok.vdx", still}, {"COM1.vdx", clip}});
    writeArchive(data, members, "TWIN", {{"twin.vdx", still}, {"TWIN.VDX", clip}});

    // The cursor archive: blob 0 has 100 frames, the others a few.
    std::array<CursorImage, 9> images;
    images[0] = tavrin::testing::makeTestCursorImage(0, 4, 4, 100);
    for (int i = 1; i < 9; ++i) images[i] = tavrin::testing::makeTestCursorImage(i, 5 + i, 4 + i % 3, 1 + i % 3);
    const auto palettes = tavrin::testing::makeTestCursorPalettes();
    tavrin::testing::writeFileBytes(data / "ROB.HVB", tavrin::testing::writeCursorArchive(images, palettes));
    for (std::size_t row = 0; row < images.size(); ++row) {
        const fs::path folder = expected / "cursors" / fmt::format("0x{:05X}", cursorBlobTable[row].offset);
        fs::create_directories(folder);
        const auto& colours = palettes[cursorBlobTable[row].palette];
        const CursorImage& image = images[row];
        const std::size_t area = std::size_t{image.width} * image.height;
        for (std::size_t f = 0; f < image.frameCount; ++f) {
            Bytes rgba;
            for (std::size_t i = 0; i < area; ++i) {
                const int index = image.pixels[f * area + i] & 0x1F;
                rgba.insert(rgba.end(), {colours[index * 3], colours[index * 3 + 1], colours[index * 3 + 2],
                                         static_cast<std::uint8_t>(index == 0 ? 0 : 255)});
            }
            tavrin::testing::writeFileBytes(folder / fmt::format("{:0>{}}.rgba", f, image.frameCount > 99 ? 3 : 2),
                                            rgba);
        }
    }

    // Music in the data root's subfolder, and the MIDI file worked out by
    // hand: the note-on, a 10-tick delay (160 MIDI ticks), the program
    // change, then the note-off due at that tick closed at the end.
    tavrin::testing::writeHvbPair(out / "game" / "ZKW", "XMI",
                                  tavrin::testing::buildHvb({{"intro.xmi", song},
                                                             {"GU61.XMI", song},
                                                             {"TUNE.XMI", tavrin::testing::xmiEntry(
                                                                              tavrin::testing::fourNoteXmiEvents())},
                                                             {"HELD.XMI", tavrin::testing::xmiEntry(
                                                                              tavrin::testing::heldChordXmiEvents(
                                                                                  120, false))}}));
    tavrin::testing::writeFileBytes(
        expected / "GU61.mid",
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, 16,
         0x00, 0x90, 0x3C, 0x40, 0x81, 0x20, 0xC0, 0x05, 0x00, 0x80, 0x3C, 0x7F, 0x00, 0xFF, 0x2F, 0x00});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cli_fixtures OUT\n");
        return 2;
    }
    try {
        make(fs::path(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_cli_fixtures: %s\n", error.what());
        return 1;
    }
    return 0;
}
