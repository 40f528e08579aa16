// Small text conversions for tools and scripts: names into identifiers, \uXXXX escapes,
// a 64-digit radix, spreadsheet column letters, integer lists, hexadecimal text and hex
// dumps, and property access by name.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::utils {

// An object whose public properties can be read and written by name.
class IPropertyObject {
public:
    virtual ~IPropertyObject() = default;
    virtual std::string GetTypeFullName() const = 0;
    virtual bool TryGetProperty(std::string_view name, std::any& value) const = 0;
    virtual bool TrySetProperty(std::string_view name, const std::any& value) = 0;
};

class LangUtils {
public:
    // The 64 digits of the radix-64 text; a digit's value is its position.
    static constexpr std::string_view SFString = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    static constexpr std::string_view HEXString = "0123456789ABCDEF";

    // "_" in front when the first character is a numeric one (any Unicode number), and
    // every "-", ":", "?" and "." turned into "_". The empty text comes back unchanged.
    static std::string ChangeWithVariableOrder(std::string_view value);
    // Whether ChangeWithVariableOrder would leave the name unchanged.
    static bool checkWithVariableOrder(std::string_view value);
    // ASCII letters, digits and "_" stay, every other UTF-16 unit becomes "_"; "_" in
    // front when the first character is a digit.
    static std::string toVarFormat(std::string_view str);
    // Each "\u" and four hexadecimal characters (blanks around them allowed) becomes that
    // character; anything else is copied.
    static std::string unicodeToChs(std::string_view str);

    // v in radix 64 (most significant first), padded with "0" to `len`; a negative v
    // throws IndexOutOfRangeException.
    static std::string To64Num(int64_t v, int32_t len = 0);
    // 1 "A", 26 "Z", 27 "AA" ...; 0 or less logs (debug) "Bad number to letter : " and gives "".
    static std::string NumToLetter(int32_t value);
    // The inverse, letters of any case; anything else, the empty text, or a value beyond
    // 32 bits logs "Bad letter to number : " and gives 0.
    static int32_t LetterToNum(std::string_view value);

    static std::string IntsToString(std::span<const int32_t> val);
    // Null gives null; each part between "," must be a 32-bit decimal integer (blanks
    // around and a sign allowed), else FormatException (OverflowException when too large).
    static std::optional<std::vector<int32_t>> StringToInts(std::optional<std::string_view> str);

    // Two upper-case hexadecimal digits per byte.
    static std::string ToHexStr(std::span<const uint8_t> data);
    // The four bytes of the value, least significant first: 1 gives "01000000".
    static std::string ToHexStr(int32_t value);
    static std::string ToHexStr(uint32_t value);
    // 32 bytes a line, "[offset] ", a blank before every 4 bytes and another before every 8.
    static std::string DumpData(std::span<const uint8_t> data, std::string_view endLine = "\n",
                                std::string_view indent = "");

    // A null object logs "Object is null"; a missing property logs (info)
    // "Cannot find property : <name> with <type>". Both give the empty value.
    static std::any getProperty(const IPropertyObject* obj, std::string_view name);
    static void setProperty(IPropertyObject* obj, std::string_view name, const std::any& value);
};

}  // namespace vantor::utils
