// Seed entries for fuzz_xmi_to_midi: small XMI songs with every event kind,
// with and without a branch table.
#include <cstdint>
#include <vector>

namespace tavrin::fuzzseeds {

using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes xmiEntry(const Bytes& events, int branches) {
    Bytes out(50, 0);
    out.insert(out.end(), {0, 0, 0, 2, 0xAA, 0xBB});  // a 2-byte TIMB chunk
    if (branches >= 0) {
        const auto size = static_cast<std::uint8_t>(2 + branches * 6);
        out.insert(out.end(), {'R', 'B', 'R', 'N', 0, 0, 0, size, static_cast<std::uint8_t>(branches), 0});
        out.insert(out.end(), static_cast<std::size_t>(branches) * 6, 0x11);
    }
    out.insert(out.end(), {'E', 'V', 'N', 'T', 0, 0, static_cast<std::uint8_t>(events.size() >> 8),
                           static_cast<std::uint8_t>(events.size())});
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

}  // namespace

std::vector<Bytes> xmiToMidiSeeds() {
    return {
        xmiEntry({0x90, 0x3C, 0x40, 0x0A, 0x0A, 0xC0, 0x05, 0xFF, 0x2F, 0x00}, -1),
        xmiEntry({0x90, 0x3C, 0x40, 0x05, 0x91, 0x3E, 0x50, 0x14, 0x1E, 0xB0, 0x07, 0x64, 0xFF, 0x2F, 0x00}, 2),
        xmiEntry({0x01, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x01, 0xC0, 0x01, 0xD2, 0x10, 0xE3, 0x00, 0x40}, -1),
        xmiEntry({0xF0, 0x03, 0x01, 0x02, 0xF7, 0xFF, 0x01, 0x02, 0x41, 0x42, 0x7F, 0x7F, 0xA0, 0x3C, 0x20}, 0),
        xmiEntry({0x90, 0x3C, 0x40, 0x81, 0x00, 0xF4, 0x05, 0x80, 0x3C, 0x00}, -1),
    };
}

}  // namespace tavrin::fuzzseeds
