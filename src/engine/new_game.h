#pragma once
// Starting a new game from the main menu: the script's new-game entry with
// its intro videos decoded ahead on a worker task, the busy cursor around it,
// and, when the entry cannot be run, the two logo videos and the first room.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/engine_state.h"
#include "engine/transition_context.h"
#include "script/qsx_results.h"
#include "script/qsx_runtime.h"

namespace tavrin {

// What decoding depends on, copied from the engine state; the task keeps it
// following the transition's commands as the main thread's screen will.
struct PreloadContext {
    std::vector<std::uint8_t> backgroundRgb;
    std::vector<std::uint8_t> backgroundIndices;
    std::vector<std::uint8_t> band;     // rows 80-399 of the index screen
    std::vector<std::uint8_t> bandRgb;  // the same rows as the RGB screen has them (empty: no RGB screen)
    std::array<std::uint8_t, 768> palette{};
    bool paletteMerge = false;
    bool previousWasTransition = false;
    bool screenValid = false;
};

PreloadContext snapshotPreloadContext(const EngineState& state);

// Decodes the transition's videos in command order over the context; the
// runtime (a private copy, or none) only resolves references. Stops between
// videos once `cancel` is set (the later videos then have no entry).
std::vector<PreparedQsxVideo> predecodeTransitionVideos(const QsxTransition& transition, PreloadContext& context,
                                                        const std::optional<QsxRuntime>& runtime,
                                                        const std::atomic<bool>& cancel);

// Runs predecodeTransitionVideos on its own thread with its own copies.
PredecodeFuture startIntroPredecode(QsxTransition transition, PreloadContext context,
                                    std::optional<QsxRuntime> runtime, std::shared_ptr<std::atomic<bool>> cancel);

void startNewGame(EngineState& state);
void playLogos(EngineState& state);
void enterFirstRoomView(EngineState& state);
void beginBusyCursor(EngineState& state);
void endBusyCursor(EngineState& state);

}  // namespace tavrin
