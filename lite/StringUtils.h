// The text hash of the text stores, numeric text tests and parse-with-default.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vantor::Utils {

class StringUtils {
public:
    // h = h * 131 + unit over the UTF-16 units of the text, 32-bit wrap-around.
    static int32_t IntHash(std::string_view str) noexcept;
    static bool IsNum(std::string_view value) noexcept;          // ^[+-]?[0-9]*[.]?[0-9]*$
    static bool IsInt(std::string_view value) noexcept;          // ^[+-]?[0-9]+$
    static bool IsUnsignedNum(std::string_view value) noexcept;  // ^[0-9]*[.]?[0-9]*$
    static bool IsUnsignedInt(std::string_view value) noexcept;  // ^[0-9]+$
    // Invariant number parses; surrounding white space and a leading sign are accepted.
    static int32_t ToInt(std::string_view value, int32_t defaultValue = 0) noexcept;
    // The same parse, none for text that is no whole number in range.
    static std::optional<int32_t> TryToInt(std::string_view value) noexcept;
    static float ToFloat(std::string_view value, float defaultValue = 0.0f) noexcept;
    static double ToFloat(std::string_view value, double defaultValue) noexcept;
};

}  // namespace Vantor::Utils
