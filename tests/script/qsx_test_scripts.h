#pragma once
// A few words for writing QSX test scripts byte by byte with named addresses.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::qsxtest {

struct Script {
    std::vector<std::uint8_t> bytes;
    std::map<std::string, std::uint16_t> labels;
    std::vector<std::pair<std::size_t, std::string>> fixups;

    std::uint16_t here() const { return static_cast<std::uint16_t>(bytes.size()); }
    Script& label(const std::string& name) {
        labels[name] = here();
        return *this;
    }
    Script& b(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Script& w(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    // A 16-bit address filled in by finish().
    Script& to(const std::string& name) {
        fixups.emplace_back(bytes.size(), name);
        return w(0);
    }
    Script& text(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }

    // Instructions (16-bit variable operands).
    Script& nop() { return b(0x00); }
    Script& loopStart() { return b(0x0B); }
    Script& loopEnd() { return b(0x13); }
    Script& videoRef(std::uint16_t ref) { return b(0x09).w(ref); }
    Script& playSong(std::uint16_t ref) { return b(0x02).w(ref); }
    Script& jmp(const std::string& target) { return b(0x15).to(target); }
    Script& call(const std::string& target) { return b(0x18).to(target); }
    Script& ret(std::uint8_t value) { return b(0x17).b(value); }
    Script& inc(std::uint16_t var) { return b(0x1F).w(var); }
    Script& endScript() { return b(0x2A); }
    Script& loadGame(std::uint16_t slotVar) { return b(0x2E).w(slotVar); }
    Script& saveGame(std::uint16_t slotVar) { return b(0x2F).w(slotVar); }
    Script& loadScript(std::string_view name) { return b(0x3F).text(name).b(0); }
    Script& returnScript(std::uint8_t value) { return b(0x43).b(value); }
    Script& gameLogic(std::uint8_t mode) { return b(0x42).b(mode); }
    Script& keyAction(char key, const std::string& target) { return b(0x0C).b(static_cast<std::uint8_t>(key)).to(target); }
    Script& hotspotRect(int l, int t, int r, int bottom, const std::string& target, std::uint8_t cursor) {
        b(0x0D).w(static_cast<std::uint16_t>(l)).w(static_cast<std::uint16_t>(t));
        w(static_cast<std::uint16_t>(r)).w(static_cast<std::uint16_t>(bottom));
        return to(target).b(cursor);
    }
    Script& hotspotOutside(int l, int t, int r, int bottom, const std::string& target) {
        b(0x53).w(static_cast<std::uint16_t>(l)).w(static_cast<std::uint16_t>(t));
        w(static_cast<std::uint16_t>(r)).w(static_cast<std::uint16_t>(bottom));
        return to(target);
    }
    Script& hotspotFixed(std::uint8_t opcode, const std::string& target) { return b(opcode).to(target); }
    Script& setEdgeTop(const std::string& target, std::uint8_t cursor) { return b(0x2C).to(target).b(cursor); }
    Script& setEdgeBottom(const std::string& target, std::uint8_t cursor) { return b(0x2D).to(target).b(cursor); }
    Script& setEdgeRight(const std::string& target) { return b(0x44).to(target); }
    Script& setEdgeLeft(const std::string& target) { return b(0x45).to(target); }
    // STRCMP_EQ_JMP / STRCMP_NE_JMP with a one-byte variable operand and a list of
    // immediate digits (the last one carries the end mark).
    Script& strcmpJmp(bool equal, std::uint8_t var, std::string_view digits, const std::string& target) {
        b(static_cast<std::uint8_t>((equal ? 0x23 : 0x1A) | 0x80)).b(var);
        for (std::size_t i = 0; i < digits.size(); ++i)
            b(static_cast<std::uint8_t>(digits[i] | (i + 1 == digits.size() ? 0x80 : 0)));
        return to(target);
    }

    std::vector<std::uint8_t> finish() const {
        std::vector<std::uint8_t> out = bytes;
        for (const auto& [at, name] : fixups) {
            const std::uint16_t v = labels.at(name);
            out[at] = static_cast<std::uint8_t>(v & 0xFF);
            out[at + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return out;
    }
};

}  // namespace tavrin::qsxtest
