#pragma once
// Where a back end draws the dungeon view. A GPU program on a software
// graphics device (Vulkan's CPU device type, Direct3D 11's software adapter,
// WARP) runs on the processor anyway, emulated, and is several times slower
// than the processor renderer drawing the same picture directly: there the
// processor renderer draws the view, unless the player's setting
// `raycastForceGpu` keeps the GPU program. On a hardware device the GPU
// program draws it, as long as it could be built.

#include <string>
#include <string_view>

namespace tavrin {

enum class DungeonDrawPath { gpuProgram, processor };

// The device a back end runs on, as it reported itself.
struct DungeonDevice {
    std::string name;
    bool software = false;
};

struct DungeonPathChoice {
    DungeonDrawPath path = DungeonDrawPath::processor;
    std::string logLine;  // which path and why, as the log shows it
    bool operator==(const DungeonPathChoice&) const = default;
};

// programReady: the back end's raycast program exists. forceGpu: the
// `raycastForceGpu` setting.
DungeonPathChoice chooseDungeonDrawPath(const DungeonDevice& device, bool programReady, bool forceGpu);

// Logs a back end's choice under ENGINE the first time it is made and again
// only when it changes, not on every frame.
class DungeonPathLog {
public:
    void note(const DungeonPathChoice& choice);
    // The next choice is logged whatever it is (a new device).
    void reset() { logged_.clear(); }

private:
    std::string logged_;
};

}  // namespace tavrin
