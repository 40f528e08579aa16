// Numbers as the shortest invariant text that reads back to the same value.
#pragma once

#include <charconv>
#include <string>

namespace Vantor::Text {

// Integers in decimal; float and double as the shortest round-trip text ("1.5", "1e+20", "nan").
template <class T>
std::string NumberText(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace Vantor::Text
