#include "support/opl_recorder.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin::testing {

namespace {

constexpr std::array<std::uint8_t, 9> operatorOffset = {0, 1, 2, 8, 9, 10, 16, 17, 18};

}  // namespace

OplRecorder::OplRecorder() : state_(std::make_shared<State>()) {}

OplChipFactory OplRecorder::factory() {
    std::shared_ptr<State> state = state_;
    return [state](int) -> std::unique_ptr<OplChip> {
        class RecordingChip final : public OplChip {
        public:
            RecordingChip(std::shared_ptr<State> state, int number) : state_(std::move(state)), number_(number) {}
            void writeRegister(std::uint16_t reg, std::uint8_t value) override {
                if (reg >= 512) throw std::out_of_range("OPL register out of range");
                state_->writes.push_back(OplWrite{number_, frames_, reg, value});
                state_->registers[static_cast<std::size_t>(number_)][reg] = value;
            }
            void generate(std::int16_t* out, std::size_t frames) override {
                std::fill(out, out + frames * 2, std::int16_t{0});
                frames_ += frames;
            }

        private:
            std::shared_ptr<State> state_;
            int number_;
            std::uint64_t frames_ = 0;
        };
        state->registers.push_back({});
        return std::make_unique<RecordingChip>(state, static_cast<int>(state->registers.size()) - 1);
    };
}

const std::array<std::uint8_t, 512>& OplRecorder::registers(int chip) const {
    return state_->registers.at(static_cast<std::size_t>(chip));
}

OplChannelView OplRecorder::channel(int chip, int n) const {
    const auto& r = registers(chip);
    const std::size_t set = static_cast<std::size_t>(n / 9) * 0x100;
    const std::size_t c = static_cast<std::size_t>(n % 9);
    const std::size_t modulator = set + operatorOffset[c];
    OplChannelView view;
    view.keyOn = (r[set + 0xB0 + c] & 0x20) != 0;
    view.frequency.fnum = static_cast<std::uint16_t>(r[set + 0xA0 + c] | ((r[set + 0xB0 + c] & 0x03) << 8));
    view.frequency.block = static_cast<std::uint8_t>((r[set + 0xB0 + c] >> 2) & 0x07);
    view.feedback = r[set + 0xC0 + c];
    view.modulatorLevel = r[0x40 + modulator];
    view.carrierLevel = r[0x40 + modulator + 3];
    view.carrierAttack = r[0x60 + modulator + 3];
    return view;
}

std::vector<int> OplRecorder::keyedOn(int chipCount) const {
    std::vector<int> on;
    const int first = chipsMade() - chipCount;
    for (int c = 0; c < chipCount; ++c) {
        for (int n = 0; n < 18; ++n) {
            if (channel(first + c, n).keyOn) on.push_back(c * 18 + n);
        }
    }
    return on;
}

std::vector<OplWrite> OplRecorder::keyOnWrites() const {
    std::vector<OplWrite> found;
    for (const OplWrite& write : state_->writes) {
        const int low = write.reg & 0xFF;
        if (low >= 0xB0 && low <= 0xB8 && (write.value & 0x20) != 0) found.push_back(write);
    }
    return found;
}

}  // namespace tavrin::testing
