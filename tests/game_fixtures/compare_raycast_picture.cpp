// Compares a capture of the game window's dungeon view with the picture the
// processor renderer draws after the same input, for the black-box tests of
// the dungeon:
//
//   compare_raycast_picture [--save FILE] PICTURE CONFIG [STEP...]
//
//   PICTURE  a 24-bit BMP of the client area (the driver's capture)
//   CONFIG   the configuration file the game ran with
//   STEP     what the game received since it entered the dungeon, in order:
//            look:DX   one raw mouse record of DX counts, then a frame
//            map       the M key (shows the map, or hides it when shown)
//            wheel:N   N wheel notches, negative towards the user
//   --save   also writes the processor's picture to FILE (BMP)
//
// The dungeon is entered as the game enters it (start pose, fresh fog of
// war) at the picture's size; every look step draws a frame, so the fog of
// war learns each pose on the way, and the last state is drawn in full.
// Prints "compared=N within=W share=S largest=D": of the N pixels outside the
// frame-rate box and the centre dot (which only the processor draws), W have
// no channel more than 3 apart; D is the largest difference of any channel.
// Exit code 0 when the comparison ran, 1 otherwise.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "core/config.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/dungeon_runtime.h"
#include "dungeon/map_overlay.h"
#include "dungeon/mouse_look.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/thread_pool.h"
#include "engine/engine_instance.h"
#include "engine/engine_state.h"

using namespace tavrin;
using tavrin::testing::Picture;
using tavrin::testing::PixelRgb;

namespace {

// The dungeon view's own state between frames.
tavrin::DungeonRuntime dungeonRun;

int parseInt(const std::string& text, const std::string& step) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -100000 || value > 100000) {
        throw std::runtime_error("bad step " + step);
    }
    return static_cast<int>(value);
}

// A frame of the game's loop: the settings and the fog of war as a drawn
// frame leaves them.
void frameDrawn() { dungeonRaycastView(engineState, dungeonRun); }

void applyStep(const std::string& step) {
    RaycastState& state = engineState.raycast;
    if (step.rfind("look:", 0) == 0) {
        applyMouseLook(state, parseInt(step.substr(5), step), 0);
        frameDrawn();
    } else if (step == "map") {
        if (state.mapOverlayVisible) {
            hideMapOverlay(state);
        } else {
            showMapOverlay(state);
        }
    } else if (step.rfind("wheel:", 0) == 0) {
        // A notch moves the zoom by 0.3 within 1 .. 12 while the map shows.
        const int notches = parseInt(step.substr(6), step);
        for (int i = 0; i < std::abs(notches) && state.mapOverlayVisible; ++i) {
            state.mapOverlayZoom = notches > 0 ? std::min(state.mapOverlayZoom + 0.3f, 12.0f)
                                               : std::max(state.mapOverlayZoom - 0.3f, 1.0f);
        }
    } else {
        throw std::runtime_error("bad step " + step);
    }
}

struct Agreement {
    long compared = 0;
    long within = 0;
    int largest = 0;
};

Agreement compare(const Picture& capture, const std::vector<std::uint8_t>& bgra) {
    const int width = capture.width, height = capture.height;
    const int scale = width >= 1200 ? 3 : 2;
    const int textWidth = 7 * 4 * scale - scale;
    const int startX = std::max(4, width - textWidth - 10);
    Agreement agreement;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool fpsBox = y >= 5 && y < 5 * scale + 11 && x >= startX - 4 && x < startX + textWidth + 4;
            const bool dot = (x == width / 2 || x == width / 2 - 1) && (y == height / 2 || y == height / 2 - 1);
            if (fpsBox || dot) continue;
            const PixelRgb seen = capture.at(x, y);
            const std::uint8_t* drawn = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            const int worst = std::max({std::abs(seen.r - drawn[2]), std::abs(seen.g - drawn[1]),
                                        std::abs(seen.b - drawn[0])});
            ++agreement.compared;
            if (worst <= 3) ++agreement.within;
            agreement.largest = std::max(agreement.largest, worst);
        }
    }
    return agreement;
}

Picture asPicture(const std::vector<std::uint8_t>& bgra, int width, int height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = PixelRgb{bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]};
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string saveTo;
    if (args.size() >= 2 && args[0] == "--save") {
        saveTo = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: compare_raycast_picture [--save FILE] PICTURE CONFIG [look:DX|map|wheel:N...]\n");
        return 1;
    }
    // The renderer's workers end here: at the process's exit the system has
    // already stopped them, and the pool's own ending would wait for them.
    struct PoolStop {
        ~PoolStop() { renderPool.stop(); }
    } poolStop;
    try {
        const Picture capture = testing::readBmp(args[0]);
        loadConfig(args[1]);
        engineState.clientWidth = capture.width;
        engineState.clientHeight = capture.height;
        enterRaycastMode(engineState, dungeonRun, basementMap);
        frameDrawn();
        for (std::size_t i = 2; i < args.size(); ++i) applyStep(args[i]);

        std::vector<std::uint8_t> drawn(static_cast<std::size_t>(capture.width) * capture.height * 4);
        renderDungeonFrame(engineState, dungeonRun, basementMap, drawn.data(),
                          static_cast<std::uint64_t>(capture.width) * 4, capture.width, capture.height);
        if (!saveTo.empty()) testing::writeBmp(saveTo, asPicture(drawn, capture.width, capture.height));
        const Agreement agreement = compare(capture, drawn);
        std::printf("compared=%ld within=%ld share=%.5f largest=%d\n", agreement.compared, agreement.within,
                    agreement.compared == 0 ? 0.0 : static_cast<double>(agreement.within) / agreement.compared,
                    agreement.largest);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_raycast_picture: %s\n", error.what());
        return 1;
    }
}
