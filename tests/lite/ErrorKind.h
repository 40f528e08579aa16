// The kind of the error a call raises, for tests of error paths.
#pragma once

#include <functional>
#include <string>

#include "lite/Exception.h"

namespace VantorTest {

// The error's kind ("ArgumentException", ...), or "none" when the call raises nothing;
// the error's message goes to `message` when given.
inline std::string Kind(const std::function<void()>& f, std::string* message = nullptr) {
    try {
        f();
    } catch (const Vantor::Sys::Exception& e) {
        if (message) *message = e.Message();
        return e.Kind();
    }
    return "none";
}

}  // namespace VantorTest
