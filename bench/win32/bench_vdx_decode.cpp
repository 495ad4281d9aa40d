// VDX decode speed and memory as a Windows program (run under Wine): the
// table of vdx_decode_bench.h, with the working set as the resident memory.
#include <windows.h>
#include <psapi.h>

#include "../vdx_decode_bench.h"

namespace {

PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

}  // namespace

int main(int argc, char** argv) {
    vdxbench::MemoryProbe memory;
    memory.resident = [] { return static_cast<std::uint64_t>(memoryCounters().WorkingSetSize); };
    memory.peak = [] { return static_cast<std::uint64_t>(memoryCounters().PeakWorkingSetSize); };
    // The peak working set cannot be started again.
    memory.resetPeak = [] { return false; };
    return vdxbench::run(argc, argv, memory);
}
