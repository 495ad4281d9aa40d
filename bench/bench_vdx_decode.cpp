// VDX decode speed and memory, natively: the table of vdx_decode_bench.h, with
// resident memory read from /proc/self/status.
#include <fstream>
#include <string>

#include "vdx_decode_bench.h"

namespace {

// A "Name:   N kB" line of /proc/self/status, in bytes (0 when absent).
std::uint64_t statusBytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            std::uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vdxbench::MemoryProbe memory;
    memory.resident = [] { return statusBytes("VmRSS"); };
    memory.peak = [] { return statusBytes("VmHWM"); };
    // Writing 5 to clear_refs starts the peak again at the present size.
    memory.resetPeak = [] {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        return static_cast<bool>(clear);
    };
    return vdxbench::run(argc, argv, memory);
}
