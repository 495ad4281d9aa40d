#include "support/lzss_writer.h"

#include <stdexcept>
#include <unordered_map>

namespace tavrin::testing {

namespace {

// Collects items eight at a time behind their flag byte.
class ItemWriter {
public:
    explicit ItemWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void literal(std::uint8_t byte) {
        startItem(true);
        out_.push_back(byte);
    }
    void reference(std::uint16_t word) {
        startItem(false);
        out_.push_back(static_cast<std::uint8_t>(word));
        out_.push_back(static_cast<std::uint8_t>(word >> 8));
    }

private:
    void startItem(bool literalBit) {
        if (count_ == 8 || flagAt_ == SIZE_MAX) {
            flagAt_ = out_.size();
            out_.push_back(0);
            count_ = 0;
        }
        if (literalBit) out_[flagAt_] |= static_cast<std::uint8_t>(1u << count_);
        ++count_;
    }

    std::vector<std::uint8_t>& out_;
    std::size_t flagAt_ = SIZE_MAX;
    int count_ = 8;
};

}  // namespace

std::vector<std::uint8_t> compressLzss(std::span<const std::uint8_t> data, std::uint8_t lengthMask,
                                       std::uint8_t lengthBits, bool literalsOnly) {
    if (lengthBits == 0 || lengthBits > 8 || (lengthMask & (lengthMask + 1)) != 0 ||
        lengthMask >= (1u << lengthBits)) {
        throw std::invalid_argument("compressLzss: unsupported length mask or bit count");
    }
    std::vector<std::uint8_t> out;
    ItemWriter items(out);
    const std::size_t maxLength = lengthMask + 3u;
    // Distance 0 stands for the full window; staying below it keeps the word
    // from ever being the end marker.
    const std::size_t maxDistance = (std::size_t{1} << (16 - lengthBits)) - 1;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> chains;
    auto key = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16);
    };

    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (!literalsOnly && lengthMask + 3u >= 3 && at + 3 <= data.size()) {
            auto found = chains.find(key(at));
            if (found != chains.end()) {
                const auto& candidates = found->second;
                int tries = 0;
                for (auto it = candidates.rbegin(); it != candidates.rend() && tries < 64; ++it, ++tries) {
                    const std::size_t distance = at - *it;
                    if (distance > maxDistance) break;
                    std::size_t length = 0;
                    while (length < maxLength && at + length < data.size() &&
                           data[at + length] == data[at + length - distance]) {
                        ++length;
                    }
                    if (length > bestLength) {
                        bestLength = length;
                        bestDistance = distance;
                    }
                }
            }
        }
        const std::size_t step = bestLength >= 3 ? bestLength : 1;
        if (bestLength >= 3) {
            items.reference(static_cast<std::uint16_t>(bestDistance << lengthBits | (bestLength - 3)));
        } else {
            items.literal(data[at]);
        }
        for (std::size_t i = 0; i < step; ++i, ++at) {
            if (at + 3 <= data.size()) chains[key(at)].push_back(at);
        }
    }
    items.reference(0);
    return out;
}

}  // namespace tavrin::testing
