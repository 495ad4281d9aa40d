#include "update/update_handoff.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/json_numbers.h"
#include "update/update_errors.h"
#include "update/update_text.h"

namespace tavrin {

using nlohmann::json;

json makeUpdateHandoff(const UpdateHandoffFields& fields) {
    return json{
        {"protocol", 1},
        {"target", fields.target},
        {"stage", fields.stage},
        {"command", fields.command},
        {"cwd", fields.cwd},
        {"version", fields.version},
        {"size", fields.size},
        {"digest", fields.digest},
        {"parent", fields.parent},
        {"ready", fields.ready},
        {"go", fields.go},
        {"cancel", fields.cancel},
    };
}

std::string serializeUpdateHandoff(const json& handoff) {
    std::string text = withJsonErrorsAsRuntime([&] { return handoff.dump(); });
    if (text.size() > handoffMaxTextLength) throw std::runtime_error("Update restart arguments are too long.");
    return text;
}

void writeHandoffBlock(std::span<std::uint8_t> view, std::string_view text) {
    if (view.size() < handoffSectionSize || text.size() > handoffMaxTextLength) {
        throw std::runtime_error("Update restart arguments are too long.");
    }
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) view[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    std::memcpy(view.data() + 4, text.data(), text.size());
    std::fill(view.begin() + 4 + static_cast<std::ptrdiff_t>(text.size()), view.begin() + handoffSectionSize, 0);
}

json readHandoffBlock(std::span<const std::uint8_t> view) {
    std::uint32_t length = 0;
    if (view.size() >= 4) {
        for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(view[static_cast<std::size_t>(i)]) << (8 * i);
    }
    if (length == 0 || length > handoffMaxTextLength || view.size() < 4 + static_cast<std::size_t>(length)) {
        throw std::runtime_error("Invalid update handoff length.");
    }
    return withJsonErrorsAsRuntime([&] {
        json handoff = json::parse(view.begin() + 4, view.begin() + 4 + length);
        const bool one = jsonInteger<std::int64_t>(handoff.at("protocol")) == 1;
        if (!one) throw std::runtime_error("Unsupported update handoff protocol.");
        return handoff;
    });
}

std::uint64_t readInheritedHandle(const json& handoff, const char* name) {
    return withJsonErrorsAsRuntime([&] {
        const json& member = handoff.at(name);
        requireJsonNumber(member);
        const std::optional<std::uint64_t> handle = jsonInteger<std::uint64_t>(member);
        if (!handle || *handle == 0) throw std::runtime_error("Invalid inherited update handle.");
        return *handle;
    });
}

std::uint64_t parseInheritedHandle(std::string_view text) {
    const auto invalid = [] { return std::runtime_error("Invalid inherited update handle."); };
    if (text.empty()) throw invalid();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw invalid();
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) throw invalid();
        value = value * 10 + digit;
    }
    if (value == 0) throw invalid();
    return value;
}

std::string handoffText(const json& handoff, const char* name) {
    return withJsonErrorsAsRuntime([&] { return handoff.at(name).get<std::string>(); });
}

std::uint64_t handoffSize(const json& handoff) {
    return withJsonErrorsAsRuntime([&] {
        const json& member = handoff.at("size");
        requireJsonNumber(member);
        const std::optional<std::uint64_t> size = jsonWholeNumber<std::uint64_t>(member);
        if (!size) throw std::runtime_error("Invalid update handoff size.");
        return *size;
    });
}

std::u16string helperCommandLine(std::u16string_view helperPath, std::uint64_t section) {
    std::u16string line = u"\"";
    line += helperPath;
    line += u"\" --internal-update ";
    line += decimalWide(section);
    return line;
}

std::u16string restartCommandLine(std::u16string_view command, std::uint64_t section, std::uint64_t ack,
                                  std::uint64_t process) {
    std::u16string line(command);
    line += u" --internal-update-restart ";
    line += decimalWide(section);
    line += u' ';
    line += decimalWide(ack);
    line += u' ';
    line += decimalWide(process);
    return line;
}

}  // namespace tavrin
