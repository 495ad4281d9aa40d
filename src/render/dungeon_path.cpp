#include "render/dungeon_path.h"

#include <fmt/format.h>

#include "core/log.h"

namespace tavrin {

DungeonPathChoice chooseDungeonDrawPath(const DungeonDevice& device, bool programReady, bool forceGpu) {
    if (!programReady) {
        return {DungeonDrawPath::processor,
                fmt::format("Dungeon view drawn on the processor: the raycast program could not be built on {}",
                            device.name)};
    }
    if (!device.software) {
        return {DungeonDrawPath::gpuProgram, fmt::format("Dungeon view drawn by the raycast program on {}", device.name)};
    }
    if (forceGpu) {
        return {DungeonDrawPath::gpuProgram,
                fmt::format("Dungeon view drawn by the raycast program on {}, a software graphics device, as "
                            "raycastForceGpu asks",
                            device.name)};
    }
    return {DungeonDrawPath::processor,
            fmt::format("Dungeon view drawn on the processor: {} is a software graphics device, where the raycast "
                        "program runs slower (raycastForceGpu keeps the program)",
                        device.name)};
}

void DungeonPathLog::note(const DungeonPathChoice& choice) {
    if (choice.logLine == logged_) return;
    logged_ = choice.logLine;
    appendLog("ENGINE", choice.logLine);
}

}  // namespace tavrin
