#pragma once
// Floating-point values made integers or narrower floats without undefined
// behaviour: a value from a file or a setting can be anything, not a number
// and the infinities included, and a plain cast of a value outside the target
// type's range is undefined.

#include <concepts>
#include <limits>
#include <optional>

namespace tavrin {

// The range of integer type T as values of floating type F: every value at or
// above `above` is too large for T, every value below `lowest` too small, and
// everything between truncates into T. Both ends are powers of two (or 0), so
// both are exact in any floating type.
template <std::integral T, std::floating_point F>
struct IntegerRangeIn {
    static constexpr F lowest = static_cast<F>(std::numeric_limits<T>::min());
    static constexpr F above = static_cast<F>(std::numeric_limits<T>::max() / 2 + 1) * F(2);
};

// Truncation toward zero; a value beyond the type's range gives the range's
// nearer end, and not-a-number gives 0. Its comparisons keep a loop of these
// from compiling to vector code: a hot loop whose values are bounded by what
// feeds it casts them plainly and says why.
template <std::integral T, std::floating_point F>
constexpr T saturatingCast(F value) {
    using Range = IntegerRangeIn<T, F>;
    if (!(value == value)) return 0;
    if (value >= Range::above) return std::numeric_limits<T>::max();
    if (value < Range::lowest) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// The value as a float when it is finite and within float's range (rounded to
// the nearest float), else nothing.
constexpr std::optional<float> finiteFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (!(value >= -largest && value <= largest)) return std::nullopt;
    return static_cast<float>(value);
}

}  // namespace tavrin
