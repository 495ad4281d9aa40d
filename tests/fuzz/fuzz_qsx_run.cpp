// Loads arbitrary bytes as a script and runs it for a bounded number of steps,
// then feeds the input loop it stops at a few clicks and keys. Every failure
// must come back as an error text; the runtime's invariants must hold after
// every run, failed or not.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "script/qsx_opcodes.h"
#include "script/qsx_runtime.h"
#include "support/qsx_test_access.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkInvariants(const tavrin::QsxRuntime& runtime) {
    using namespace tavrin;
    check(runtime.callDepth() <= qsxCallStackSize);
    check(runtime.script().size() <= qsxMaxScriptSize);
    if (runtime.activeLoop() != 0) {
        check(runtime.activeLoop() < runtime.script().size());
        check((runtime.script()[runtime.activeLoop()] & 0x7F) == 0x0B);
    }
    for (const QsxCommand& command : runtime.pendingCommands()) {
        if (const auto* print = std::get_if<PrintStringCommand>(&command)) check(print->text.size() <= 14);
    }
    std::size_t videos = 0;
    for (const QsxCommand& command : runtime.pendingCommands()) videos += command.index() == 0 ? 1 : 0;
    check(videos == runtime.pendingVideos().size());
}

void checkTransition(const tavrin::Result<tavrin::QsxTransition>& transition) {
    if (!transition.ok()) {
        check(!transition.error().empty());
        return;
    }
    std::size_t videos = 0;
    for (const tavrin::QsxCommand& command : transition->commands) videos += command.index() == 0 ? 1 : 0;
    check(videos == transition->videos.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrin;
    // First byte: bit 0 hotspot policy, bit 1 microscope policy, bits 2-7 the
    // input after the run and, with them, the random seed.
    if (size < 2) return 0;
    const std::uint8_t options = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    // No data directory: child scripts, saves and archives are never found and
    // nothing is written.
    Result<QsxRuntime> loaded = makeQsxRuntimeFromBytes(std::move(bytes), "FUZZ.QSX", "/nonexistent/tavrin-fuzz", 0,
                                                        (options >> 1) & 1, options & 1);
    if (!loaded.ok()) return 0;
    QsxRuntime runtime = std::move(loaded).value();
    runtime.seedRandom(options * 0x010101u);
    QsxRuntimeTestAccess::setStepLimit(runtime, 500);

    Result<bool> booted = QsxRuntimeTestAccess::run(runtime, 0);
    checkInvariants(runtime);
    if (!booted.ok()) {
        check(!booted.error().empty());
        return 0;
    }
    if (!*booted) return 0;

    // A loop scan may walk up to 100000 instructions, so each input asks for
    // at most one click (bit 2) and one key (bit 3), placed by bits 4-7.
    if ((options & 4) != 0) {
        const int x = (options >> 4) * 42;
        const int y = 300 - (options >> 4) * 18;
        (void)runtime.cursorForPoint(x, y, 640, 320);
        const std::optional<std::uint16_t> target = runtime.handleClick(x, y, 640, 320);
        if (target) {
            checkTransition(runtime.followTarget(*target));
            checkInvariants(runtime);
        }
    }
    if ((options & 8) != 0) {
        const std::uint8_t key = static_cast<std::uint8_t>('a' + (options >> 4));
        Result<std::optional<QsxTransition>> pressed = runtime.handleKey(key);
        if (pressed.ok() && pressed->has_value()) {
            std::size_t videos = 0;
            for (const QsxCommand& command : (*pressed)->commands) videos += command.index() == 0 ? 1 : 0;
            check(videos == (*pressed)->videos.size());
        }
        checkInvariants(runtime);
    }
    return 0;
}
