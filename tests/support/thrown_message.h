#pragma once
// The message of the runtime error a piece of work throws, for tests of code
// that reports bad input by throwing.

#include <functional>
#include <stdexcept>
#include <string>

namespace tavrin::testing {

// The runtime error's message, or "" when the work ends without one.
inline std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

}  // namespace tavrin::testing
