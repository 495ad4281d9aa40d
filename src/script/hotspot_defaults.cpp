#include "script/hotspot_defaults.h"

namespace tavrin {

std::optional<HotspotDefault> hotspotDefaults(std::uint8_t opcode, int convention) {
    const bool dos = convention == 0;
    switch (opcode) {
        case 0x0E:  // HOTSPOT_LEFT
            return dos ? HotspotDefault{0, 80, 63, 399, 2} : HotspotDefault{0, 80, 99, 400, 1};
        case 0x0F:  // HOTSPOT_RIGHT
            return dos ? HotspotDefault{576, 80, 639, 399, 1} : HotspotDefault{541, 80, 639, 400, 2};
        case 0x10:  // HOTSPOT_CENTER
            return dos ? HotspotDefault{156, 80, 483, 399, 3} : HotspotDefault{201, 80, 439, 400, 0};
        case 0x11:  // HOTSPOT_CENTER_2
            return dos ? HotspotDefault{156, 80, 483, 399, 0} : HotspotDefault{201, 80, 439, 400, 0};
        case 0x12:  // HOTSPOT_CURRENT
            return dos ? HotspotDefault{0, 80, 639, 399, 0} : HotspotDefault{0, 0, 639, 479, 0};
        case 0x2C:  // SET_HOTSPOT_TOP
            return HotspotDefault{0, 0, 639, 79, 0};
        case 0x2D:  // SET_HOTSPOT_BOTTOM
            return dos ? HotspotDefault{0, 400, 639, 479, 0} : HotspotDefault{0, 401, 639, 479, 0};
        case 0x30:  // HOTSPOT_BOTTOM_4
            return dos ? HotspotDefault{0, 400, 639, 479, 4} : HotspotDefault{0, 401, 639, 479, 4};
        case 0x44:  // SET_HOTSPOT_RIGHT
            return dos ? HotspotDefault{576, 80, 639, 399, 1} : HotspotDefault{561, 0, 639, 479, 2};
        case 0x45:  // SET_HOTSPOT_LEFT
            return dos ? HotspotDefault{0, 80, 63, 399, 2} : HotspotDefault{0, 0, 79, 479, 1};
        default:
            return std::nullopt;
    }
}

}  // namespace tavrin
