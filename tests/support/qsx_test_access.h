#pragma once
// Test access to the script runtime's interpreter: runs it directly from an
// address with the run state prepared the way boot and follow-target do.

#include <cstdint>

#include "script/qsx_runtime.h"

namespace tavrin {

struct QsxRuntimeTestAccess {
    // Prepares a run and executes from `start`: true at an input loop, false after ENDSCRIPT.
    static Result<bool> run(QsxRuntime& runtime, std::uint16_t start) {
        runtime.prepareRun();
        return runtime.executeUntilInputLoop(start);
    }
    // Executes without clearing the run state first.
    static Result<bool> continueRun(QsxRuntime& runtime, std::uint16_t start) {
        return runtime.executeUntilInputLoop(start);
    }
    static QsxTransition take(QsxRuntime& runtime) { return runtime.takeTransition(); }
    static void setStepLimit(QsxRuntime& runtime, std::uint32_t limit) { runtime.stepLimit_ = limit; }
    static void setCallDepth(QsxRuntime& runtime, std::uint64_t depth) { runtime.callDepth_ = depth; }
    static void setVideoFlags(QsxRuntime& runtime, std::uint16_t flags) { runtime.videoFlags_ = flags; }
    static void setLastMove(QsxRuntime& runtime, MicroscopeMove move) { runtime.lastMove_ = move; }
    // Makes the runtime look as if it ran a child script (no parent bytes).
    static void enterChildScript(QsxRuntime& runtime) { runtime.parentScript_.emplace(); }
    // The input-loop hit test at a game point (no window mapping).
    static std::optional<HotspotView> hitTestLoop(const QsxRuntime& runtime, int x, int y) {
        return runtime.hitTestLoop(x, y);
    }
};

}  // namespace tavrin
