// The OPL3 emulator behind the chip interface: adplug's wrapper of the Nuked
// OPL3 core, which runs the chip at its own 49,716 Hz and resamples to the
// rate it was made for. It uses integer arithmetic only, so every build renders
// the same samples.
#include <adplug/nemuopl.h>

#include <climits>

#include "audio/opl/opl_chip.h"

namespace tavrin {

namespace {

class NukedOplChip final : public OplChip {
public:
    explicit NukedOplChip(int sampleRate) : chip_(sampleRate) {}

    void writeRegister(std::uint16_t reg, std::uint8_t value) override { chip_.write(reg, value); }

    void generate(std::int16_t* out, std::size_t frames) override {
        while (frames > 0) {
            const int chunk = frames > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(frames);
            chip_.update(out, chunk);
            out += static_cast<std::size_t>(chunk) * 2;
            frames -= static_cast<std::size_t>(chunk);
        }
    }

private:
    CNemuopl chip_;
};

}  // namespace

std::unique_ptr<OplChip> makeNukedOplChip(int sampleRate) { return std::make_unique<NukedOplChip>(sampleRate); }

}  // namespace tavrin
