// Composite formatting of texts with arguments: "{0}", "{1,-8}", "{2:N2}", "{{" and "}}",
// with numbers written in the invariant culture. A malformed format or an index past
// the arguments raises a FormatException.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Vantor::Text {

class FormatArg {
public:
    struct Integer {
        int64_t value;
        int bits;  // width of the source type, for hexadecimal of negative numbers
        bool isUnsigned;
    };
    struct Real {
        double value;
        bool single;  // a 32-bit real: shortest text at its own precision
    };
    using Value = std::variant<std::string, Integer, Real, bool>;

    FormatArg(std::string_view s) : value_(std::string(s)) {}
    FormatArg(const std::string& s) : value_(s) {}
    FormatArg(const char* s) : value_(std::string(s ? s : "")) {}
    FormatArg(bool b) : value_(b) {}
    FormatArg(float f) : value_(Real{f, true}) {}
    FormatArg(double d) : value_(Real{d, false}) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v)
        : value_(Integer{static_cast<int64_t>(v), static_cast<int>(sizeof(T) * 8), std::is_unsigned_v<T>}) {}

    const Value& Get() const noexcept { return value_; }
    // The argument with a format string ("" for the default text).
    std::string ToString(std::string_view format) const;

private:
    Value value_;
};

std::string Format(std::string_view format, std::span<const FormatArg> args);
inline std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace Vantor::Text
