#include "video/vdx_paint_path.h"

#include <algorithm>
#include <atomic>

namespace tavrin {

namespace {

std::vector<VdxPaintPath> detectPaths() {
    std::vector<VdxPaintPath> paths{VdxPaintPath::scalar};
#if defined(__x86_64__)
    paths.push_back(VdxPaintPath::sse2);
    // Reports AVX2 only when the system also saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) paths.push_back(VdxPaintPath::avx2);
#endif
    return paths;
}

std::atomic<VdxPaintPath>& activePath() {
    static std::atomic<VdxPaintPath> path{vdxSupportedPaintPaths().back()};
    return path;
}

}  // namespace

const std::vector<VdxPaintPath>& vdxSupportedPaintPaths() {
    static const std::vector<VdxPaintPath> paths = detectPaths();
    return paths;
}

VdxPaintPath vdxPaintPath() { return activePath().load(std::memory_order_relaxed); }

bool useVdxPaintPath(VdxPaintPath path) {
    const auto& paths = vdxSupportedPaintPaths();
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) return false;
    activePath().store(path, std::memory_order_relaxed);
    return true;
}

const char* vdxPaintPathName(VdxPaintPath path) {
    switch (path) {
        case VdxPaintPath::scalar: return "scalar";
        case VdxPaintPath::sse2: return "sse2";
        case VdxPaintPath::avx2: return "avx2";
    }
    return "unknown";
}

}  // namespace tavrin
