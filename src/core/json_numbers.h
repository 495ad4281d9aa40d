#pragma once
// Numbers read from JSON the program did not write itself (settings, the
// release list, the update hand-off, mask projects). A JSON number can be
// a fraction, an exponent far beyond any integer, or a negative where a size
// is meant; these readers give a value only when the number fits the type
// the caller asks for, and nothing otherwise, so the caller does what it does
// for a missing or wrong member. Every reader gives nothing for a value that
// is not a number.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/saturating_cast.h"

namespace tavrin {

// A number stored as a JSON integer (written without a fraction or an
// exponent) whose value is in T's range.
template <std::integral T>
std::optional<T> jsonInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
    }
    return std::nullopt;
}

// A whole number in T's range, as an integer or as a number with a fraction
// of zero (4096.0 and 4.096e3 are 4096; 2048.7 is nothing).
template <std::integral T>
std::optional<T> jsonWholeNumber(const nlohmann::json& value) {
    if (!value.is_number_float()) return jsonInteger<T>(value);
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    using Range = IntegerRangeIn<T, double>;
    if (number < Range::lowest || number >= Range::above) return std::nullopt;
    return static_cast<T>(number);
}

// Any number as T, a fraction truncated toward zero and a value beyond T's
// range taken as the range's nearer end: for settings, where a value past a
// limit means "as far as it goes" and each reader clamps it further.
template <std::integral T>
std::optional<T> jsonSaturatedInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return std::in_range<T>(number) ? static_cast<T>(number) : std::numeric_limits<T>::max();
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (std::in_range<T>(number)) return static_cast<T>(number);
        return number < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number)) return std::nullopt;
        return saturatingCast<T>(number);
    }
    return std::nullopt;
}

// A finite number within T's range (a float: within about ±3.4e38),
// rounded to the nearest T.
template <std::floating_point T>
std::optional<T> jsonFiniteNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    if constexpr (std::same_as<T, float>) {
        return finiteFloat(number);
    } else {
        return static_cast<T>(number);
    }
}

}  // namespace tavrin
